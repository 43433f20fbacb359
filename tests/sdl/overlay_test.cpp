// The window's messages: their lines in the PC's characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/host/sdl/overlay.h"

namespace pc {
namespace {

TEST(SdlMessage, LinesOfThePcsCharacters) {
  const std::string long_name = std::string(90, 'n');
  struct {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  } const cases[] = {
      {"one line", "Sound off", {"Sound off"}},
      {"empty", "", {}},
      {"the PC's own characters", "Caf\xC3\xA9 \xE2\x82\xAC \xC3", {"Caf\x82 ? ?"}},
      {"control characters", "a\tb\nc", {"a b c"}},
      {"broken at a space",
       "No screenshot: the folder /home/someone/Pictures/a rather long name of a folder "
       "could not be made",
       {"No screenshot: the folder /home/someone/Pictures/a rather long name of a",
        "folder could not be made"}},
      {"a word too long cut", "x " + long_name, {"x", std::string(76, 'n'), std::string(14, 'n')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sdl::message_lines(c.text), c.lines);
  }
}

}  // namespace
}  // namespace pc
