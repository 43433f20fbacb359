#pragma once

namespace vellmora {

// The try screen: white background, the eight instruction lines and the crystal ball.
void tryscreen();

}  // namespace vellmora
