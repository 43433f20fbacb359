// The desktop host's speaker: the sound output, opened once the window has shown its first
// frame (or at the first tone) and woken at every key and click, and the tones the program
// plays on it.
#include "pc/host/sdl/speaker_link.h"

#include <cstdio>

#include "pc/host/sdl/speaker.h"
#include "pc/host/sound/volume.h"

namespace pc::sdl {

SpeakerLink::SpeakerLink(const Clock& clock, std::optional<int> volume, bool muted)
    : clock_(clock), volume_(volume), muted_(muted) {}

SpeakerLink::~SpeakerLink() = default;

// The output opens on the speaker's own thread, which then keeps it for the rest of the run.
void SpeakerLink::open_now() {
  due_ = false;
  speaker();
}

void SpeakerLink::close() {
  speaker_.reset();
}

Speaker* SpeakerLink::speaker() {
  if (!speaker_) {
    std::string warning;
    const int volume = volume_ ? *volume_ : sound::volume_from_environment(warning);
    std::fputs(warning.c_str(), stderr);
    speaker_ = std::make_unique<Speaker>(sound::volume_amplitude(volume));
    speaker_->set_muted(muted_);
  }
  return speaker_.get();
}

void SpeakerLink::wake() {
  if (speaker_) speaker_->wake();
}

// Only the sound goes: the program's tones and waits run on unchanged, and unmuted a tone
// still sounding is heard again at once.
bool SpeakerLink::toggle_mute() {
  muted_ = !muted_;
  if (speaker_) speaker_->set_muted(muted_);
  return muted_;
}

// The speaker's own thread cannot write to the console; it leaves its news for a poll.
std::string SpeakerLink::take_problem() {
  return speaker_ ? speaker_->take_problem() : std::string();
}

void SpeakerLink::start_tone(int hz, double at_ms) {
  if (Speaker* s = speaker()) s->start(hz, clock_.time_point(at_ms));
}

void SpeakerLink::stop_tone(double at_ms) {
  if (speaker_) speaker_->stop(clock_.time_point(at_ms));
}

}  // namespace pc::sdl
