#include "trick/list.h"

#include "pc/console/conio.h"
#include "pc/graphics/graphics.h"
#include "trick/try_screen.h"

using namespace pc;

namespace vellmora {

std::int16_t list(std::int16_t /*try_*/) {
  tryscreen();

  // Until the rest of the try is there, any key ends it.
  while (!kbhit()) {
  }
  getch();
  return 0;
}

}  // namespace vellmora
