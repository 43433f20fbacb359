#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "pc/graphics/fonts/font8x8.h"
#include "pc/graphics/graphics.h"
#include "pc/host/virtual/virtual_host.h"
#include "pc/machine.h"

// The program's stages run one by one on a virtual PC in graphics mode.
class OnVirtualPc : public ::testing::Test {
 protected:
  void boot(std::int64_t clock, pc::Adapter adapter = pc::Adapter::vga) {
    host_ = std::make_unique<pc::virt::VirtualHost>(pc::virt::Options{adapter, true, clock},
                                                    std::vector<pc::virt::ScriptEvent>{});
    pc::machine().attach(*host_);
    pc::registerfarbgidriver(pc::EGAVGA_driver_far);
    std::int16_t gd = 0, gm = 0;
    pc::initgraph(&gd, &gm, "");
    ASSERT_EQ(pc::graphresult(), 0);
  }
  void TearDown() override {
    pc::closegraph();
    pc::machine().detach();
  }
  const pc::Framebuffer& screen() { return pc::machine().graphics.screen; }

  // The 8x8 cell at (x, y) as a glyph in `colour`, the other pixels as clear bits.
  pc::Glyph8x8 cell(int x, int y, std::uint8_t colour) {
    pc::Glyph8x8 g{};
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        if (screen().at(x + c, y + r) == colour) g[std::size_t(r)] |= std::uint8_t(0x80 >> c);
    return g;
  }

  std::unique_ptr<pc::virt::VirtualHost> host_;
};

// The calendar second whose low 16 bits, as a seed, make the first draw give multiplier c.
inline std::int64_t clock_for_multiplier(int c, std::int64_t from = 1000000000) {
  for (std::int64_t t = from; t < from + 65536; ++t) {
    pc::srand(std::uint16_t(t));
    if (pc::rand() % 200 == c) return t;
  }
  ADD_FAILURE() << "no clock gives multiplier " << c;
  return from;
}
