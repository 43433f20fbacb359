// Runs in the page before any of its own scripts (Playwright's init script), so it sees every
// tone and the first picture. Everything it learns goes into window.__vellmoraTest.
//
// Tones: each oscillator the page makes is one entry with its frequency (the last value given
// to frequency.value or frequency.setValueAtTime before start(), else what frequency.value says
// at start()) and the times of start() and stop() on the page's performance.now() clock. A start
// or stop scheduled ahead on the audio clock is moved by the same amount, so a page that
// schedules its tones is measured as fairly as one that calls stop() when the time has come.
//
// First frame: from the navigation's start (performance.now() is 0 there) to the first poll
// that finds the page running with a canvas that is not one flat colour.
export function pageSpy() {
  const spy = { tones: [], firstFrameMs: null, audioContexts: 0, notes: [] };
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

  const nonBlank = (canvas) => {
    // Only once the page runs: by then it has made its own context, which this one then is.
    let g = null;
    try {
      g = canvas.getContext('2d');
    } catch {
      g = null;
    }
    if (!g) return false;
    const px = new Uint32Array(g.getImageData(0, 0, canvas.width, canvas.height).data.buffer);
    for (let i = 1; i < px.length; i++) if (px[i] !== px[0]) return true;
    return false;
  };
  const poll = () => {
    if (spy.firstFrameMs !== null) return;
    const canvas = document.getElementById('screen');
    if (document.body && document.body.dataset.state === 'running' && canvas && nonBlank(canvas)) {
      spy.firstFrameMs = performance.now();
      return;
    }
    setTimeout(poll, 10);
  };
  poll();
}
