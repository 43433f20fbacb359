// The graphics library as the program sees it: start-up, its errors, the drawing state, and
// calls with any argument values.

#include <gtest/gtest.h>

#include <climits>

#include "pc/graphics/fonts/font8x8.h"
#include "pc/graphics/graphics.h"
#include "pc/host/virtual/virtual_host.h"
#include "pc/machine.h"

namespace {

using pc::Adapter;

// start() brings up graphics on a virtual PC with the given adapter. A test that starts twice
// closes graphics in between, and TearDown leaves the shared machine without a host for the next
// test.
class Graphics : public ::testing::Test {
 protected:
  void start(Adapter adapter, bool register_all = true) {
    host_ = std::make_unique<pc::virt::VirtualHost>(pc::virt::Options{adapter},
                                                    std::vector<pc::virt::ScriptEvent>{});
    pc::machine().attach(*host_);
    if (register_all) {
      pc::registerfarbgidriver(pc::EGAVGA_driver_far);
      pc::registerfarbgifont(pc::triplex_font_far);
      pc::registerfarbgifont(pc::sansserif_font_far);
    }
    // Zero asks for autodetection. initgraph writes the chosen driver back here (9 on a VGA), so
    // without the reset a second start would ask for the first adapter's driver.
    gd_ = 0;
    pc::initgraph(&gd_, &gm_, "");
  }
  void TearDown() override {
    // Graphics closes while the host is still attached; host_ is destroyed later, with the
    // fixture, once the machine has let go of it.
    pc::closegraph();
    pc::machine().detach();
  }
  const pc::Framebuffer& screen() { return pc::machine().graphics.screen; }

  std::unique_ptr<pc::virt::VirtualHost> host_;
  std::int16_t gd_ = 0, gm_ = 0;
};

TEST_F(Graphics, AutodetectionPicksTheBestModeOfTheAdapter) {
  start(Adapter::vga);
  EXPECT_EQ(pc::graphresult(), 0);
  EXPECT_EQ(gd_, 9);
  EXPECT_EQ(gm_, 2);
  EXPECT_EQ(pc::getmaxx(), 639);
  EXPECT_EQ(pc::getmaxy(), 479);
  pc::closegraph();
  start(Adapter::ega);
  EXPECT_EQ(pc::graphresult(), 0);
  EXPECT_EQ(gd_, 3);
  EXPECT_EQ(gm_, 1);
  EXPECT_EQ(pc::getmaxy(), 349);
}

TEST_F(Graphics, StartUpErrorsAreReportedOnceWithTheirMessages) {
  start(Adapter::none);
  // Kept in a variable because the call clears the stored code, and the message is looked up
  // afterwards.
  std::int16_t code = pc::graphresult();
  EXPECT_EQ(code, -2);
  EXPECT_STREQ(pc::grapherrormsg(code), "Graphics hardware not detected");
  EXPECT_EQ(pc::graphresult(), 0) << "reading the result clears it";
  EXPECT_STREQ(pc::grapherrormsg(-5), "Not enough memory to load driver");
  EXPECT_STRNE(pc::grapherrormsg(12345), "");
}

TEST_F(Graphics, OnlyRegisteredDriversCanBeUsed) {
  start(Adapter::vga, false);
  std::int16_t code = pc::graphresult();
  EXPECT_LT(code, 0);
  // -2 would mean no hardware, but a VGA is present, so a missing driver needs another code. The
  // zero width below shows that no mode was set.
  EXPECT_NE(code, -2);
  EXPECT_EQ(screen().width(), 0);
}

class NoWindow : public pc::virt::VirtualHost {
 public:
  using VirtualHost::VirtualHost;
  bool open_display(pc::Framebuffer&) override { return false; }
};

TEST_F(Graphics, NoWindowMeansNoMemoryForTheDriver) {
  NoWindow host(pc::virt::Options{}, {});
  pc::machine().attach(host);
  pc::registerfarbgidriver(pc::EGAVGA_driver_far);
  std::int16_t gd = 0, gm = 0;
  pc::initgraph(&gd, &gm, "");
  EXPECT_EQ(pc::graphresult(), -5);
}

TEST_F(Graphics, StartsInWhiteWithSolidWhiteFillAndTheBitmapFontAtSizeOne) {
  start(Adapter::vga);
  for (std::uint8_t p : screen().pixels()) ASSERT_EQ(p, 0);
  pc::rectangle(10, 10, 20, 20);
  EXPECT_EQ(screen().at(10, 15), 15);
  // The last argument is the border colour: the fill spreads from inside the white outline and
  // stops at it, so (25, 25) stays black.
  pc::floodfill(15, 15, 15);
  EXPECT_EQ(screen().at(15, 15), 15);
  EXPECT_EQ(screen().at(25, 25), 0);
  pc::outtextxy(100, 100, "A");
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) {
      // Bit 7 is the leftmost column. At size one a font bit is one screen pixel, and clear bits
      // leave the background at 0.
      bool set = pc::font8x8['A'][row] & (0x80 >> col);
      EXPECT_EQ(screen().at(100 + col, 100 + row), set ? 15 : 0) << col << ", " << row;
    }
}

TEST_F(Graphics, CircleFollowsTheAspectOfTheMode) {
  start(Adapter::ega);
  // The radius counts in columns, so the sides lie exactly 100 away; rows are scaled because EGA
  // pixels are taller than wide.
  pc::circle(320, 175, 100);
  EXPECT_EQ(screen().at(220, 175), 15);
  EXPECT_EQ(screen().at(420, 175), 15);
  EXPECT_EQ(screen().at(320, 175 - 73), 15);  // 100 x 35/48, rounded
  EXPECT_EQ(screen().at(320, 175 + 73), 15);
  EXPECT_EQ(screen().at(320, 175 - 74), 0);
}

// No argument value may draw outside the screen; under AddressSanitizer any stray write fails.
TEST_F(Graphics, AnyArgumentsStayOnTheScreen) {
  for (Adapter adapter : {Adapter::vga, Adapter::ega}) {
    start(adapter);
    // The limits of 16-bit and full int, and both sides of the right edge (639 and 640); every
    // pair is tried, 121 for each adapter.
    const int extremes[] = {INT_MIN, -32768, -1000, -1, 0, 1, 320, 639, 640, 32767, INT_MAX};
    for (int a : extremes) {
      for (int b : extremes) {
        pc::setcolor(a);
        pc::rectangle(a, b, b, a);
        pc::circle(a, b, 5);
        pc::circle(320, 240, b);
        pc::setfillstyle(a, b);
        // The mask turns any b into a pattern from 0 to 15 (-1 gives 15), paired with an
        // unrestricted colour.
        pc::setfillstyle(b & 15, a);
        pc::floodfill(a, b, a);
        pc::settextstyle(0, 0, b & 0xff);
        pc::outtextxy(a, b, "\x01\xdb\xff Vellmora");
        pc::settextstyle(a, b, a);
      }
    }
    // Unclamped, an 8-pixel glyph at this size would be 262136 pixels wide, far beyond 16 bits.
    // From -32768 it would still reach across the whole screen.
    pc::settextstyle(0, 0, 32767);
    pc::outtextxy(0, 0, "\xdb");
    pc::outtextxy(-32768, -32768, "\xdb\xdb");
    pc::outtextxy(0, 0, nullptr);
    EXPECT_EQ(screen().pixels().size(), 640u * (adapter == Adapter::vga ? 480u : 350u));
    pc::closegraph();
  }
}

TEST_F(Graphics, DrawingBeforeStartUpDoesNothing) {
  host_ = std::make_unique<pc::virt::VirtualHost>(pc::virt::Options{},
                                                  std::vector<pc::virt::ScriptEvent>{});
  pc::machine().attach(*host_);
  pc::rectangle(0, 0, 10, 10);
  pc::circle(5, 5, 3);
  pc::floodfill(1, 1, 4);
  pc::outtextxy(0, 0, "x");
  // With no mode set the width is 0, so the last column is -1.
  EXPECT_EQ(pc::getmaxx(), -1);
}

}  // namespace
