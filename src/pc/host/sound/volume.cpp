/*
 * Reads the volume setting from the environment as a whole number, falling back to the default,
 * and turns a volume into the wave's peak level.
 */
#include "pc/host/sound/volume.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace pc::sound {

namespace {

// A band-limited square wave overshoots its level by up to about 18% next to its edges.
constexpr float kLoudest = 0.8f;

}  // namespace

std::optional<int> parse_volume(std::string_view text) {
  int volume = -1;
  const char* end = text.data() + text.size();
  // The parse takes no leading blank or plus sign and stops at the first foreign character, so "
  // 25", "+25" and "25%" are all refused.
  const auto [stop, error] = std::from_chars(text.data(), end, volume);
  if (error != std::errc() || stop != end || volume < 0 || volume > 100) return std::nullopt;
  return volume;
}

int volume_from_environment(std::string& warning) {
  const char* text = std::getenv("VELLMORA_VOLUME");
  if (text == nullptr || *text == '\0') return kDefaultVolume;
  if (const std::optional<int> volume = parse_volume(text)) return *volume;
  warning = "vellmora: VELLMORA_VOLUME=\"" + std::string(text) +
            "\" is not a volume from 0 to 100; using " + std::to_string(kDefaultVolume) + "\n";
  return kDefaultVolume;
}

float volume_amplitude(int volume) {
  const float v = float(std::clamp(volume, 0, 100)) / 100.0f;
  // 50 gives 0.8 * 0.25 = 0.2; 100 gives 0.8, which an 18% overshoot lifts to about 0.94, still
  // under 1.
  return kLoudest * v * v;
}

}  // namespace pc::sound
