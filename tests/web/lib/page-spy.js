// Runs in the page before any of its own scripts (Playwright's init script), so it sees every
// tone and the first picture. Everything it learns goes into window.__vellmoraTest.
//
// Tones: each oscillator the page makes is one entry with its frequency (the last value given
// to frequency.value or frequency.setValueAtTime before start(), else what frequency.value says
// at start()) and the times of start() and stop() on the page's performance.now() clock. A start
// or stop scheduled ahead on the audio clock is moved by the same amount, so a page that
// schedules its tones is measured as fairly as one that calls stop() when the time has come.
//
// What is heard: everything the page sends to a context's output passes a tap first, and
// loudest(ms) is the highest RMS level of what went through in the next `ms`.
//
// First frame: from the navigation's start (performance.now() is 0 there) to the first
// picture the page puts on a canvas (firstPutMs), and to the rendering that shows it, the next
// animation frame (firstFrameMs).
export function pageSpy() {
  const spy = { tones: [], firstPutMs: null, firstFrameMs: null, audioContexts: 0, notes: [] };
  window.__vellmoraTest = spy;

  const AudioParamProto = window.AudioParam && window.AudioParam.prototype;
  const frequencyOf = new WeakMap();  // frequency AudioParam -> its tone entry

  if (AudioParamProto) {
    const valueProp = Object.getOwnPropertyDescriptor(AudioParamProto, 'value');
    if (valueProp && valueProp.set) {
      Object.defineProperty(AudioParamProto, 'value', {
        configurable: true,
        enumerable: valueProp.enumerable,
        get: valueProp.get,
        set(v) {
          const tone = frequencyOf.get(this);
          if (tone) tone.setTo.push({ hz: Number(v), t: performance.now(), how: 'value' });
          return valueProp.set.call(this, v);
        },
      });
    }
    const setValueAtTime = AudioParamProto.setValueAtTime;
    AudioParamProto.setValueAtTime = function (v, when) {
      const tone = frequencyOf.get(this);
      if (tone) tone.setTo.push({ hz: Number(v), t: performance.now(), how: 'setValueAtTime' });
      return setValueAtTime.call(this, v, when);
    };
  }

  // The page's time, in ms, at which audio-clock time `when` falls (now, if it is not ahead).
  const pageTimeOf = (ctx, when) => {
    const now = performance.now();
    if (typeof when !== 'number' || !(when > ctx.currentTime)) return now;
    return now + (when - ctx.currentTime) * 1000;
  };

  const contexts = new WeakSet();
  const wrap = (AC) => {
    if (!AC || AC.prototype.__vellmoraSpied) return;
    AC.prototype.__vellmoraSpied = true;
    const create = AC.prototype.createOscillator;
    AC.prototype.createOscillator = function (...args) {
      const osc = create.apply(this, args);
      const ctx = this;
      // Counts the contexts that make tones, so that a page making one per tone shows up.
      if (!contexts.has(ctx)) {
        contexts.add(ctx);
        spy.audioContexts++;
      }
      const tone = { hz: null, setTo: [], created: performance.now(), start: null, stop: null, state: ctx.state, audioStart: null, audioStop: null };
      spy.tones.push(tone);
      frequencyOf.set(osc.frequency, tone);
      const start = osc.start;
      osc.start = function (when, ...rest) {
        const set = tone.setTo.length ? tone.setTo[tone.setTo.length - 1].hz : null;
        tone.hz = set !== null ? set : osc.frequency.value;
        tone.start = pageTimeOf(ctx, when);
        tone.state = ctx.state;
        tone.audioStart = Math.max(ctx.currentTime, typeof when === 'number' ? when : 0);
        return start.call(this, when, ...rest);
      };
      const stop = osc.stop;
      osc.stop = function (when, ...rest) {
        if (tone.stop === null) {
          tone.stop = pageTimeOf(ctx, when);
          tone.audioStop = Math.max(ctx.currentTime, typeof when === 'number' ? when : 0);
        }
        return stop.call(this, when, ...rest);
      };
      return osc;
    };
  };
  wrap(window.AudioContext);
  wrap(window.webkitAudioContext);

  // Every context's output behind a tap that measures it.
  const Base = window.BaseAudioContext || window.AudioContext;
  const destination = Base && Object.getOwnPropertyDescriptor(Base.prototype, 'destination');
  const taps = new WeakMap();
  const analysers = [];
  if (destination && destination.get) {
    Object.defineProperty(Base.prototype, 'destination', {
      configurable: true,
      get() {
        let tap = taps.get(this);
        if (!tap) {
          tap = this.createGain();
          tap.connect(destination.get.call(this));
          const analyser = this.createAnalyser();
          analyser.fftSize = 2048;
          tap.connect(analyser);
          analysers.push(analyser);
          taps.set(this, tap);
        }
        return tap;
      },
    });
  }
  spy.loudest = (ms) => new Promise((resolve) => {
    const buffer = new Float32Array(2048);
    let most = 0;
    const end = performance.now() + ms;
    const look = () => {
      for (const a of analysers) {
        a.getFloatTimeDomainData(buffer);
        let sum = 0;
        for (const v of buffer) sum += v * v;
        most = Math.max(most, Math.sqrt(sum / buffer.length));
      }
      if (performance.now() < end) setTimeout(look, 20);
      else resolve(most);
    };
    look();
  });

  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (spy.firstPutMs === null) {
      spy.firstPutMs = performance.now();
      requestAnimationFrame(() => {
        spy.firstFrameMs = performance.now();
      });
    }
    return put.apply(this, args);
  };
}
