#pragma once

// What the fuzz targets share: a reader that turns the input bytes into values, and the check
// that stops a run with a message when a property fails.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// Values taken from the front of the input. Past its end every value is 0, so that any input,
// however short, is a whole case.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  std::uint16_t u16() {
    const unsigned low = byte();
    const unsigned high = byte();
    return std::uint16_t(low | high << 8);
  }

  std::int32_t i32() {
    const std::uint32_t low = u16();
    const std::uint32_t high = u16();
    return std::int32_t(low | high << 16);
  }

  // An int argument of any value, most often one near the screen: a mutation of a single byte
  // should be able to move a shape onto the screen, and also far beyond what 16 bits hold.
  int any_int() {
    switch (byte() & 3) {
      case 0:
        return std::int8_t(byte());
      case 1:
        return int(u16() % 800) - 80;
      case 2:
        return std::int16_t(u16());
      default:
        return i32();
    }
  }

  // Up to `max` bytes of any value.
  std::string text(std::size_t max) {
    std::string s(byte() % (max + 1), '\0');
    for (char& c : s) c = char(byte());
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

[[noreturn]] inline void fail(const char* file, int line, const char* condition, const char* format,
                              ...) __attribute__((format(printf, 4, 5)));

inline void fail(const char* file, int line, const char* condition, const char* format, ...) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n  ", file, line, condition);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace fuzz

// For the targets' own checking code, which libFuzzer need not watch: instrumenting its
// comparisons only slows the run down and tells nothing about the program. (Not AddressSanitizer
// too: a function it leaves out takes nothing inlined, the checks' small lambdas included.)
#if defined(__clang__)
#define FUZZ_UNWATCHED __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_UNWATCHED
#endif

// Stops the run, with the message, when `condition` does not hold. Unlike assert it stays on in
// optimised builds, and libFuzzer takes the abort for a crash and keeps the input.
#define FUZZ_CHECK(condition, ...)                                               \
  do {                                                                           \
    if (!(condition)) ::fuzz::fail(__FILE__, __LINE__, #condition, __VA_ARGS__); \
  } while (0)

// The regression runner calls this after each corpus file, when a target defines it, for checks
// that need the file itself rather than its bytes.
void regression_check(const std::filesystem::path& file, const std::string& bytes)
    __attribute__((weak));
