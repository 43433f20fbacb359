#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pc::sound {

// The speaker's volume, 0..100, as the user sets it in VELLMORA_VOLUME. The PC speaker was loud
// and shrill; 25 is plenty next to whatever else the desktop plays.
inline constexpr int kDefaultVolume = 25;

// The volume written as a whole number 0..100; nothing for any other text.
std::optional<int> parse_volume(std::string_view text);

// VELLMORA_VOLUME's volume; the default when it is unset or empty, and, with one line for the
// user in `warning`, when it is no volume.
int volume_from_environment(std::string& warning);

// The square wave's amplitude at a volume: by its square, so that the steps sound about even
// (half the volume, a quarter of the amplitude, sounds about half as loud); 100 is a
// full-scale wave with room for the ripple of its harmonics.
float volume_amplitude(int volume);

}  // namespace pc::sound
