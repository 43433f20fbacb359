#pragma once

// The DOS services the program calls: software interrupts with register blocks, the speaker and
// millisecond waits.

#include <bit>
#include <cstdint>

namespace pc {

struct WORDREGS {
  std::uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};

struct BYTEREGS {
  std::uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};

// One block of registers seen as words or as bytes. Reading the view that was not written last
// is defined by GCC and Clang for unions, and on a little-endian machine each byte pair lies
// over its word low byte first, as on the PC.
union REGS {
  WORDREGS x;
  BYTEREGS h;
};
static_assert(std::endian::native == std::endian::little, "the byte view needs little-endian");
static_assert(sizeof(REGS) == 16);

// Raises software interrupt `intno` with the registers of *inregs; *outregs receives them as the
// interrupt left them, with the carry flag in cflag. Returns the ax left by the interrupt.
int int86(int intno, REGS* inregs, REGS* outregs);

// A continuous tone of `frequency` hertz on the speaker, until nosound.
void sound(unsigned frequency);
void nosound();
// Waits `milliseconds`.
void delay(unsigned milliseconds);

}  // namespace pc
