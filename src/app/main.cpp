/*
 * Opens graphics, runs numbered tries until list returns something other than 1, then shows the
 * closing countdown and goes back to text mode. If graphics cannot start, it prints the error,
 * waits for a key and exits with status 1 before the mouse is set up.
 */
#include "app/main.h"

#include <cstdint>

#include "about/info.h"
#include "app/settings.h"
#include "input/mouse.h"
#include "pc/console/conio.h"
#include "pc/graphics/graphics.h"
#include "pc/runtime/stdio.h"
#include "pc/runtime/stdlib.h"
#include "trick/list.h"

using namespace pc;

namespace vellmora {

void main() {
  std::int16_t gd, gm, errorcode;
  std::int16_t try_;  // the try counter ("try" is taken by the language)
  std::int16_t ta;

  try_ = 0;
  // 0 asks initgraph to detect the adapter and pick the mode itself, so gm needs no starting
  // value.
  gd = 0;
  registerfarbgidriver(EGAVGA_driver_far);
  registerfarbgidriver(CGA_driver_far);
  registerfarbgidriver(Herc_driver_far);
  registerfarbgidriver(ATT_driver_far);
  registerfarbgidriver(PC3270_driver_far);
  registerfarbgidriver(IBM8514_driver_far);
  registerfarbgifont(triplex_font_far);
  registerfarbgifont(sansserif_font_far);
  initgraph(&gd, &gm, "");
  // Reading graphresult resets it, so the code is kept for both the test and the message.
  errorcode = graphresult();
  if (errorcode != 0) {
    clrscr();
    textcolor(4);
    cprintf("Graphics error: ");
    textcolor(10);
    cprintf("   %s\n", grapherrormsg(errorcode));
    printf("\n\n\n\n");
    textcolor(9);
    cprintf("For Debug ");
    printf("\n\n");
    textcolor(6);
    cprintf("Mailt to");
    textcolor(10);
    cprintf("  %s", contact_address);
    textcolor(6);
    cprintf("  with above error details");
    textcolor(9);
    printf("\n\n");
    cprintf("Press any key to halt:");
    getch();
    exit(1);
  }

  initmouse();
  for (;;) {
    try_ = std::int16_t(try_ + 1);
    ta = list(try_);
    // Leaving here skips the hide below, so info is entered with the pointer still visible, as it
    // expects.
    if (ta != 1) break;
    hidemouseptr();
  }
  info();
  closegraph();
  // closegraph is already back in text mode: nothing is left to restore.
  restorecrtmode();
}

}  // namespace vellmora
