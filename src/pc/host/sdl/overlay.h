#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::sdl {

// A short message the window shows over the screen for a moment (a screenshot saved, the
// sound off): drawn by the host alone, never into the PC's screen, so the program never sees
// it and no screenshot holds it.
//
// Its picture is made here, in the PC's own 8x8 font: white characters on a dark, translucent
// box, its lines at most kMessageColumns characters long (broken at spaces where they can be).
inline constexpr int kMessageColumns = 76;
inline constexpr int kMessagePadding = 4;  // pixels of box around the text

struct MessagePicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row after row
};

// The text's lines, in the IBM PC character set (a character it lacks as '?').
std::vector<std::string> message_lines(std::string_view utf8);

MessagePicture message_picture(std::string_view utf8);

}  // namespace pc::sdl
