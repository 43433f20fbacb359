#pragma once

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test {

// A recording as SDL's file output and parec write it: 32-bit floats in the machine's order.
// False when the file cannot be read; a partial last sample is dropped.
inline bool read_raw_samples(const std::string& path, std::vector<float>& samples) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  samples.resize(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return true;
}

}  // namespace test
