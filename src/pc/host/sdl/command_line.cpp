/*
 * Turns argv into a CommandLine and builds the usage and version texts; nothing is printed here.
 * parse_command_line walks the words with getopt_long and the option table, and the first one it
 * cannot accept ends the parse with an action of bad and a one-line error. getopt keeps its state
 * in globals (optind, optopt, optarg), so two parses must not run at once.
 */
#include "pc/host/sdl/command_line.h"

#include <SDL_version.h>
#include <getopt.h>

#include <cstring>
#include <string_view>

#include "pc/host/sound/volume.h"

namespace pc::sdl {

namespace {

#if defined(__clang__)
// Clang is tested first because it defines __GNUC__ too. The value must be a string literal:
// version_text joins it to its neighbours at compile time.
#define COMPILER "clang " __clang_version__
#elif defined(__GNUC__)
#define COMPILER "GCC " __VERSION__
#else
#define COMPILER "an unknown compiler"
#endif

// Numbered from 1 because getopt_long leaves optopt at 0 for an unknown long option, which must
// match no entry. The values must also stay clear of ':' and '?', its error returns.
enum Option { opt_fullscreen = 1, opt_volume, opt_mute, opt_scale, opt_help, opt_version };

// With a null flag, getopt_long returns the last field. The row of zeros ends the table, for
// getopt_long and for the loop in bad_option.
const option kLongOptions[] = {{"fullscreen", no_argument, nullptr, opt_fullscreen},
                               {"volume", required_argument, nullptr, opt_volume},
                               {"mute", no_argument, nullptr, opt_mute},
                               {"scale", required_argument, nullptr, opt_scale},
                               {"help", no_argument, nullptr, opt_help},
                               {"version", no_argument, nullptr, opt_version},
                               {nullptr, 0, nullptr, 0}};

// Starts from a fresh CommandLine, so options accepted before the error are dropped.
CommandLine bad(std::string error) {
  CommandLine result;
  result.action = CommandLine::Action::bad;
  result.error = std::move(error);
  return result;
}

// The option getopt_long could not take, as the user wrote it.
CommandLine bad_option(const char* word, int short_option, int returned) {
  const std::string_view w = word != nullptr ? word : "";
  if (w.starts_with("--")) {
    const std::string name(w.substr(0, w.find('=')));
    if (returned == ':') return bad("option '" + name + "' needs a value");
    for (const option* o = kLongOptions; o->name != nullptr; ++o) {
      // For a known option given an unwanted value, optopt holds its table value: `--mut=1` gives
      // 3, opt_mute, and the message names '--mute' in full.
      if (short_option == o->val)
        return bad("option '--" + std::string(o->name) + "' takes no value");
    }
    return bad("unknown option '" + std::string(w) + "'");
  }
  // Beyond ASCII, one byte may be a fragment of a character, so the whole word is quoted instead.
  if (short_option > 0 && short_option < 128) {
    return bad("unknown option '-" + std::string(1, char(short_option)) + "'");
  }
  return bad("unknown option '" + std::string(w) + "'");
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine result;
  // Every parse starts afresh (0 also resets the GNU scanner's own state), and getopt says
  // nothing itself: the caller prints our one line.
  optind = 0;
  opterr = 0;
  int id;
  // The leading colon makes a missing value come back as ':' rather than '?'. No short options are
  // listed.
  while ((id = getopt_long(argc, argv, ":", kLongOptions, nullptr)) != -1) {
    switch (id) {
      case opt_fullscreen:
        result.options.fullscreen = true;
        break;
      case opt_volume:
        result.options.volume = sound::parse_volume(optarg);
        // Tests for a missing result, not for zero: a volume of 0 is kept.
        if (!result.options.volume) {
          return bad("--volume wants a whole number from 0 to 100, not '" + std::string(optarg) +
                     "'");
        }
        break;
      case opt_mute:
        result.options.mute = true;
        break;
      case opt_scale: {
        const std::optional<Scaling> scaling = parse_scaling(optarg);
        if (!scaling)
          return bad("--scale wants 'integer' or 'fit', not '" + std::string(optarg) + "'");
        result.options.scaling = *scaling;
        break;
      }
      case opt_help:
        // The first of --help and --version wins, but parsing goes on, so a bad option after it is
        // still reported.
        if (result.action == CommandLine::Action::run) result.action = CommandLine::Action::help;
        break;
      case opt_version:
        if (result.action == CommandLine::Action::run) result.action = CommandLine::Action::version;
        break;
      default:
        return bad_option(optind > 0 && optind <= argc ? argv[optind - 1] : nullptr, optopt, id);
    }
  }
  return result;
}

std::string usage_text() {
  return "Usage: vellmora [OPTION]...\n"
         "Vellmora I, the crystal-ball mind-reading trick.\n"
         "\n"
         "  --fullscreen  start in fullscreen (Alt+Enter switches)\n"
         "  --volume N    the speaker's volume, 0 (silent) to 100; the default is\n"
         "                VELLMORA_VOLUME, else 25\n"
         "  --mute        start with the sound off (Ctrl+Alt+M switches)\n"
         "  --scale MODE  integer (the default): the largest whole scale that fits;\n"
         "                fit: the largest picture that fits, its pixels kept sharp\n"
         "                (Ctrl+Alt+F switches)\n"
         "  --help        show this help and exit\n"
         "  --version     show the version and exit\n"
         "\n"
         "Think of a two-digit number, subtract the sum of its digits, find the result's\n"
         "symbol in the chart, then click the crystal ball or press Enter. T tries again,\n"
         "X shows the About screen, which ends the program after nine seconds.\n"
         "In the window: Alt+Enter fullscreen, Ctrl+Alt+M sound off and on, Ctrl+Alt+F\n"
         "the scale, Print Screen or Ctrl+Alt+S a screenshot into the pictures folder.\n";
}

std::string version_text() {
  SDL_version linked{};
  // The SDL library loaded at run time, which can differ from the headers compiled against.
  SDL_GetVersion(&linked);
  // The compiler and build type, not a date or a commit: the same source builds the same binary.
  return "Vellmora I " VELLMORA_VERSION
         "\n"
         "build " VELLMORA_BUILD_TYPE " (" COMPILER "), SDL " +
         std::to_string(linked.major) + "." + std::to_string(linked.minor) + "." +
         std::to_string(linked.patch) + "\n";
}

}  // namespace pc::sdl
