#pragma once

namespace vellmora {

// The program's entry: start-up, the tries, the About screen and the shutdown.
void main();

}  // namespace vellmora
