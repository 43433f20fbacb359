// The desktop host's speaker: the sound output, opened once the window has shown its first
// frame (or at the first tone) and woken at every key and click, and the tones the program
// plays on it. When there is no sound output, a poll says why, once.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "pc/host/sdl/sdl_host.h"
#include "pc/host/sdl/speaker.h"
#include "pc/host/sound/volume.h"

namespace pc {

// A frame drawn before the window is on the screen is lost; the one drawn for its first
// exposure is the first anyone sees. Once that is out, the sound output opens, on the
// speaker's own thread, which then keeps it for the rest of the run.
void SdlHost::open_speaker_when_shown() {
  if (speaker_due_ && shown_ && !frame_pending()) {
    speaker_due_ = false;
    speaker();
  }
}

sdl::Speaker* SdlHost::speaker() {
  if (!speaker_) {
    std::string warning;
    const int volume = options_.volume ? *options_.volume : sound::volume_from_environment(warning);
    std::fputs(warning.c_str(), stderr);
    speaker_ = std::make_unique<sdl::Speaker>(sound::volume_amplitude(volume));
    speaker_->set_muted(muted_);
  }
  return speaker_.get();
}

// A key or a click has come (the PC tells): a speaker resting after a silence gets up now, for
// the tone likely to follow.
void SdlHost::wake_speaker() {
  if (speaker_) speaker_->wake();
}

// The speaker's own thread cannot write to the console; it leaves its news for a poll.
void SdlHost::tell_speaker_problem() {
  if (!speaker_) return;
  const std::string problem = speaker_->take_problem();
  if (!problem.empty()) report("no sound: " + problem);
}

// The PC's moments, on the clock now_ms() counts.
std::chrono::steady_clock::time_point SdlHost::time_point(double ms) const {
  return epoch_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double, std::milli>(ms));
}

void SdlHost::start_tone(int hz, double at_ms) {
  if (sdl::Speaker* s = speaker()) s->start(hz, time_point(at_ms));
}

void SdlHost::stop_tone(double at_ms) {
  if (speaker_) speaker_->stop(time_point(at_ms));
}

}  // namespace pc
