/*
 * Plays one try by passing a single file-wide state block through fixed steps; symbolarray must
 * fill the array before the chart and the reveal read it.
 */
#include "trick/list.h"

#include "trick/ball_wait.h"
#include "trick/choice_bar.h"
#include "trick/list_statics.h"
#include "trick/reveal.h"
#include "trick/symbol_array.h"
#include "trick/symbol_chart.h"
#include "trick/try_screen.h"

namespace vellmora {

namespace {
ListStatics s;  // list's static variables
}  // namespace

void clear_list_statics() {
  s = {};
}

std::int16_t list(std::int16_t try_) {
  tryscreen();
  symbolarray(s.a, try_);
  symbolchart(s.a);
  ballwait(s);
  reveal(s.a);
  return choicebar(s.button);
}

}  // namespace vellmora
