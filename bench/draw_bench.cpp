// What drawing costs on the PC: the whole-screen flood fill against the plain writing of every
// pixel once (as fast as a fill could ever be), each screen of the program, and the biggest
// glyph it draws. The program's stages run on a virtual PC, whose waits take no time, so that
// only the drawing is measured.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "about/info.h"
#include "input/mouse.h"
#include "pc/graphics/graphics.h"
#include "pc/host/virtual/virtual_host.h"
#include "pc/machine.h"
#include "trick/reveal.h"
#include "trick/symbol_array.h"
#include "trick/symbol_chart.h"
#include "trick/try_screen.h"

namespace {

// A virtual PC in the VGA mode, set up as the program sets itself up, for one benchmark.
class OnVirtualPc {
 public:
  explicit OnVirtualPc(benchmark::State& state)
      // The reveal waits about 1 s of virtual time a pass, the About screen 9 s: no limit.
      : host_(pc::virt::Options{pc::Adapter::vga, true, 1000000000, 1e15},
              std::vector<pc::virt::ScriptEvent>{}) {
    pc::machine().attach(host_);
    pc::registerfarbgidriver(pc::EGAVGA_driver_far);
    pc::registerfarbgifont(pc::triplex_font_far);
    pc::registerfarbgifont(pc::sansserif_font_far);
    std::int16_t gd = 0, gm = 0;
    pc::initgraph(&gd, &gm, "");
    if (pc::graphresult() != 0) state.SkipWithError("no graphics on the virtual PC");
    vellmora::initmouse();
  }
  ~OnVirtualPc() {
    pc::closegraph();
    pc::machine().detach();
  }
  OnVirtualPc(const OnVirtualPc&) = delete;
  OnVirtualPc& operator=(const OnVirtualPc&) = delete;

  pc::Framebuffer& screen() { return pc::machine().graphics.screen; }

 private:
  pc::virt::VirtualHost host_;
};

// The fastest repetition: on a machine shared with other work the least disturbed one, so the
// nearest to what the code itself costs.
double fastest(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

void count_pixels(benchmark::State& state, const pc::Framebuffer& fb) {
  state.SetItemsProcessed(state.iterations() * std::int64_t(fb.width()) * fb.height());
}

// The limit for any fill of the whole screen: every pixel written once, a row at a time.
void WriteEveryPixel(benchmark::State& state) {
  OnVirtualPc pc(state);
  pc::Framebuffer& fb = pc.screen();
  std::uint8_t colour = 1;
  for (auto _ : state) {
    for (int y = 0; y < fb.height(); ++y)
      std::memset(fb.rewrite_row(y, pc::colour_bit(colour)), colour, std::size_t(fb.width()));
    benchmark::DoNotOptimize(fb.row(0));
    benchmark::ClobberMemory();
    colour ^= 3;
  }
  count_pixels(state, fb);
}
BENCHMARK(WriteEveryPixel)->ComputeStatistics("min", fastest);

// Nothing on the screen has the border colour 14, so every pass paints all 640x480 pixels.
void FloodFillWholeScreen(benchmark::State& state) {
  OnVirtualPc pc(state);
  const int pattern = int(state.range(0));
  int colour = 1;
  for (auto _ : state) {
    pc::setfillstyle(pattern, colour);
    pc::floodfill(320, 240, 14);
    benchmark::DoNotOptimize(pc.screen().row(0));
    colour ^= 3;
  }
  if (pc.screen().at(639, 479) == 0 && pattern == 1)
    state.SkipWithError("the fill missed a corner");
  count_pixels(state, pc.screen());
}
BENCHMARK(FloodFillWholeScreen)
    ->ArgName("pattern")
    ->Arg(1)
    ->Arg(4)
    ->ComputeStatistics("min", fastest);

// The ball's fill as the try screen paints it: blue slashes inside the blue rim, on white.
void FloodFillBall(benchmark::State& state) {
  OnVirtualPc pc(state);
  pc::setfillstyle(1, 15);
  pc::floodfill(5, 5, 7);
  pc::setcolor(1);
  pc::circle(122, 167, 112);
  int colour = 2;
  for (auto _ : state) {
    pc::setfillstyle(4, colour);
    pc::floodfill(123, 171, 1);
    benchmark::DoNotOptimize(pc.screen().row(0));
    colour ^= 1;  // 2 and 3 by turns: never the rim's colour
  }
}
BENCHMARK(FloodFillBall)->ComputeStatistics("min", fastest);

// The whole screen as rooms of 7x7 pixels, walls of the border colour every 8 pixels both ways
// with a door in every stretch of wall: one region, with edges in every row.
void FloodFillSmallRooms(benchmark::State& state) {
  OnVirtualPc pc(state);
  pc::Framebuffer& fb = pc.screen();
  for (int y = 0; y < fb.height(); ++y)
    for (int x = 0; x < fb.width(); ++x)
      if ((x % 8 == 0 && y % 8 != 4) || (y % 8 == 0 && x % 8 != 4)) fb.put(x, y, 14);
  int colour = 2;
  for (auto _ : state) {
    pc::setfillstyle(1, colour);
    pc::floodfill(3, 3, 14);
    benchmark::DoNotOptimize(fb.row(0));
    colour ^= 1;
  }
  if (fb.at(635, 475) == 0) state.SkipWithError("the fill missed a room");
  count_pixels(state, fb);
}
BENCHMARK(FloodFillSmallRooms)->ComputeStatistics("min", fastest);

// The try screen as list() draws it: the page and the ball, a fresh symbol array, the chart.
void TryScreen(benchmark::State& state) {
  OnVirtualPc pc(state);
  std::int16_t a[100] = {};
  std::int16_t try_ = 0;
  for (auto _ : state) {
    vellmora::tryscreen();
    vellmora::symbolarray(a, ++try_);
    vellmora::symbolchart(a);
    if (try_ == 1000) try_ = 1;
  }
}
BENCHMARK(TryScreen)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// The reveal, beeps and pauses included (free here), over the try screen.
void Reveal(benchmark::State& state) {
  OnVirtualPc pc(state);
  std::int16_t a[100] = {};
  vellmora::symbolarray(a, 1);
  for (auto _ : state) {
    state.PauseTiming();
    vellmora::tryscreen();
    vellmora::symbolchart(a);
    state.ResumeTiming();
    vellmora::reveal(a);
  }
  if (pc.screen().at(122, 266) != 15) state.SkipWithError("no white ball");
}
BENCHMARK(Reveal)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// The About screen with all nine steps of its countdown (the pauses free).
void AboutScreen(benchmark::State& state) {
  OnVirtualPc pc(state);
  for (auto _ : state) vellmora::info();
}
BENCHMARK(AboutScreen)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// The largest text the program draws: one 8x8 glyph at size 15, 120x120 pixels. The full
// block sets every pixel of it; the reveal's symbols set fewer.
void GlyphSize15(benchmark::State& state) {
  OnVirtualPc pc(state);
  const char text[2] = {char(state.range(0)), '\0'};
  pc::settextstyle(0, 0, 15);
  int colour = 1;
  for (auto _ : state) {
    pc::setcolor(colour);
    pc::outtextxy(100, 100, text);
    benchmark::DoNotOptimize(pc.screen().row(100));
    colour ^= 3;
  }
}
BENCHMARK(GlyphSize15)->ArgName("code")->Arg(219)->Arg(3)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
