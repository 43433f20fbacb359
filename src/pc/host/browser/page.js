// The page's side of the browser host (see page.h): canvas, pointer, cursor, waits, speaker, end.
// The page around it (web/shell.html) is window.vellmoraPage: the layout, the controls, the
// sound settings and the messages.
mergeInto(LibraryManager.library, {
  $VellmoraPage: {
    canvas: null,
    context: null,
    image: null,   // an ImageData over the host's RGBA pixels in the program's memory
    shown: false,  // the first frame is on the canvas
    wakeUp: null,  // ends the wait in progress
    audio: null,
    level: null,   // the volume control's gain, between every tone and the output
    oscillator: null,
    quietTimer: 0,
    // The speaker's tone changes are played on the audio clock at a fixed lag behind the page's
    // clock: the time the sound output took to start, and 50 ms for the audio clock's own
    // unevenness in its first moments. Every tone then keeps its length exactly, however long
    // the output took to wake. `clock` is null while the output sleeps.
    clock: null,  // {page: ms on performance.now(), audio: s on the audio clock}
    waiting: [],  // changes made while the output was waking: [{hz, at}]

    // Browsers start sound only after a key, a click or a tap: the speaker's context is made at
    // the first of them. Suspends and resumes happen one after the other, in `settled`. A
    // finger's touch counts as the user's only once it lifts: a resume asked for at its start
    // waits until then, and that lift lets it go ahead.
    settled: null,
    unlockAudio: function () {
      const AudioContextClass = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextClass) return;
      if (!VellmoraPage.audio) {
        try {
          VellmoraPage.audio = new AudioContextClass();
        } catch (e) {
          return;
        }
        VellmoraPage.level = VellmoraPage.audio.createGain();
        VellmoraPage.level.connect(VellmoraPage.audio.destination);
        VellmoraPage.setLevel();
        VellmoraPage.settled = Promise.resolve();
      }
      if (VellmoraPage.waiting.length && VellmoraPage.audio.state === 'suspended') {
        VellmoraPage.audio.resume().catch(function () {});
      }
    },

    // The page's sound settings as a gain: off, or the volume as the desktop's sounds.
    setLevel: function () {
      if (!VellmoraPage.level) return;
      const sound = window.vellmoraPage ? window.vellmoraPage.sound : null;
      VellmoraPage.level.gain.value =
          !sound || sound.muted ? 0 : _vellmora_volume_amplitude(sound.volume);
    },

    // The speaker set to `hz` at page time `at`; null only wakes the output.
    change: function (hz, at) {
      if (VellmoraPage.clock) {
        if (hz !== null) VellmoraPage.play(hz, at);
        return;
      }
      VellmoraPage.waiting.push({hz: hz, at: at});
      if (VellmoraPage.waiting.length > 1) return;  // already waking
      const audio = VellmoraPage.audio;
      VellmoraPage.settled = VellmoraPage.settled.then(function () {
        return audio.resume();
      }).then(function () {
        const waiting = VellmoraPage.waiting;
        VellmoraPage.waiting = [];
        VellmoraPage.clock = {page: waiting[0].at, audio: audio.currentTime + 0.05};
        waiting.forEach(function (c) {
          if (c.hz !== null) VellmoraPage.play(c.hz, c.at);
        });
      });
    },

    // The change made at page time `at`, at its place on the audio clock.
    play: function (hz, at) {
      const audio = VellmoraPage.audio;
      const clock = VellmoraPage.clock;
      const when = Math.max(audio.currentTime, clock.audio + (at - clock.page) / 1000);
      if (VellmoraPage.oscillator) {
        VellmoraPage.oscillator.stop(when);
        VellmoraPage.oscillator = null;
      }
      if (hz <= 0) return;
      const oscillator = audio.createOscillator();
      oscillator.type = 'square';
      oscillator.frequency.value = hz;
      oscillator.connect(VellmoraPage.level);
      oscillator.start(when);
      VellmoraPage.oscillator = oscillator;
    },

    // A silent output still costs the machine a running audio stream: it sleeps a while after
    // the last tone.
    restLater: function () {
      clearTimeout(VellmoraPage.quietTimer);
      VellmoraPage.quietTimer = setTimeout(function () {
        VellmoraPage.quietTimer = 0;
        if (VellmoraPage.oscillator || VellmoraPage.waiting.length || !VellmoraPage.clock) return;
        VellmoraPage.clock = null;
        const audio = VellmoraPage.audio;
        VellmoraPage.settled = VellmoraPage.settled.then(function () {
          return audio.suspend();
        });
      }, 2000);
    },

    // The pointer's events on the canvas, as the screen pixel under it and the buttons held: a
    // mouse's buttons, or a finger or pen touching as the left button. The canvas keeps the
    // pointer while a button is down, so a release anywhere is seen.
    listen: function (canvas, host) {
      let x = 0, y = 0;
      const report = function (e) {
        if (!e.isPrimary) return;  // a second finger is not a second mouse
        if (e.type !== 'pointercancel') {
          const r = canvas.getBoundingClientRect();
          if (!(r.width > 0 && r.height > 0)) return;
          x = Math.floor((e.clientX - r.left) * canvas.width / r.width);
          y = Math.floor((e.clientY - r.top) * canvas.height / r.height);
        }
        if (e.type === 'pointerdown') {
          canvas.focus({preventScroll: true});
          try {
            canvas.setPointerCapture(e.pointerId);
          } catch (err) {
            // the pointer is gone already
          }
        }
        _vellmora_browser_pointer(host, x, y, e.type === 'pointercancel' ? 0 : e.buttons & 7);
      };
      ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'].forEach(function (type) {
        canvas.addEventListener(type, report);
      });
    },
  },
  $VellmoraPage__postset:
      "['keydown', 'mousedown', 'pointerdown', 'pointerup', 'touchstart', 'touchend']" +
      ".forEach(function (type) {" +
      "  window.addEventListener(type, VellmoraPage.unlockAudio, true);" +
      "});",

  vellmora_page_open__deps: ['$VellmoraPage'],
  vellmora_page_open: function (width, height, host) {
    const canvas = document.getElementById('screen');
    canvas.width = width;
    canvas.height = height;
    VellmoraPage.canvas = canvas;
    VellmoraPage.context = canvas.getContext('2d', {alpha: false});
    VellmoraPage.listen(canvas, host);
    if (window.vellmoraPage) window.vellmoraPage.soundChanged = VellmoraPage.setLevel;
  },

  vellmora_page_present__deps: ['$VellmoraPage'],
  vellmora_page_present: function (rgba, width, height) {
    let image = VellmoraPage.image;
    if (!image || image.width !== width || image.height !== height ||
        image.data.byteOffset !== rgba) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                            width, height);
      VellmoraPage.image = image;
    }
    VellmoraPage.context.putImageData(image, 0, 0);
    if (!VellmoraPage.shown) {
      VellmoraPage.shown = true;
      if (window.vellmoraPage) window.vellmoraPage.opened(width, height);
    }
  },

  vellmora_page_cursor__deps: ['$VellmoraPage'],
  vellmora_page_cursor: function (visible) {
    const canvas = VellmoraPage.canvas || document.getElementById('screen');
    canvas.style.cursor = visible ? 'default' : 'none';
  },

  vellmora_page_wait__deps: ['$VellmoraPage'],
  vellmora_page_wait: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      let timer = 0;
      const end = function () {
        if (VellmoraPage.wakeUp !== end) return;
        VellmoraPage.wakeUp = null;
        clearTimeout(timer);
        wakeUp();
      };
      VellmoraPage.wakeUp = end;
      timer = setTimeout(end, ms);
    });
  },

  vellmora_page_wake__deps: ['$VellmoraPage'],
  vellmora_page_wake: function () {
    // Called from the program's own event handler: the wait ends once that handler has
    // returned, not inside it.
    const end = VellmoraPage.wakeUp;
    if (end) queueMicrotask(end);
  },

  // A key or a click the program got (the PC tells): a resting output wakes, since a tone is
  // likely to follow (the ball's beeps follow a click or Enter), and waking it takes the
  // browser a moment that a tone's timing should not have to share.
  vellmora_page_wake_speaker__deps: ['$VellmoraPage'],
  vellmora_page_wake_speaker: function () {
    if (!VellmoraPage.audio) return;
    if (!VellmoraPage.clock && !VellmoraPage.waiting.length) {
      VellmoraPage.change(null, performance.now());
    }
    if (!VellmoraPage.oscillator) VellmoraPage.restLater();
  },

  // The change at page time `at`, the moment the PC gave it (on performance.now()'s clock).
  vellmora_page_tone__deps: ['$VellmoraPage'],
  vellmora_page_tone: function (hz, at) {
    if (!VellmoraPage.audio) return;  // no key or click yet: the browser would not play it
    clearTimeout(VellmoraPage.quietTimer);
    VellmoraPage.quietTimer = 0;
    const sounding = VellmoraPage.oscillator || VellmoraPage.waiting.some(function (c) {
      return c.hz !== null && c.hz > 0;
    });
    if (hz > 0 || sounding) VellmoraPage.change(hz > 0 ? hz : 0, at);
    if (hz <= 0) VellmoraPage.restLater();
  },

  vellmora_page_fullscreen: function () {
    if (window.vellmoraPage) window.vellmoraPage.toggleFullscreen();
  },

  vellmora_page_toggle_sound: function () {
    if (window.vellmoraPage) window.vellmoraPage.toggleSound();
  },

  vellmora_page_ended__deps: ['$VellmoraPage'],
  vellmora_page_ended: function (status) {
    if (window.vellmoraPage) window.vellmoraPage.ended(status);
  },
});
