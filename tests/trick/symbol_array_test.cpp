// The symbol array: one answer symbol for every multiple of nine from 9 to 81, reached through
// the real path from the clock to the seed.

#include <set>

#include "pc/runtime/stdlib.h"
#include "trick/symbol_array.h"
#include "trick_fixture.h"

namespace {

using Array = std::array<std::int16_t, 100>;

constexpr bool forced(int i) {
  return i >= 9 && i <= 81 && i % 9 == 0;
}

class SymbolArray : public OnVirtualPc {
 protected:
  // One try of the stage at calendar second `clock`.
  void fill(Array& a, std::int64_t clock, std::int16_t try_) {
    boot(clock);
    vellmora::symbolarray(a.data(), try_);
    TearDown();
  }
};

// What a try must write: after the draw for c, one draw per entry in ascending order, the
// product wrapped to 16 bits, then c x 7 on the nine multiples of nine.
Array expected_fill(Array a, std::int64_t clock, int try_) {
  pc::srand(std::uint16_t(clock));
  int c = pc::rand() % 200;
  int first = try_ == 1 ? 0 : 8, last = try_ == 1 ? 99 : 85;
  for (int i = first; i <= last; ++i)
    a[i] = std::int16_t(std::uint16_t(unsigned(c) * unsigned(pc::rand())));
  for (int i = 9; i <= 81; i += 9) a[i] = std::int16_t(c * 7);
  return a;
}

TEST_F(SymbolArray, FirstTryFillsAllAndLaterTriesOnlyEightToEightyFive) {
  struct Case {
    int c_first, c_later;
  };
  for (Case k : {Case{1, 37}, Case{199, 73}, Case{128, 0}, Case{0, 5}}) {
    std::int64_t first = clock_for_multiplier(k.c_first);
    std::int64_t later = clock_for_multiplier(k.c_later, first + 1);
    Array a{};
    fill(a, first, 1);
    EXPECT_EQ(a, expected_fill(Array{}, first, 1)) << "c = " << k.c_first;
    Array after_first = a;
    fill(a, later, 2);
    EXPECT_EQ(a, expected_fill(after_first, later, 2)) << "c = " << k.c_later;
    for (int i : {0, 7, 86, 99}) EXPECT_EQ(a[i], after_first[i]) << i;
    EXPECT_EQ(a[18], k.c_later * 7);
  }
}

TEST_F(SymbolArray, AnswerSymbolIsSevenTimesTheMultiplierAndZeroNinetyNinetyNineAreNotForced) {
  for (int c : {1, 37, 73, 128, 199, 0}) {
    std::int64_t clock = clock_for_multiplier(c);
    Array a{};
    fill(a, clock, 1);
    for (int i = 9; i <= 81; i += 9) EXPECT_EQ(a[i], c * 7) << "c " << c << " entry " << i;
    EXPECT_EQ((a[18] & 0xff), (7 * c) % 256);
    Array unforced = expected_fill(Array{}, clock, 1);
    for (int i : {0, 90, 99}) EXPECT_EQ(a[i], unforced[i]) << "c " << c << " entry " << i;
  }
}

TEST_F(SymbolArray, PowerOfTwoMultipliersNarrowTheSymbols) {
  struct Case {
    int c;
    std::set<int> codes;
  };
  for (const Case& k : {Case{128, {0, 128}}, Case{64, {0, 64, 128, 192}},
                        Case{192, {0, 64, 128, 192}}, Case{0, {0}}}) {
    Array a{};
    fill(a, clock_for_multiplier(k.c), 1);
    std::set<int> seen;
    for (std::int16_t v : a) seen.insert(v & 0xff);
    EXPECT_TRUE(std::includes(k.codes.begin(), k.codes.end(), seen.begin(), seen.end()))
        << "c = " << k.c;
  }
}

TEST_F(SymbolArray, TriesInTheSameSecondShareTheAnswer) {
  std::int64_t clock = clock_for_multiplier(37);
  Array a{}, b{};
  fill(a, clock, 1);
  fill(b, clock, 2);
  EXPECT_EQ(a[18], b[18]);
  // The virtual clock still in the same second a little later.
  boot(clock);
  host_->sleep_until(999.0);
  Array c{};
  vellmora::symbolarray(c.data(), 1);
  EXPECT_EQ(c[18], a[18]);
}

}  // namespace
