// The web page's program: Vellmora I on a PC made of the page's canvas, keys, mouse and sound.

#include "app/main.h"
#include "pc/boot.h"
#include "pc/host/browser/browser_host.h"

int main() {
  pc::BrowserHost host;
  const int status = pc::boot(host, vellmora::main);
  host.ended(status);
  return status;
}
