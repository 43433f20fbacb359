#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pc/graphics/framebuffer.h"

// Pictures as PNG files: the screen for the headless host's snapshots and the desktop's
// screenshots, RGBA for the icon.
//
// Each returns false when the file cannot be written whole, and then errno tells why if the
// system said (the folder is missing, the disk is full, ...); it is 0 when libpng refused the
// picture itself. A partly written file is left where it is.
namespace png {

// The screen as an 8-bit indexed PNG in the standard 16-colour palette.
bool write_screen(const pc::Framebuffer& screen, const std::string& path);

// width x height pixels of four bytes, red, green, blue and alpha, row after row.
bool write_rgba(int width, int height, std::span<const std::uint8_t> rgba, const std::string& path);

}  // namespace png
