// The page's side of the browser host (see page.h): canvas, cursor, waits, speaker, end.
mergeInto(LibraryManager.library, {
  $VellmoraPage: {
    canvas: null,
    context: null,
    image: null,
    words: null,
    wakeUp: null,  // ends the wait in progress
    audio: null,
    oscillator: null,
    quietTimer: 0,
    // The speaker's tone changes are played on the audio clock at a fixed lag behind the page's
    // clock: the time the sound output took to start, and 50 ms for the audio clock's own
    // unevenness in its first moments. Every tone then keeps its length exactly, however long
    // the output took to wake. `clock` is null while the output sleeps.
    clock: null,  // {page: ms on performance.now(), audio: s on the audio clock}
    waiting: [],  // changes made while the output was waking: [{hz, at}]

    // Browsers start sound only after a key or a click: the speaker's context is made at the
    // first of them. Every key or click wakes a resting output too, since a tone is likely to
    // follow (the ball's beeps follow a click or Enter), and waking it takes the browser a
    // moment that a tone's timing should not have to share. Suspends and resumes happen one
    // after the other, in `settled`.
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
        VellmoraPage.settled = Promise.resolve();
      }
      if (!VellmoraPage.clock && !VellmoraPage.waiting.length) VellmoraPage.change(null);
      if (!VellmoraPage.oscillator) VellmoraPage.restLater();
    },

    // The speaker set to `hz` now; null only wakes the output.
    change: function (hz) {
      const at = performance.now();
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
      const gain = audio.createGain();
      gain.gain.value = 0.06;  // the PC speaker was shrill: a moderate level
      oscillator.connect(gain);
      gain.connect(audio.destination);
      oscillator.onended = function () { gain.disconnect(); };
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
  },
  $VellmoraPage__postset:
      "['keydown', 'mousedown', 'pointerdown', 'touchstart'].forEach(function (type) {" +
      "  window.addEventListener(type, VellmoraPage.unlockAudio, true);" +
      "});",

  vellmora_page_open__deps: ['$VellmoraPage'],
  vellmora_page_open: function (width, height) {
    const canvas = document.getElementById('screen');
    canvas.width = width;
    canvas.height = height;
    VellmoraPage.canvas = canvas;
    VellmoraPage.context = canvas.getContext('2d', {alpha: false});
    VellmoraPage.image = VellmoraPage.context.createImageData(width, height);
    VellmoraPage.words = new Uint32Array(VellmoraPage.image.data.buffer);
    if (window.vellmoraPage) window.vellmoraPage.opened(width, height);
  },

  vellmora_page_present__deps: ['$VellmoraPage'],
  vellmora_page_present: function (pixels, width, height, palette) {
    const words = VellmoraPage.words;
    if (!words || words.length !== width * height) return;
    const colours = HEAPU32.subarray(palette >> 2, (palette >> 2) + 16);
    const indices = HEAPU8.subarray(pixels, pixels + width * height);
    for (let i = 0; i < words.length; i++) words[i] = colours[indices[i] & 15];
    VellmoraPage.context.putImageData(VellmoraPage.image, 0, 0);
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

  vellmora_page_tone__deps: ['$VellmoraPage'],
  vellmora_page_tone: function (hz) {
    if (!VellmoraPage.audio) return;  // no key or click yet: the browser would not play it
    clearTimeout(VellmoraPage.quietTimer);
    VellmoraPage.quietTimer = 0;
    const sounding = VellmoraPage.oscillator || VellmoraPage.waiting.some(function (c) {
      return c.hz !== null && c.hz > 0;
    });
    if (hz > 0 || sounding) VellmoraPage.change(hz > 0 ? hz : 0);
    if (hz <= 0) VellmoraPage.restLater();
  },

  vellmora_page_fullscreen: function () {
    if (window.vellmoraPage) window.vellmoraPage.toggleFullscreen();
  },

  vellmora_page_ended__deps: ['$VellmoraPage'],
  vellmora_page_ended: function (status) {
    if (window.vellmoraPage) window.vellmoraPage.ended(status);
  },
});
