// Random sequences of the graphics library's calls with any argument values, on a VGA and on an
// EGA. AddressSanitizer watches every write (the framebuffer is a std::vector); on top of that,
// each call may change only the pixels it draws: a rectangle its outline, a circle its bounding
// box, text in the current colour, a fill only non-border pixels and those in its pattern.
//
// Input: a set-up byte (bit 0 EGA instead of VGA; bits 1, 2, 3 leave out the driver, the fonts,
// the first initgraph), then calls, each an opcode byte and its arguments.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "pc/graphics/graphics.h"
#include "pc/host/virtual/virtual_host.h"
#include "pc/machine.h"
#include "support.h"

namespace {

using pc::Adapter;

// Bounds the work of one input: the dearest call, a fill, visits the whole screen.
constexpr int kMaxCalls = 40;
constexpr std::size_t kMaxText = 48;

int word(int v) {
  return std::int16_t(v);
}

const pc::Framebuffer& screen() {
  return pc::machine().graphics.screen;
}

// The screen before a call, compared with the screen after it, and brought up to date row by row
// as the comparing goes: copying the whole screen for every call would cost more than the call.
std::vector<std::uint8_t> before;
bool before_current = false;  // false after a call whose changes were not compared

void remember_screen() {
  if (!before_current || before.size() != screen().pixels().size()) before = screen().pixels();
  before_current = true;
}

// The checks' own passes over the screen, 64 bytes at a time. Not memcmp: the sanitizers'
// interceptor of it costs more than the comparing, and tells the fuzzer of comparisons the
// library never made. Their reads are of the checks' own making, so AddressSanitizer leaves them
// be (and nothing may be inlined into them: it would be left unwatched too).
#define SCREEN_PASS __attribute__((no_sanitize("address"))) FUZZ_UNWATCHED

// Whether `n` bytes at `a` and `b` are the same.
SCREEN_PASS bool same_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    std::uint64_t differ = 0;
    for (std::size_t k = 0; k < 64; k += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a + i + k, 8);
      std::memcpy(&y, b + i + k, 8);
      differ |= x ^ y;
    }
    if (differ != 0) return false;
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Whether `n` bytes at `a` are all 0.
SCREEN_PASS bool all_zero(const std::uint8_t* a, std::size_t n) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    std::uint64_t any = 0;
    for (std::size_t k = 0; k < 64; k += 8) {
      std::uint64_t x;
      std::memcpy(&x, a + i + k, 8);
      any |= x;
    }
    if (any != 0) return false;
  }
  for (; i < n; ++i)
    if (a[i] != 0) return false;
  return true;
}

// Whether every pixel a flood fill changed in a row of `w` was painted as it may be: not a border
// pixel before, and now in the fill colour where the pattern's row has its bit, else black.
SCREEN_PASS bool fill_row_ok(const std::uint8_t* now, const std::uint8_t* old, std::size_t w,
                             unsigned pattern_row, int colour, int border) {
  // Eight pixels at once where they are the pattern's and none was a border pixel (the pattern
  // repeats every eight pixels); the rest one by one.
  std::uint8_t painted[8];
  // A colour no pixel may have matches none.
  const std::uint8_t ink = colour >= 0 && colour <= 15 ? std::uint8_t(colour) : 0xff;
  for (int k = 0; k < 8; ++k) painted[k] = (pattern_row << k) & 0x80 ? ink : 0;
  std::uint64_t want, borders;
  std::memcpy(&want, painted, 8);
  std::memset(&borders, border & 0xff, 8);
  constexpr std::uint64_t kLow = 0x0101010101010101, kHigh = 0x8080808080808080;
  std::size_t x = 0;
  for (; x + 8 <= w; x += 8) {
    std::uint64_t n, o;
    std::memcpy(&n, now + x, 8);
    std::memcpy(&o, old + x, 8);
    const std::uint64_t is_border = o ^ borders;  // a byte of 0 where a border pixel was
    if (n == want && ((is_border - kLow) & ~is_border & kHigh) == 0) continue;
    for (std::size_t k = x; k < x + 8; ++k) {
      if (now[k] == old[k]) continue;
      if (now[k] > 15 || old[k] == border || now[k] != painted[k & 7]) return false;
    }
  }
  for (; x < w; ++x) {
    if (now[x] == old[x]) continue;
    if (now[x] > 15 || old[x] == border || now[x] != painted[x & 7]) return false;
  }
  return true;
}

unsigned checked_calls = 0;

// The colours of the `n` pixels at `a`, a bit for each.
SCREEN_PASS pc::Colours colours_of(const std::uint8_t* a, std::size_t n) {
  pc::Colours found = 0;
  for (std::size_t i = 0; i < n; ++i) found |= pc::Colours(1u << (a[i] & 15));
  return found;
}

// The rows a call may change, [first, last], in any 64-bit values.
struct Rows {
  std::int64_t first = INT64_MIN, last = INT64_MAX;
};

// Every pixel the call changed must be one `allowed(x, y, old, now)` accepts; only the call's
// `rows` are looked at (the others are, at the end of the input, by check_untouched). A call
// that changes whole rows may say first, with `row_ok(y, now, old)`, that a row is as it may
// be, quicker than pixel by pixel.
template <typename Allowed, typename RowOk = std::nullptr_t>
FUZZ_UNWATCHED void check_changes(const char* call, Rows rows, Allowed allowed,
                                  RowOk row_ok = nullptr) {
  const pc::Framebuffer& fb = screen();
  FUZZ_CHECK(fb.pixels().size() == before.size(), "%s resized the screen", call);
  // Every write to the screen marks it changed (see one_call): unmarked, nothing was drawn.
  if (!fb.changed()) return;
  const auto w = std::size_t(fb.width());
  const unsigned eighth = ++checked_calls & 7;
  const int first = int(std::clamp<std::int64_t>(rows.first, 0, fb.height()));
  const int last = int(std::clamp<std::int64_t>(rows.last, -1, fb.height() - 1));
  for (int y = first; y <= last; ++y) {
    const std::uint8_t* now = fb.row(y);
    std::uint8_t* old = before.data() + std::size_t(y) * w;
    if (same_bytes(now, old, w)) continue;
    // A fill passes over rows whose colours leave out its border colour: they must say every
    // colour the row holds. One changed row in eight is looked at, a different eighth each call,
    // which is enough to catch a colour left out and keeps the check from costing more than the
    // calls.
    if (unsigned(y & 7) == eighth) {
      const pc::Colours held = colours_of(now, w);
      FUZZ_CHECK((held & ~fb.row_colours(y)) == 0, "%s left row %d with colours %#x, recorded %#x",
                 call, y, held, fb.row_colours(y));
    }
    if constexpr (!std::is_same_v<RowOk, std::nullptr_t>) {
      if (row_ok(y, now, old)) {
        std::copy(now, now + w, old);
        continue;
      }
    }
    for (int x = 0; x < fb.width(); ++x) {
      // Eight pixels at a time where they are as they were: a shape changes few of a row's.
      if (x % 8 == 0 && x + 8 <= fb.width() && same_bytes(now + x, old + x, 8)) {
        x += 7;
        continue;
      }
      if (now[x] == old[x]) continue;
      FUZZ_CHECK(now[x] <= 15, "%s left colour %d at (%d, %d)", call, now[x], x, y);
      FUZZ_CHECK(allowed(x, y, old[x], now[x]), "%s changed (%d, %d) from %d to %d", call, x, y,
                 old[x], now[x]);
      old[x] = now[x];
    }
  }
}

// As check_changes, for a call that may change only the pixels of `columns` in `rows`: only they
// are looked at.
template <typename Allowed>
FUZZ_UNWATCHED void check_columns(const char* call, Rows rows, std::initializer_list<int> columns,
                                  Allowed allowed) {
  const pc::Framebuffer& fb = screen();
  if (!fb.changed()) return;
  const auto w = std::size_t(fb.width());
  const int first = int(std::clamp<std::int64_t>(rows.first, 0, fb.height()));
  const int last = int(std::clamp<std::int64_t>(rows.last, -1, fb.height() - 1));
  for (int y = first; y <= last; ++y) {
    const std::uint8_t* now = fb.row(y);
    std::uint8_t* old = before.data() + std::size_t(y) * w;
    for (const int x : columns) {
      if (x < 0 || x >= fb.width() || now[x] == old[x]) continue;
      FUZZ_CHECK(now[x] <= 15, "%s left colour %d at (%d, %d)", call, now[x], x, y);
      FUZZ_CHECK(allowed(x, y, old[x], now[x]), "%s changed (%d, %d) from %d to %d", call, x, y,
                 old[x], now[x]);
      old[x] = now[x];
    }
  }
}

void check_unchanged(const char* call) {
  check_changes(call, Rows{}, [](int, int, int, int) { return false; });
}

// After the last call: the rows each call was not looked at in must be as they were.
FUZZ_UNWATCHED void check_untouched() {
  if (!before_current) return;
  const pc::Framebuffer& fb = screen();
  if (fb.pixels().size() != before.size()) return;
  const auto w = std::size_t(fb.width());
  for (int y = 0; y < fb.height(); ++y) {
    FUZZ_CHECK(same_bytes(fb.row(y), before.data() + std::size_t(y) * w, w),
               "a call changed row %d, outside the rows it draws in", y);
  }
}

void check_mode(Adapter adapter) {
  const pc::Graphics& g = pc::machine().graphics;
  const int w = screen().width(), h = screen().height();
  FUZZ_CHECK(pc::getmaxx() == w - 1 && pc::getmaxy() == h - 1, "getmaxx/getmaxy %d, %d on %dx%d",
             pc::getmaxx(), pc::getmaxy(), w, h);
  if (!g.active) return;
  FUZZ_CHECK(w == 640 && (h == 480 || h == 350), "a mode of %dx%d", w, h);
  FUZZ_CHECK(adapter == Adapter::vga || h == 350, "an EGA in a %d-line mode", h);
}

bool known_result(int code) {
  constexpr std::array<int, 11> codes = {0, -1, -2, -3, -4, -5, -8, -10, -11, -13, -14};
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

enum Call : std::uint8_t {
  set_color,
  draw_rectangle,
  draw_circle,
  set_fill_style,
  flood_fill,
  set_text_style,
  out_text,
  init_graph,
  close_graph,
  restore_crt_mode,
  graph_result,
  register_object,
  call_count
};

void one_call(fuzz::Bytes& in, Adapter adapter) {
  pc::Graphics& g = pc::machine().graphics;
  remember_screen();
  g.screen.mark_presented();
  switch (in.byte() % call_count) {
    case set_color:
      pc::setcolor(in.any_int());
      check_unchanged("setcolor");
      break;
    case draw_rectangle: {
      const int l = in.any_int(), t = in.any_int(), r = in.any_int(), b = in.any_int();
      pc::rectangle(l, t, r, b);
      const int x0 = std::min(word(l), word(r)), x1 = std::max(word(l), word(r));
      const int y0 = std::min(word(t), word(b)), y1 = std::max(word(t), word(b));
      const auto allowed = [&](int x, int y, int, int now) {
        const bool on_row = (y == y0 || y == y1) && x >= x0 && x <= x1;
        const bool on_column = (x == x0 || x == x1) && y >= y0 && y <= y1;
        return now == g.color && (on_row || on_column);
      };
      // Its top and bottom rows whole; between them its sides.
      check_changes("rectangle", Rows{y0, y0}, allowed);
      check_changes("rectangle", Rows{y1, y1}, allowed);
      check_columns("rectangle", Rows{y0 + 1, y1 - 1}, {x0, x1}, allowed);
      break;
    }
    case draw_circle: {
      const int cx = in.any_int(), cy = in.any_int(), r = in.any_int();
      pc::circle(cx, cy, r);
      // No mode stretches a circle taller than wide.
      const Rows rows{std::int64_t(word(cy)) - word(r), std::int64_t(word(cy)) + word(r)};
      check_changes("circle", rows, [&](int x, int y, int, int now) {
        return now == g.color && word(r) >= 0 && std::abs(x - word(cx)) <= word(r) &&
               std::abs(y - word(cy)) <= word(r);
      });
      break;
    }
    case set_fill_style:
      pc::setfillstyle(in.any_int(), in.any_int());
      check_unchanged("setfillstyle");
      break;
    case flood_fill: {
      const int sx = in.any_int(), sy = in.any_int(), border = in.any_int();
      const int bc = word(border) & 15;
      const bool paints =
          screen().contains(word(sx), word(sy)) && screen().at(word(sx), word(sy)) != bc;
      pc::floodfill(sx, sy, border);
      const pc::raster::FillStyle fill = g.fill;
      std::array<std::uint8_t, 8> rows;
      for (int y = 0; y < 8; ++y) rows[std::size_t(y)] = pc::raster::pattern_row(fill.pattern, y);
      check_changes(
          "floodfill", Rows{},
          [&](int x, int y, int old, int now) {
            const bool set = (rows[std::size_t(y & 7)] << (x & 7)) & 0x80;
            return paints && old != bc && now == (set ? fill.colour : 0);
          },
          [&](int y, const std::uint8_t* now, const std::uint8_t* old) {
            return paints && fill_row_ok(now, old, std::size_t(screen().width()),
                                         rows[std::size_t(y & 7)], fill.colour, bc);
          });
      break;
    }
    case set_text_style:
      pc::settextstyle(in.any_int(), in.any_int(), in.any_int());
      check_unchanged("settextstyle");
      break;
    case out_text: {
      const int tx = in.any_int(), ty = in.any_int();
      const std::string text = in.text(kMaxText);
      pc::outtextxy(tx, ty, text.c_str());
      // The bitmap font stays in its cells: 8 x size pixels a character, from the top left.
      const std::int64_t cell = 8 * std::int64_t(g.text.size);
      const auto length = std::int64_t(std::strlen(text.c_str()));
      const Rows rows = g.text.font == 0 ? Rows{word(ty), word(ty) + cell - 1} : Rows{};
      check_changes("outtextxy", rows, [&](int x, int y, int, int now) {
        if (now != g.color) return false;
        if (g.text.font != 0) return true;
        return y >= word(ty) && y < word(ty) + cell && x >= word(tx) &&
               x < word(tx) + cell * length;
      });
      break;
    }
    case init_graph: {
      // Autodetection, or any driver and mode.
      std::int16_t driver = (in.byte() & 1) ? std::int16_t(in.u16()) : std::int16_t(0);
      std::int16_t mode = std::int16_t(in.u16());
      check_untouched();  // before the new screen replaces the one compared
      pc::initgraph(&driver, &mode, "");
      before_current = false;
      if (g.active) {
        const auto& pixels = screen().pixels();
        FUZZ_CHECK(all_zero(pixels.data(), pixels.size()),
                   "initgraph left a screen that is not black");
      } else {
        FUZZ_CHECK(driver < 0, "initgraph failed but gave driver %d", driver);
      }
      break;
    }
    case close_graph:
      pc::closegraph();
      FUZZ_CHECK(!g.active, "still in graphics after closegraph");
      check_unchanged("closegraph");
      break;
    case restore_crt_mode:
      pc::restorecrtmode();
      FUZZ_CHECK(!g.active, "still in graphics after restorecrtmode");
      check_unchanged("restorecrtmode");
      break;
    case graph_result: {
      const int code = pc::graphresult();
      FUZZ_CHECK(known_result(code), "graphresult %d", code);
      FUZZ_CHECK(pc::graphresult() == 0, "graphresult not cleared by reading it");
      const char* message = pc::grapherrormsg(in.any_int());
      FUZZ_CHECK(message && *message, "an empty error message");
      check_unchanged("graphresult");
      break;
    }
    case register_object:
      switch (in.byte() % 4) {
        case 0:
          pc::registerfarbgidriver(pc::EGAVGA_driver_far);
          break;
        case 1:
          pc::registerfarbgidriver(pc::CGA_driver_far);
          break;
        case 2:
          pc::registerfarbgifont(pc::triplex_font_far);
          break;
        default:
          pc::registerfarbgifont(pc::sansserif_font_far);
          break;
      }
      check_unchanged("a registration");
      break;
  }
  check_mode(adapter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes in(data, size);
  const std::uint8_t setup = in.byte();
  const Adapter adapter = setup & 1 ? Adapter::ega : Adapter::vga;
  pc::virt::VirtualHost host(pc::virt::Options{adapter}, {});
  pc::machine().attach(host);
  if (!(setup & 2)) pc::registerfarbgidriver(pc::EGAVGA_driver_far);
  if (!(setup & 4)) {
    pc::registerfarbgifont(pc::triplex_font_far);
    pc::registerfarbgifont(pc::sansserif_font_far);
  }
  if (!(setup & 8)) {
    std::int16_t driver = 0, mode = 0;
    pc::initgraph(&driver, &mode, "");
  }
  for (int i = 0; i < kMaxCalls && !in.empty(); ++i) one_call(in, adapter);
  check_untouched();
  pc::closegraph();
  pc::machine().detach();
  // The screen goes in the run that made it: a run whose allocations outlive it has libFuzzer
  // run it again, looking for a leak.
  pc::machine().graphics = {};
  before_current = false;
  return 0;
}
