/*
 * Checks how the program's words become a CommandLine: an action, the options, and an error text
 * when a word is wrong. The tables go through one helper that builds an argv as main would receive
 * it and hands it to parse_command_line. One table holds lines that are accepted, the other lines
 * that end in Action::bad with an exact message. The last test looks at the usage and version
 * texts, which need no parsing.
 */
#include "pc/host/sdl/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace pc::sdl {
namespace {

CommandLine parse(std::initializer_list<const char*> words) {
  // The program's name takes argv[0], so the words under test start at index 1.
  std::vector<std::string> storage{"vellmora"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  // Pointers are taken only once storage has stopped growing, since a reallocation would move the
  // strings and leave them dangling. The closing nullptr is not counted in argc.
  for (std::string& w : storage) argv.push_back(w.data());
  argv.push_back(nullptr);
  return parse_command_line(int(storage.size()), argv.data());
}

using Action = CommandLine::Action;

TEST(CommandLine, OptionsAndWhatTheyAsk) {
  // Rows that leave out scaling expect integer. The table also fixes that a repeated option takes
  // its last value (--volume 10, then 20, gives 20), that the first of --version and --help wins,
  // that shortened names such as --vol work, and that nothing after "--" is read as an option.
  struct {
    std::initializer_list<const char*> words;
    Action action;
    bool fullscreen;
    std::optional<int> volume;
    bool mute;
    Scaling scaling = Scaling::integer;
  } const cases[] = {
      {{}, Action::run, false, std::nullopt, false},
      {{"--scale", "fit"}, Action::run, false, std::nullopt, false, Scaling::fit},
      {{"--scale=fit", "--scale=integer"}, Action::run, false, std::nullopt, false},
      {{"--sc", "fit", "--fullscreen"}, Action::run, true, std::nullopt, false, Scaling::fit},
      // Words that are not options are ignored, as the DOS program ignored them.
      {{"hello", "42", "-"}, Action::run, false, std::nullopt, false},
      {{"--fullscreen", "--mute"}, Action::run, true, std::nullopt, true},
      {{"--volume", "60"}, Action::run, false, 60, false},
      {{"--volume=0"}, Action::run, false, 0, false},
      {{"--vol", "100", "word", "--full"}, Action::run, true, 100, false},
      {{"--volume", "10", "--volume", "20"}, Action::run, false, 20, false},
      {{"--help"}, Action::help, false, std::nullopt, false},
      {{"--version", "--help"}, Action::version, false, std::nullopt, false},
      {{"--mute", "--version"}, Action::version, false, std::nullopt, true},
      {{"--", "--bogus"}, Action::run, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* w : c.words) shown += std::string(" ") + w;
    SCOPED_TRACE("vellmora" + shown);
    const CommandLine got = parse(c.words);
    EXPECT_EQ(got.action, c.action) << got.error;
    EXPECT_EQ(got.options.fullscreen, c.fullscreen);
    EXPECT_EQ(got.options.volume, c.volume);
    EXPECT_EQ(got.options.mute, c.mute);
    EXPECT_EQ(got.options.scaling, c.scaling);
  }
}

TEST(CommandLine, ABadOptionIsNamedInOneLine) {
  // The offending word must come back unchanged, so '%s%n' would expose an error text built by
  // using it as a format string. In a group of short options only the unknown letter is named: -fx
  // reports '-f'.
  struct {
    std::initializer_list<const char*> words;
    const char* error;
  } const cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=1"}, "unknown option '--bogus=1'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-fx"}, "unknown option '-f'"},
      {{"--volume"}, "option '--volume' needs a value"},
      {{"--help=yes"}, "option '--help' takes no value"},
      {{"--volume", "abc"}, "--volume wants a whole number from 0 to 100, not 'abc'"},
      {{"--volume=101"}, "--volume wants a whole number from 0 to 100, not '101'"},
      {{"--volume=-1"}, "--volume wants a whole number from 0 to 100, not '-1'"},
      {{"--volume="}, "--volume wants a whole number from 0 to 100, not ''"},
      {{"--volume", "%s%n"}, "--volume wants a whole number from 0 to 100, not '%s%n'"},
      {{"--scale"}, "option '--scale' needs a value"},
      {{"--scale", "2"}, "--scale wants 'integer' or 'fit', not '2'"},
      {{"--scale=Fit"}, "--scale wants 'integer' or 'fit', not 'Fit'"},
      {{"--scale", "%s"}, "--scale wants 'integer' or 'fit', not '%s'"},
      // Help asked for with a mistake: the mistake is told, not the help.
      {{"--help", "--bogus"}, "unknown option '--bogus'"},
  };
  for (const auto& c : cases) {
    const CommandLine got = parse(c.words);
    // Each row needs at least one word, because the first one labels a failure. The options of a
    // rejected line are not compared.
    EXPECT_EQ(got.action, Action::bad) << *c.words.begin();
    EXPECT_EQ(got.error, c.error);
  }
}

TEST(CommandLine, TheUsageNamesEveryOptionAndTheVersionComesFirst) {
  const std::string usage = usage_text();
  for (const char* option :
       {"--fullscreen", "--volume N", "--mute", "--scale MODE", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(version_text().rfind("Vellmora I 1.01.02\n", 0), 0u) << version_text();
}

}  // namespace
}  // namespace pc::sdl
