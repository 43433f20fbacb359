#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace fontgen {

// A Linux console font as read from a PSF1 or PSF2 file.
struct PsfFont {
  unsigned width = 0;
  unsigned height = 0;
  std::size_t bytes_per_row = 0;
  std::vector<std::vector<std::uint8_t>> glyphs;  // height rows each, top first
  // Glyph index for each code point the font's Unicode table lists by itself; combining
  // sequences are left out, since a character cell shows one code point.
  std::unordered_map<char32_t, std::size_t> glyph_of;
};

// Throws std::runtime_error saying what is wrong with `data`.
PsfFont parse_psf(std::span<const std::uint8_t> data);

// The whole file, uncompressed if it is gzipped; throws std::runtime_error.
std::vector<std::uint8_t> read_gzip_file(const std::string& path);

}  // namespace fontgen
