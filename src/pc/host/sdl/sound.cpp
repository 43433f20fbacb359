// The desktop host's speaker: the sound output, opened once the window has shown its first
// frame (or at the first tone), and the tones the program plays on it.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "pc/host/sdl/sdl_host.h"
#include "pc/host/sdl/speaker.h"
#include "pc/host/sound/volume.h"

namespace pc {

// A frame drawn before the window is on the screen is lost; the one drawn for its first
// exposure is the first anyone sees. Once that is out, the sound output opens, in a poll's
// pause, where the time it takes is the user's to notice at most, never a delay's.
void SdlHost::open_speaker_when_shown() {
  if (speaker_due_ && shown_ && !frame_pending()) {
    speaker_due_ = false;
    speaker();
  }
}

sdl::Speaker* SdlHost::speaker() {
  if (!audio_tried_) {
    audio_tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      report("no sound: " + std::string(SDL_GetError()));
      return nullptr;
    }
    std::string warning;
    const int volume = options_.volume ? *options_.volume : sound::volume_from_environment(warning);
    std::fputs(warning.c_str(), stderr);
    speaker_ = std::make_unique<sdl::Speaker>(sound::volume_amplitude(volume));
    if (!speaker_->audible()) {
      report("no sound: " + std::string(SDL_GetError()));
      speaker_.reset();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
      speaker_->set_muted(muted_);
    }
  }
  return speaker_.get();
}

void SdlHost::start_tone(int hz) {
  if (sdl::Speaker* s = speaker()) s->start(hz);
}

void SdlHost::stop_tone() {
  if (speaker_) speaker_->stop();
}

}  // namespace pc
