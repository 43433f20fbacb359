#pragma once

#include <cstdint>

namespace pc {

// A device driver held in memory: what the graphics library needs to know to register it.
struct DriverObject {
  char magic[4];
  const char* name;
  std::int16_t serves[2];  // driver numbers of the adapters it runs; 0 for none
};

// A stroked font held in memory. Its glyph data comes with the stroked text.
struct FontObject {
  char magic[4];
  const char* name;
  std::int16_t number;  // 1 triplex, 2 small, 3 sans-serif, 4 gothic
};

}  // namespace pc
