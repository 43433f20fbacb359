/*
 * Checks three decisions about a browser key event: which PC keystroke or command it stands for,
 * which characters it types, and whether the browser keeps it. Each test runs a table through one
 * function and names the row when a check fails. The work is split: plain text such as "x" gives
 * no key press from translate_dom_key and comes from dom_text instead. browser_keeps answers
 * independently of both, so F1 and Escape have a keystroke and are still left to the browser.
 */
#include "pc/host/browser/dom_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace pc::browser {
namespace {

using Kind = keys::KeyPress::Kind;

constexpr keys::Modifiers kNone{};
constexpr keys::Modifiers kCtrl{.ctrl = true};
// Alt carries a second flag for its side, left_alt here and alt_gr in kAltGr, so that a left Alt
// combination can be told from AltGr typing a character.
constexpr keys::Modifiers kAlt{.alt = true, .left_alt = true};
constexpr keys::Modifiers kCtrlLeftAlt{.ctrl = true, .alt = true, .left_alt = true};
constexpr keys::Modifiers kAltGr{.alt = true, .alt_gr = true};

// With Ctrl, a Latin letter from the layout decides both numbers: z on KeyY expects 26 and the Z
// key's scan code 44. "ф" is no such letter, so KeyA decides and gives 1 and 30. The control code
// is the letter's place in the alphabet, M being the 13th.
TEST(DomKeys, KeysAsThePcTypesThem) {
  struct {
    const char* key;
    const char* code;
    keys::Modifiers mods;
    Kind kind;
    int code_out, scan;
  } const cases[] = {
      {"Enter", "Enter", kNone, Kind::keystroke, 13, 28},
      {"Enter", "NumpadEnter", kNone, Kind::keystroke, 13, 28},
      {"Enter", "Enter", kCtrl, Kind::keystroke, 10, 28},
      {"Enter", "Enter", kAlt, Kind::fullscreen, 0, 0},
      {"Escape", "Escape", kNone, Kind::keystroke, 27, 1},
      {"Backspace", "Backspace", kNone, Kind::keystroke, 8, 14},
      {"Tab", "Tab", kNone, Kind::keystroke, 9, 15},
      {"ArrowUp", "ArrowUp", kNone, Kind::keystroke, 0, 72},
      {"ArrowLeft", "ArrowLeft", kNone, Kind::keystroke, 0, 75},
      {"Home", "Numpad7", kNone, Kind::keystroke, 0, 71},  // the keypad, Num Lock off
      {"PageDown", "PageDown", kNone, Kind::keystroke, 0, 81},
      {"Delete", "NumpadDecimal", kNone, Kind::keystroke, 0, 83},
      {"F1", "F1", kNone, Kind::keystroke, 0, 59},
      {"F10", "F10", kNone, Kind::keystroke, 0, 68},
      {"F12", "F12", kNone, Kind::keystroke, 0, 134},
      {"F13", "F13", kNone, Kind::none, 0, 0},
      {"a", "KeyA", kCtrl, Kind::keystroke, 1, 30},
      {"M", "KeyM", kCtrl, Kind::keystroke, 13, 50},  // Ctrl+M is Enter on a PC
      {"z", "KeyY", kCtrl, Kind::keystroke, 26, 44},  // the layout's letter (German z)
      {"ф", "KeyA", kCtrl, Kind::keystroke, 1, 30},   // no Latin letter: the key's place
      {"m", "KeyM", kCtrlLeftAlt, Kind::mute, 0, 0},
      {"s", "KeyS", kCtrlLeftAlt, Kind::screenshot, 0, 0},
      {"PrintScreen", "PrintScreen", kNone, Kind::screenshot, 0, 0},
      {"x", "KeyX", kNone, Kind::none, 0, 0},  // text
      {"Shift", "ShiftLeft", kNone, Kind::none, 0, 0},
      {"Dead", "BracketLeft", kNone, Kind::none, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.code);
    const keys::KeyPress k = translate_dom_key({c.key, c.code, c.mods});
    EXPECT_EQ(k.kind, c.kind);
    // Commands and ignored keys have no keystroke to compare; the zeros in their rows are filler.
    if (c.kind == Kind::keystroke) {
      EXPECT_EQ(k.key.code, c.code_out);
      EXPECT_EQ(k.key.scan, c.scan);
    }
  }
}

// Characters are expected as code page 437 values, so é becomes 130, and €, which the set lacks,
// types nothing. Key names such as Enter and strings of several characters give nothing either.
// Ctrl and meta suppress the letter, while AltGr does not.
TEST(DomKeys, TextAsPcCharacters) {
  struct {
    const char* key;
    keys::Modifiers mods;
    bool meta;
    int code;  // -1: nothing typed
  } const cases[] = {
      {"x", kNone, false, 'x'},    {"T", kNone, false, 'T'},    {" ", kNone, false, 32},
      {"7", kNone, false, '7'},    {"é", kNone, false, 130},    {"@", kAltGr, false, '@'},
      {"x", kCtrl, false, -1},     {"c", kNone, true, -1},      {"€", kNone, false, -1},
      {"Enter", kNone, false, -1}, {"Shift", kNone, false, -1}, {"xy", kNone, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    DomKey k{c.key, "", c.mods, c.meta};
    const std::vector<Keystroke> typed = dom_text(k);
    if (c.code < 0) {
      EXPECT_TRUE(typed.empty());
    } else {
      // Leaves the test here if nothing was typed, before typed[0] would index an empty vector.
      ASSERT_EQ(typed.size(), 1u);
      EXPECT_EQ(typed[0].code, c.code);
      // Typed text carries scan code 0, unlike the keystrokes of the first test.
      EXPECT_EQ(typed[0].scan, 0);
    }
  }
}

TEST(DomKeys, TheBrowserKeepsItsKeys) {
  // Some systems report AltGr as Ctrl and Alt together. The @ row uses this to show that ctrl must
  // not hand a typed character to the browser, as it does for Ctrl+F.
  constexpr keys::Modifiers kCtrlAltGr{.ctrl = true, .alt = true, .alt_gr = true};
  struct {
    const char* key;
    const char* code;
    keys::Modifiers mods;
    bool meta;
    bool keeps;
  } const cases[] = {
      // The browser's: reload, find, zoom, the developer tools, back, fullscreen, focus moves.
      {"F5", "F5", kNone, false, true},
      {"r", "KeyR", kCtrl, false, true},
      {"f", "KeyF", kCtrl, false, true},
      {"I", "KeyI", kCtrl, false, true},
      {"=", "Equal", kCtrl, false, true},
      {"0", "Digit0", kCtrl, false, true},
      {"r", "KeyR", kNone, true, true},
      {"ArrowLeft", "ArrowLeft", kAlt, false, true},
      {"F11", "F11", kNone, false, true},
      {"F12", "F12", kNone, false, true},
      {"F1", "F1", kNone, false, true},
      {"Tab", "Tab", kNone, false, true},
      {"Escape", "Escape", kNone, false, true},
      {"PrintScreen", "PrintScreen", kNone, false, true},
      {"AudioVolumeUp", "AudioVolumeUp", kNone, false, true},
      {"Shift", "ShiftLeft", kNone, false, true},
      {"Dead", "BracketLeft", kNone, false, true},
      // The page's: the keys the program plays with, and what would scroll or search.
      {"Enter", "Enter", kNone, false, false},
      {"t", "KeyT", kNone, false, false},
      {"X", "KeyX", kNone, false, false},
      {" ", "Space", kNone, false, false},
      {"ArrowDown", "ArrowDown", kNone, false, false},
      {"PageDown", "PageDown", kNone, false, false},
      {"Home", "Numpad7", kNone, false, false},
      {"Backspace", "Backspace", kNone, false, false},
      {"/", "Slash", kNone, false, false},
      {"'", "Quote", kNone, false, false},
      {"é", "Digit2", kNone, false, false},
      {"@", "KeyQ", kCtrlAltGr, false, false},  // AltGr as Ctrl+Alt types a character
      // The page's own keys.
      {"Enter", "Enter", kAlt, false, false},
      {"m", "KeyM", kCtrlLeftAlt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.code);
    EXPECT_EQ(browser_keeps({c.key, c.code, c.mods, c.meta}), c.keeps);
  }
}

}  // namespace
}  // namespace pc::browser
