#pragma once

#include <memory>
#include <optional>
#include <string>

#include "pc/host/sdl/clock.h"

namespace pc::sdl {

class Speaker;

// The host's side of the PC's speaker: the tones the machine gives their moments, played at
// those moments on the desktop's sound output (sdl::Speaker), brought up when first needed and
// woken at every key and click. The volume is the command line's, else VELLMORA_VOLUME's.
class SpeakerLink {
 public:
  SpeakerLink(const Clock& clock, std::optional<int> volume, bool muted);
  ~SpeakerLink();
  SpeakerLink(const SpeakerLink&) = delete;
  SpeakerLink& operator=(const SpeakerLink&) = delete;

  // The sound output is to open soon (a window has opened), once the window has shown its
  // first frame: then open_now.
  void open_soon() { due_ = true; }
  bool due() const { return due_; }
  void open_now();
  // Lets a tone still sounding fade out into the output, and closes it.
  void close();

  // The PC's moments, on the clock's time.
  void start_tone(int hz, double at_ms);
  void stop_tone(double at_ms);
  // A key or a click has come: a speaker resting after a silence gets up now.
  void wake();
  // Mutes or unmutes the output; true when it is muted now.
  bool toggle_mute();
  // Why there is no sound output, told once; empty when there is nothing to tell.
  std::string take_problem();

 private:
  Speaker* speaker();

  const Clock& clock_;
  const std::optional<int> volume_;
  bool muted_;
  bool due_ = false;
  std::unique_ptr<Speaker> speaker_;
};

}  // namespace pc::sdl
