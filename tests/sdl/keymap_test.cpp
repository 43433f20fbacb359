/*
 * Checks how SDL's keyboard events become what a PC program reads, and two pieces of window
 * arithmetic. A desktop may report one key press twice, as a key event and as text, so the work is
 * divided: translate_key answers for Enter, arrows, function keys, Ctrl letters and the host's own
 * chords, while text_keystrokes turns typed UTF-8 into PC character codes. text_allowed decides
 * from the modifiers whether text counts at all. The layout tests cover the whole-number window
 * scale and holding the pointer inside the screen.
 */
#include "pc/host/sdl/keymap.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/host/layout.h"

namespace pc::sdl {
namespace {

using Kind = KeyPress::Kind;

// One key event and the result expected from it. A key with no character has code 0 and is told
// apart by scan alone, as Up is by 72; code and scan mean something only when kind is keystroke.
struct KeyCase {
  const char* what;
  SDL_Keycode sym;
  SDL_Scancode scancode;
  std::uint16_t mod;
  Kind kind;
  int code;
  int scan;
};

constexpr std::uint16_t kNone = KMOD_NONE;
// Num Lock changes the keypad's digit keys but not its Enter: keypad 8 is Up without it and left
// to the text event with it, while keypad Enter gives 13, 28 either way.
constexpr std::uint16_t kNum = KMOD_NUM;

// Ctrl with a letter gives the letter's place in the alphabet, so Ctrl+Z is 26, and Shift makes no
// difference. The symbol is what counts while it is a Latin letter: on AZERTY, M sits at the
// semicolon's position and still mutes. Only for a symbol such as 0x044C does the position decide.
// The host's letter chords need Ctrl with the left Alt; a right Alt or KMOD_MODE turns them off,
// because that combination may be typing a character. F11 and F12 do not follow on from F10: 68,
// then 133 and 134.
const KeyCase kKeys[] = {
    {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, kNone, Kind::keystroke, 13, 28},
    {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, kNum, Kind::keystroke, 13, 28},
    {"Ctrl+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL, Kind::keystroke, 10, 28},
    {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, kNone, Kind::keystroke, 27, 1},
    {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, kNone, Kind::keystroke, 8, 14},
    {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, kNone, Kind::keystroke, 9, 15},
    {"Ctrl+A", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, Kind::keystroke, 1, 30},
    {"Ctrl+Shift+C", SDLK_c, SDL_SCANCODE_C, KMOD_RCTRL | KMOD_LSHIFT, Kind::keystroke, 3, 46},
    {"Ctrl+Z", SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL, Kind::keystroke, 26, 44},
    // A layout without Latin letters: the key's position decides, as on the PC.
    {"Ctrl+Cyrillic ef", 0x0444, SDL_SCANCODE_A, KMOD_LCTRL, Kind::keystroke, 1, 30},
    {"Up", SDLK_UP, SDL_SCANCODE_UP, kNone, Kind::keystroke, 0, 72},
    {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, kNone, Kind::keystroke, 0, 80},
    {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, kNone, Kind::keystroke, 0, 75},
    {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, kNone, Kind::keystroke, 0, 77},
    {"Home", SDLK_HOME, SDL_SCANCODE_HOME, kNone, Kind::keystroke, 0, 71},
    {"End", SDLK_END, SDL_SCANCODE_END, kNone, Kind::keystroke, 0, 79},
    {"PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, kNone, Kind::keystroke, 0, 73},
    {"PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, kNone, Kind::keystroke, 0, 81},
    {"Insert", SDLK_INSERT, SDL_SCANCODE_INSERT, kNone, Kind::keystroke, 0, 82},
    {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, kNone, Kind::keystroke, 0, 83},
    {"F1", SDLK_F1, SDL_SCANCODE_F1, kNone, Kind::keystroke, 0, 59},
    {"F5", SDLK_F5, SDL_SCANCODE_F5, kNone, Kind::keystroke, 0, 63},
    {"F10", SDLK_F10, SDL_SCANCODE_F10, kNone, Kind::keystroke, 0, 68},
    {"F11", SDLK_F11, SDL_SCANCODE_F11, kNone, Kind::keystroke, 0, 133},
    {"F12", SDLK_F12, SDL_SCANCODE_F12, kNone, Kind::keystroke, 0, 134},
    {"Home arrow keypad", SDLK_KP_7, SDL_SCANCODE_KP_7, kNone, Kind::keystroke, 0, 71},
    {"Up arrow keypad", SDLK_KP_8, SDL_SCANCODE_KP_8, kNone, Kind::keystroke, 0, 72},
    {"PgDn keypad", SDLK_KP_3, SDL_SCANCODE_KP_3, kNone, Kind::keystroke, 0, 81},
    {"Delete keypad", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, kNone, Kind::keystroke, 0, 83},
    // With Num Lock on the keypad types digits: those come as text.
    {"keypad 8, Num Lock", SDLK_KP_8, SDL_SCANCODE_KP_8, kNum, Kind::none, 0, 0},
    {"keypad 5", SDLK_KP_5, SDL_SCANCODE_KP_5, kNone, Kind::none, 0, 0},
    // Characters come as text only, never twice.
    {"a", SDLK_a, SDL_SCANCODE_A, kNone, Kind::none, 0, 0},
    {"Shift+a", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, Kind::none, 0, 0},
    {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, kNone, Kind::none, 0, 0},
    {"digit", SDLK_1, SDL_SCANCODE_1, kNone, Kind::none, 0, 0},
    {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, Kind::none, 0, 0},
    // AltGr chords (Ctrl+Alt on some systems) type characters, not control codes.
    {"Ctrl+Alt+q", SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_RALT, Kind::none, 0, 0},
    // The host's own keys.
    {"Alt+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, Kind::fullscreen, 0, 0},
    {"Alt+keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT, Kind::fullscreen, 0, 0},
    {"Ctrl+Alt+M", SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL | KMOD_LALT, Kind::mute, 0, 0},
    {"right Ctrl+Alt+Shift+M", SDLK_m, SDL_SCANCODE_M, KMOD_RCTRL | KMOD_LALT | KMOD_LSHIFT,
     Kind::mute, 0, 0},
    {"Ctrl+Alt+M, AZERTY", SDLK_m, SDL_SCANCODE_SEMICOLON, KMOD_LCTRL | KMOD_LALT, Kind::mute, 0,
     0},
    {"Ctrl+Alt+M, Cyrillic", 0x044C, SDL_SCANCODE_M, KMOD_LCTRL | KMOD_LALT, Kind::mute, 0, 0},
    {"Ctrl+Alt+S", SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL | KMOD_LALT, Kind::screenshot, 0, 0},
    {"Ctrl+Alt+F", SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL | KMOD_LALT, Kind::scale, 0, 0},
    {"Ctrl+AltGr+F", SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL | KMOD_RALT | KMOD_MODE, Kind::none, 0, 0},
    {"Print Screen", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, kNone, Kind::screenshot, 0, 0},
    {"Shift+Print Screen", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_LSHIFT,
     Kind::screenshot, 0, 0},
    // Near them, but not the host's: Ctrl+M is Enter, and Ctrl with AltGr may type.
    {"Ctrl+M", SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL, Kind::keystroke, 13, 50},
    {"Ctrl+S", SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL, Kind::keystroke, 19, 31},
    {"Alt+M", SDLK_m, SDL_SCANCODE_M, KMOD_LALT, Kind::none, 0, 0},
    {"Ctrl+AltGr+M", SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL | KMOD_RALT, Kind::none, 0, 0},
    {"Ctrl+Alt+S, AltGr level", SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL | KMOD_LALT | KMOD_MODE,
     Kind::none, 0, 0},
    {"Ctrl+Alt+N", SDLK_n, SDL_SCANCODE_N, KMOD_LCTRL | KMOD_LALT, Kind::none, 0, 0},
};

TEST(Keymap, KeysAsThePcTypesThem) {
  for (const KeyCase& c : kKeys) {
    SCOPED_TRACE(c.what);
    const KeyPress k = translate_key(c.sym, c.scancode, c.mod);
    EXPECT_EQ(k.kind, c.kind);
    // For the other kinds the zeros in the table are only filler, so the key is not compared.
    if (c.kind == Kind::keystroke) {
      EXPECT_EQ(k.key.code, c.code);
      EXPECT_EQ(k.key.scan, c.scan);
    }
  }
}

// Ctrl alone blocks text, because the key event has already delivered the control code or the PC
// would type nothing. Ctrl together with the right Alt lets it through, since AltGr can be
// reported that way and its characters arrive only as text.
TEST(Keymap, TextUnderCtrlIsNotTheProgramsButAltGrTextIs) {
  EXPECT_TRUE(text_allowed(KMOD_NONE));
  EXPECT_TRUE(text_allowed(KMOD_LSHIFT | KMOD_CAPS));
  EXPECT_FALSE(text_allowed(KMOD_LCTRL));
  EXPECT_FALSE(text_allowed(KMOD_RCTRL | KMOD_SHIFT));
  EXPECT_TRUE(text_allowed(KMOD_LCTRL | KMOD_RALT));
  EXPECT_TRUE(text_allowed(KMOD_MODE));
}

struct TextCase {
  const char* what;
  std::string utf8;
  std::vector<int> codes;
};

TEST(Keymap, TextInThePcCharacterSet) {
  // Some literals are split because a hex escape swallows every hex digit after it: "\xAC"
  // followed directly by b would be read as one escape, \xACb. Bad or unmappable input is dropped
  // without taking its neighbours along, so a lone C3 before 'a' still yields 'a'. Overlong forms
  // must yield nothing, or C0 AF would pass for a slash.
  const TextCase cases[] = {
      {"ASCII", "Az 9~", {'A', 'z', ' ', '9', '~'}},
      {"accented", "\xC3\xA9\xC3\xB1\xC3\x9C", {130, 164, 154}},
      {"Greek and symbols", "\xCE\xB1\xC2\xB0\xE2\x96\x91", {224, 248, 176}},
      {"smiley is code 1", "\xE2\x98\xBA", {1}},
      {"not in the set",
       "a\xE2\x82\xAC"
       "b\xF0\x9F\x98\x80"
       "c",
       {'a', 'b', 'c'}},
      {"stray bytes",
       "\xFF"
       "a\x80"
       "b",
       {'a', 'b'}},
      {"cut short before a letter",
       "\xC3"
       "a",
       {'a'}},
      {"cut short at the end", "a\xE2\x98", {'a'}},
      {"overlong slash", "\xC0\xAF\xE0\x80\xAF", {}},
      {"surrogate",
       "\xED\xA0\x80"
       "x",
       {'x'}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {}},
      {"empty", "", {}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> got;
    for (const Keystroke& k : text_keystrokes(c.utf8)) {
      // Text does not say which key produced it, so the scan code stays 0.
      EXPECT_EQ(k.scan, 0);
      got.push_back(k.code);
    }
    EXPECT_EQ(got, c.codes);
  }
}

// The scale is the smaller of the two whole quotients, but at least 1. For 640x350 in 1920x1080
// both are 3; with one row fewer than 1050 the height allows only 2. An area smaller than the
// screen, even 0x0, still gets 1.
TEST(Layout, LargestWholeScaleThatFits) {
  struct {
    int avail_w, avail_h, w, h, scale;
  } const cases[] = {
      {1024, 768, 640, 480, 1},  {1280, 960, 640, 480, 2},  {1279, 960, 640, 480, 1},
      {1920, 1040, 640, 480, 2}, {1920, 1080, 640, 350, 3}, {1920, 1049, 640, 350, 2},
      {3840, 2160, 640, 480, 4}, {600, 400, 640, 480, 1},   {0, 0, 640, 480, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whole_scale(c.avail_w, c.avail_h, c.w, c.h), c.scale)
        << c.avail_w << "x" << c.avail_h << " for " << c.w << "x" << c.h;
  }
}

// The second argument is a size, not a last index, so 640 itself is already outside and becomes
// 639.
TEST(Layout, PointerHeldOnTheScreen) {
  EXPECT_EQ(clamp_to_screen(-7, 640), 0);
  EXPECT_EQ(clamp_to_screen(0, 640), 0);
  EXPECT_EQ(clamp_to_screen(639, 640), 639);
  EXPECT_EQ(clamp_to_screen(640, 640), 639);
  EXPECT_EQ(clamp_to_screen(100000, 350), 349);
}

}  // namespace
}  // namespace pc::sdl
