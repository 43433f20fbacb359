#pragma once

namespace pc {

double pow(double x, double y);

}  // namespace pc
