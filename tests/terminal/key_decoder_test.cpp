/*
 * Checks how terminal byte sequences turn into PC keystrokes. The tables pair raw input with the
 * expected keys in the notation of key_text, and decode_all runs the decoder over the whole input
 * to produce that text. The last test calls the decoder directly, because decode_all would hide
 * its request for more bytes.
 */
#include "pc/host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "key_text.h"

namespace {

// Decodes all of `bytes` as the terminal does: a key cut short at the end is taken as it stands
// once nothing more comes.
std::string decode_all(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    pc::term::DecodedKey d = pc::term::decode_key(bytes, true);
    // Length 0 asks for more bytes. With nothing more to come, the second call must settle:
    // "\x1b[" then gives Esc (27) on this pass and '[' (91) on the next.
    if (d.length == 0) d = pc::term::decode_key(bytes, false);
    // A sequence can use up bytes without giving a key; it then adds nothing to the text, not even
    // a space.
    if (d.key) {
      if (!text.empty()) text += ' ';
      text += key_text(*d.key);
    }
    bytes.remove_prefix(d.length);
  }
  return text;
}

struct KeyCase {
  std::string_view bytes;
  std::string keys;
};

// googletest calls this to describe a failing case, so control bytes show up escaped instead of
// acting on the terminal.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.bytes);
}

class KeyDecoding : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoding, GivesPcKeystrokes) {
  EXPECT_EQ(decode_all(GetParam().bytes), GetParam().keys);
}

// The third case passes its length because a string_view made from a plain literal would stop at
// the NUL, which must give the key 0:3.
INSTANTIATE_TEST_SUITE_P(Characters, KeyDecoding,
                         testing::Values(KeyCase{"aZ~ ", "97 90 126 32"}, KeyCase{"\r\n", "13 13"},
                                         KeyCase{std::string_view("\x7f\b\t\0", 4), "8 8 9 0:3"},
                                         KeyCase{"\x01\x1a\x1c", "1 26 28"},
                                         KeyCase{"\xc3\xa9\xe2\x96\x91\xe2\x98\xba",
                                                 "130 176 1"},            // é ░ ☺
                                         KeyCase{"\xe2\x82\xac!", "33"},  // € is not in the set
                                         KeyCase{"\xff\x80\xc3!", "33"},  // not UTF-8
                                         KeyCase{"\xc3", ""}));

// An ESC that starts no known sequence is a key of its own, and the bytes after it are decoded
// afresh.
INSTANTIATE_TEST_SUITE_P(Escape, KeyDecoding,
                         testing::Values(KeyCase{"\x1b", "27"}, KeyCase{"\x1b\x1b", "27 27"},
                                         KeyCase{"\x1bx", "27 120"},
                                         KeyCase{"\x1b\x1b[A", "27 0:72"},
                                         KeyCase{"\x1b[", "27 91"}, KeyCase{"\x1bO", "27 79"}));

// Terminals differ in how they send the same key, so several spellings share one result. A
// modifier is dropped: "\x1b[1;5A" gives 0:72 just as "\x1b[A" does.
INSTANTIATE_TEST_SUITE_P(
    Cursor, KeyDecoding,
    testing::Values(KeyCase{"\x1b[A\x1b[B\x1b[D\x1b[C", "0:72 0:80 0:75 0:77"},
                    KeyCase{"\x1bOA\x1bOB\x1bOD\x1bOC", "0:72 0:80 0:75 0:77"},
                    KeyCase{"\x1b[H\x1b[F\x1bOH\x1bOF", "0:71 0:79 0:71 0:79"},
                    KeyCase{"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "0:71 0:79 0:71 0:79"},
                    KeyCase{"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", "0:73 0:81 0:82 0:83"},
                    KeyCase{"\x1b[1;5A\x1b[3;2~", "0:72 0:83"}, KeyCase{"\x1b[Z", "0:15"},
                    KeyCase{"\x1bOM", "13"}));

// The numbers in the sequences skip 16 and 22 while the scan codes run on from 63 to 64; after 68
// they jump to 133.
INSTANTIATE_TEST_SUITE_P(
    Function, KeyDecoding,
    testing::Values(KeyCase{"\x1bOP\x1bOQ\x1bOR\x1bOS", "0:59 0:60 0:61 0:62"},
                    KeyCase{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", "0:59 0:60 0:61 0:62 0:63"},
                    KeyCase{"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "0:64 0:65 0:66 0:67 0:68"},
                    KeyCase{"\x1b[23~\x1b[24~", "0:133 0:134"},
                    KeyCase{"\x1b[[A\x1b[[E", "0:59 0:63"},  // the Linux console
                    KeyCase{"\x1b[1;2P\x1b[15;5~", "0:59 0:63"}));

// Sequences that are no key (paste brackets, focus, reports) vanish whole.
INSTANTIATE_TEST_SUITE_P(Dropped, KeyDecoding,
                         testing::Values(KeyCase{"\x1b[200~a\x1b[201~", "97"},
                                         KeyCase{"\x1b[I\x1b[O", ""}, KeyCase{"\x1b[12;40R", ""},
                                         KeyCase{"\x1b[<0;3;4M", ""}, KeyCase{"\x1b[99~", ""}));

TEST(KeyDecoding, WaitsForTheRestOfAKeyCutShort) {
  for (std::string_view partial : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b[[", "\xe2\x96"}) {
    EXPECT_EQ(pc::term::decode_key(partial, true).length, 0u) << testing::PrintToString(partial);
  }
}

}  // namespace
