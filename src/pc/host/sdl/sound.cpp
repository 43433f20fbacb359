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

namespace {

// How late a sleep may end and a tone change after it still be placed where the sleep was to
// end: less than the sound output's two buffers behind the program.
constexpr double kLateWakeMs = 15.0;

}  // namespace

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

// A tone follows a key or a click: a speaker resting after a silence gets up for it now, while
// the program is still on its way to the tone.
void SdlHost::wake_speaker() {
  if (speaker_) speaker_->wake();
}

// The speaker's own thread cannot write to the console; it leaves its news for a poll.
void SdlHost::tell_speaker_problem() {
  if (!speaker_) return;
  const std::string problem = speaker_->take_problem();
  if (!problem.empty()) report("no sound: " + problem);
}

// Time passes for the speaker as on the PC the program was written for: in its waits and
// polls, not in its drawing. Changes with neither between them sound at the same moment, so
// that a stop, some drawing and a start are a change of pitch, with no silence between. And a
// wait lasts what it said: a change after a sleep that ended late (the process not run at
// once) is placed at the sleep's end, which the sound output, two buffers behind, still has
// ahead of it.
std::chrono::steady_clock::time_point SdlHost::tone_time() {
  if (waited_since_tone_) {
    const double now = now_ms();
    const double at = now - slept_to_ms_ <= kLateWakeMs ? slept_to_ms_ : now;
    tone_ms_ = std::max(tone_ms_, at);
    waited_since_tone_ = false;
  }
  return epoch_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double, std::milli>(tone_ms_));
}

void SdlHost::start_tone(int hz) {
  if (sdl::Speaker* s = speaker()) s->start(hz, tone_time());
}

void SdlHost::stop_tone() {
  if (speaker_) speaker_->stop(tone_time());
}

}  // namespace pc
