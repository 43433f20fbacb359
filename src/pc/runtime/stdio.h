#pragma once

namespace pc {

// Formatted standard output, unbuffered as on the PC, so that it keeps its order with the
// console text written between its calls.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pc
