// The desktop program: Vellmora I on a PC made of a window, the speaker and the terminal.

#include "app/main.h"
#include "pc/boot.h"
#include "pc/host/sdl/sdl_host.h"

int main() {
  pc::SdlHost host;
  return pc::boot(host, vellmora::main);
}
