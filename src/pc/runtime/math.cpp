/*
 * Passes powers straight on to the standard library's std::pow.
 */
#include "pc/runtime/math.h"

#include <cmath>

namespace pc {

double pow(double x, double y) {
  return std::pow(x, y);
}

}  // namespace pc
