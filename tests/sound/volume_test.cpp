/*
 * Sets VELLMORA_VOLUME to one value after another and checks both results of
 * volume_from_environment: the volume returned and the warning left in the string passed to it.
 */
#include "pc/host/sound/volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/scoped_env.h"

namespace pc::sound {
namespace {

using test::ScopedEnv;

TEST(Volume, FromTheEnvironment) {
  // Bad values are neither clamped nor read in part: "101" gives 25, not 100, and "50%" gives 25,
  // not 50. An empty value counts as unset, so it brings no warning.
  struct {
    const char* value;  // nullptr: not set
    int volume;
    bool warns;
  } const cases[] = {
      {"0", 0, false},      {"100", 100, false}, {"25", 25, false}, {"7", 7, false},
      {"abc", 25, true},    {"-5", 25, true},    {"101", 25, true}, {"", 25, false},
      {nullptr, 25, false}, {"50%", 25, true},   {"2.5", 25, true}, {" 40", 25, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : "unset");
    ScopedEnv env("VELLMORA_VOLUME", c.value);
    std::string w;
    EXPECT_EQ(volume_from_environment(w), c.volume);
    if (c.warns) {
      EXPECT_NE(w.find("VELLMORA_VOLUME"), std::string::npos) << w;
      EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
      EXPECT_EQ(w.back(), '\n');
    } else {
      EXPECT_EQ(w, "");
    }
  }
}

}  // namespace
}  // namespace pc::sound
