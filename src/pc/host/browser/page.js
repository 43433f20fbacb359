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

    // Browsers start sound only after a key or a click: the speaker's context is made (or
    // resumed) at the first of them.
    unlockAudio: function () {
      const AudioContextClass = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextClass) return;
      if (VellmoraPage.audio) return;
      try {
        VellmoraPage.audio = new AudioContextClass();
      } catch (e) {
        return;
      }
      // It sleeps until the first tone; from then on the page may wake it whenever it likes.
      VellmoraPage.audio.suspend();
    },

    // A silent context still costs the machine a running audio stream: it sleeps a while
    // after the last tone.
    restLater: function () {
      clearTimeout(VellmoraPage.quietTimer);
      VellmoraPage.quietTimer = setTimeout(function () {
        VellmoraPage.quietTimer = 0;
        if (VellmoraPage.audio && !VellmoraPage.oscillator) VellmoraPage.audio.suspend();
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
    const audio = VellmoraPage.audio;
    if (VellmoraPage.oscillator) {
      VellmoraPage.oscillator.stop();
      VellmoraPage.oscillator.disconnect();
      VellmoraPage.oscillator = null;
    }
    if (!audio) return;  // no key or click yet: the browser would not play it
    if (hz <= 0) {
      VellmoraPage.restLater();
      return;
    }
    clearTimeout(VellmoraPage.quietTimer);
    VellmoraPage.quietTimer = 0;
    if (audio.state === 'suspended') audio.resume();
    const oscillator = audio.createOscillator();
    oscillator.type = 'square';
    oscillator.frequency.value = hz;
    const gain = audio.createGain();
    gain.gain.value = 0.06;  // the PC speaker was shrill: a moderate level
    oscillator.connect(gain);
    gain.connect(audio.destination);
    oscillator.start();
    VellmoraPage.oscillator = oscillator;
  },

  vellmora_page_fullscreen: function () {
    if (window.vellmoraPage) window.vellmoraPage.toggleFullscreen();
  },

  vellmora_page_ended__deps: ['$VellmoraPage'],
  vellmora_page_ended: function (status) {
    if (window.vellmoraPage) window.vellmoraPage.ended(status);
  },
});
