// The chart: where each number and symbol stands, in which colour, and the trick it serves.

#include "trick/symbol_chart.h"
#include "pc/runtime/stdlib.h"
#include "trick/symbol_array.h"
#include "trick/try_screen.h"
#include "trick_fixture.h"

namespace {

constexpr std::uint8_t kRed = 4, kBlue = 1, kWhite = 15;

class SymbolChart : public OnVirtualPc {
 protected:
  // The red number's cells at (x, y) as text in the font.
  bool number_at(int n, int x, int y) {
    char digits[8];
    pc::itoa(n, digits, 10);
    for (int i = 0; digits[i]; ++i)
      if (cell(x + 8 * i, y, kRed) != pc::font8x8[std::uint8_t(digits[i])]) return false;
    return true;
  }
};

TEST_F(SymbolChart, NumbersAndSymbolsStandInSevenColumns) {
  boot(1000000000);
  vellmora::tryscreen();
  // Symbol codes that show which entry they came from: n + 1, high byte set to be ignored.
  std::int16_t a[100];
  for (int n = 0; n < 100; ++n) a[n] = std::int16_t(0x7f00 | (n + 1));
  a[42] = 0x0100;  // code 0: no symbol at all
  vellmora::symbolchart(a);

  struct Place {
    int n, x, y;
  };
  for (Place p : {Place{99, 260, 30}, Place{85, 260, 310}, Place{84, 310, 30}, Place{18, 510, 150},
                  Place{9, 560, 30}, Place{0, 560, 210}})
    EXPECT_TRUE(number_at(p.n, p.x, p.y)) << p.n;
  for (int n = 0; n < 100; ++n) {
    int k = 99 - n, x = 260 + 50 * (k / 15), y = 30 + 20 * (k % 15);
    ASSERT_TRUE(number_at(n, x, y)) << n;
    pc::Glyph8x8 symbol = n == 42 ? pc::Glyph8x8{} : pc::font8x8[std::size_t(n + 1)];
    ASSERT_EQ(cell(x + 25, y, kBlue), symbol) << "symbol of " << n;
  }
  // Every chart pixel is a red number or a blue symbol; rows 11 to 15 of column 7 stay empty.
  for (int y = 30; y <= 317; ++y)
    for (int x = 260; x <= 600; ++x) {
      std::uint8_t c = screen().at(x, y);
      bool symbol_column = (x - 260) % 50 >= 25;
      ASSERT_EQ(c == kWhite || c == (symbol_column ? kBlue : kRed), true) << x << ", " << y;
      if (x >= 560 && y >= 230) {
        ASSERT_EQ(c, kWhite) << x << ", " << y;
      }
    }
}

TEST_F(SymbolChart, ControlCodesAndHighCodesDrawTheirGlyphs) {
  boot(1000000000);
  vellmora::tryscreen();
  std::int16_t a[100] = {};
  const int codes[] = {1, 7, 10, 13, 27, 127, 128, 176, 219, 254, 255};
  for (int i = 0; i < 11; ++i) a[99 - i] = std::int16_t(codes[i]);
  vellmora::symbolchart(a);
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(cell(285, 30 + 20 * i, kBlue), pc::font8x8[std::size_t(codes[i])]) << codes[i];
}

// Whatever two-digit number the user picks, its chart number carries the symbol of 18.
TEST_F(SymbolChart, EveryTwoDigitNumberLeadsToTheAnswerSymbol) {
  std::int16_t a[100] = {};
  std::int64_t clock = clock_for_multiplier(37);
  for (int try_ = 1; try_ <= 3; ++try_) {
    boot(clock + 7919 * try_);
    vellmora::tryscreen();
    vellmora::symbolarray(a, std::int16_t(try_));
    vellmora::symbolchart(a);
    pc::Glyph8x8 answer = cell(535, 150, kBlue);
    EXPECT_EQ(answer, pc::font8x8[std::uint8_t(a[18])]);
    for (int n = 10; n <= 99; ++n) {
      int m = n - (n / 10 + n % 10);
      int k = 99 - m;
      EXPECT_EQ(cell(260 + 50 * (k / 15) + 25, 30 + 20 * (k % 15), kBlue), answer)
          << "try " << try_ << ", number " << n;
    }
    TearDown();
  }
}

}  // namespace
