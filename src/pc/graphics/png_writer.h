#pragma once

#include <string>

#include "pc/graphics/framebuffer.h"

namespace pc {

// Writes the screen as an indexed PNG in the standard 16-colour palette. False when the file
// cannot be written.
bool write_png(const Framebuffer& screen, const std::string& path);

}  // namespace pc
