// Register blocks, software interrupts and the mouse driver behind INT 33h.

#include <gtest/gtest.h>

#include "pc/dos/dos.h"
#include "pc/host/virtual/virtual_host.h"
#include "pc/machine.h"

namespace {

TEST(Regs, ByteViewLiesOverTheFirstFourWordsLowByteFirst) {
  pc::REGS r{};
  r.x.ax = 0x1234;
  r.x.bx = 0xabcd;
  r.x.cx = 0x00ff;
  r.x.dx = 0xff00;
  EXPECT_EQ(r.h.al, 0x34);
  EXPECT_EQ(r.h.ah, 0x12);
  EXPECT_EQ(r.h.bl, 0xcd);
  EXPECT_EQ(r.h.bh, 0xab);
  EXPECT_EQ(r.h.cl, 0xff);
  EXPECT_EQ(r.h.ch, 0x00);
  EXPECT_EQ(r.h.dl, 0x00);
  EXPECT_EQ(r.h.dh, 0xff);
  // A write through the byte view must show in the word: only the high byte changes, turning
  // 0x1234 into 0x5634.
  r.h.ah = 0x56;
  EXPECT_EQ(r.x.ax, 0x5634);
}

// Runs each test against a virtual host attached to the global machine. A test calls start first;
// TearDown detaches the machine while host_ still exists, since gtest destroys the fixture only
// afterwards.
class Interrupts : public ::testing::Test {
 protected:
  void start(bool mouse) {
    pc::virt::Options options;
    options.mouse = mouse;
    std::vector<pc::virt::ScriptEvent> script(1);
    script[0].kind = pc::virt::ScriptEvent::Kind::move;
    script[0].x = 17;
    script[0].y = 23;
    host_ = std::make_unique<pc::virt::VirtualHost>(options, script);
    pc::machine().attach(*host_);
  }
  void TearDown() override { pc::machine().detach(); }

  pc::REGS call(int intno, std::uint16_t ax) {
    pc::REGS in{}, out{};
    // The registers get distinct values while out starts at zero, so a value found in out was put
    // there by int86.
    in.x = {ax, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0, 0};
    pc::int86(intno, &in, &out);
    return out;
  }

  std::unique_ptr<pc::virt::VirtualHost> host_;
};

TEST_F(Interrupts, AbsentServicesLeaveTheRegistersAsTheyWere) {
  start(false);
  for (auto [intno, ax] : {std::pair{0x10, 0}, {0x21, 0x4c00}, {0x33, 0}, {0x33, 3}}) {
    pc::REGS out = call(intno, std::uint16_t(ax));
    EXPECT_EQ(out.x.ax, ax) << intno;
    EXPECT_EQ(out.x.bx, 0x1111);
    EXPECT_EQ(out.x.cx, 0x2222);
    EXPECT_EQ(out.x.dx, 0x3333);
    EXPECT_EQ(out.x.si, 0x4444);
    EXPECT_EQ(out.x.di, 0x5555);
    EXPECT_EQ(out.x.cflag, 0);
  }
}

TEST_F(Interrupts, MouseDriverResetsAndReadsThePointer) {
  start(true);
  pc::REGS reset = call(0x33, 0);
  EXPECT_EQ(reset.x.ax, 0xffff);
  pc::REGS read = call(0x33, 3);
  EXPECT_EQ(read.x.bx, 0);
  EXPECT_EQ(read.x.cx, 17);
  EXPECT_EQ(read.x.dx, 23);
  pc::REGS unknown = call(0x33, 0x77);
  EXPECT_EQ(unknown.x.ax, 0x77);
  EXPECT_EQ(unknown.x.bx, 0x1111);
}

TEST_F(Interrupts, VisibilityIsACounterThatShowsNeverRaiseAboveShown) {
  struct Case {
    const char* calls;  // r reset, s show, h hide
    bool visible;
  };
  // Take shown as 0 and a reset as -1: "rhs" goes -1, -2, -1 and stays hidden, while "rhss"
  // reaches 0. In "rssh" the second show stays at 0, so one hide is enough. Each case begins with
  // r, which clears what the case before it left in the driver.
  const Case cases[] = {
      {"r", false},   {"rs", true},   {"rss", true},  {"rssh", false},
      {"rhs", false}, {"rhss", true}, {"rshs", true}, {"rsr", false},
  };
  start(true);
  for (const Case& c : cases) {
    for (const char* p = c.calls; *p; ++p) call(0x33, *p == 'r' ? 0 : *p == 's' ? 1 : 2);
    EXPECT_EQ(pc::machine().mouse.visible(), c.visible) << c.calls;
    EXPECT_EQ(host_->pointer_visible(), c.visible) << c.calls;
  }
}

}  // namespace
