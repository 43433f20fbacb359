// The whole session of the desktop tests, played in the page as a player would: the try
// screen, clicks beside and on the ball, the reveal with its two tones, another try by keyboard,
// the About screen's countdown, the end, "Start again", and fullscreen.
import { rendererCpu } from '../lib/cpu.mjs';
import { check, record, step, figure, Stop } from '../lib/report.mjs';
import { sleep, until, state, tones, canvasBox, clickScreen, pointerAside, running, picture } from '../lib/page.mjs';
import * as S from '../lib/screen.mjs';

// Each reveal sounds these two, in this order (the page sleeps with timers, hence the slack).
const REVEAL_TONES = [
  { hz: 345, ms: 30, slack: 15 },
  { hz: 3500, ms: 900, slack: 40 },
];
// The first tone a page plays after a click comes with a stall of Chromium's own, 15-35 ms of
// the page's event loop (a bare page with an oscillator and a 30 ms timer shows it too): that
// one tone may run long by this much more.
const FIRST_TONE_EXTRA = 45;
// Long enough without a tone for the page to have put its sound output to sleep.
const QUIET_MS = 2500;
const ABOUT_SECONDS = [8.8, 10.5];  // from X to the end: the countdown from 9

// Each tone's length by the page's clock (start() to stop()) and by the audio clock (what was
// really played; the two differ when a tone is started on a context that is not running yet).
const CLOCKS = [
  ['', (t) => (t.start !== null && t.stop !== null ? t.stop - t.start : NaN)],
  [' on the audio clock', (t) => (t.audioStart !== null && t.audioStop !== null ? (t.audioStop - t.audioStart) * 1000 : NaN)],
];

export function checkTones(heard, when, firstOfPage) {
  const show = heard.map((t) => `${t.hz} Hz for ${CLOCKS[0][1](t).toFixed(1)} ms`).join(', ') || 'none';
  check(`${when}: two tones`, heard.length === REVEAL_TONES.length, show);
  REVEAL_TONES.forEach((want, i) => {
    const t = heard[i];
    const extra = firstOfPage && i === 0 ? FIRST_TONE_EXTRA : 0;
    const range = extra ? `-${want.slack}/+${want.slack + extra}, the page's first` : `+-${want.slack}`;
    for (const [clock, length] of CLOCKS) {
      const ms = t ? length(t) : NaN;
      // The page's first tone starts as its sound output wakes, and the audio clock jumps ahead
      // in its first moments: its page-clock length, worked out from the audio clock, can then
      // come out short by that jump. What was played is judged on the audio clock itself.
      if (extra && clock === '') {
        console.log(`         (${ms.toFixed(1)} ms by the page's clock, not judged)`);
        continue;
      }
      check(`${when}: tone ${i + 1} is ${want.hz} Hz for ${want.ms} ms (${range})${clock}`,
        t && Math.abs(t.hz - want.hz) < 0.5 && ms >= want.ms - want.slack && ms <= want.ms + want.slack + extra,
        t ? `${t.hz} Hz for ${ms.toFixed(1)} ms; the context was ${t.state} at start()` : 'no tone');
      if (extra && t) console.log(`         (${ms.toFixed(1)} ms${clock})`);
    }
  });
  if (heard.length >= 2 && heard[0].stop !== null && heard[1].start !== null)
    console.log(`         (between the tones ${(heard[1].start - heard[0].stop).toFixed(1)} ms; the context at their start: ${heard.map((t) => t.state).join(', ')})`);
}

// Sets off a reveal with `trigger` and follows it to the choice bar; returns the final picture.
export async function reveal(page, when, trigger, symbol, { firstOfPage = false, aside = true } = {}) {
  const before = (await tones(page)).length;
  await trigger();
  // The ball is wiped white between the tones, before the symbol appears.
  try {
    await page.waitForFunction((n) => {
      const t = window.__vellmoraTest.tones.slice(n);
      return t.length >= 2 && t[1].start !== null && t[1].stop === null;
    }, before, { timeout: 3000, polling: 10 });
  } catch {
    throw new Stop(`${when}: no second tone within 3 s (tones: ${JSON.stringify((await tones(page)).slice(before))})`);
  }
  if (aside) await pointerAside(page);
  await sleep(250);
  record(S.emptyBallFacts(await S.snapshot(page)), `${when}, during the long tone: `);
  const shot = await picture(page, `${when}: the reveal`, (s) => S.revealFacts(s, symbol), 4000, `${when}: `, [S.CHOICE_BAR]);
  // The bar comes after the last tone; one more moment for a stray third one.
  await sleep(150);
  checkTones((await tones(page)).slice(before), when, firstOfPage);
  return shot;
}

// ---- the session ----

export async function session(page, server, { cpuSeconds, viewport: VIEWPORT }) {
  step('1. The page starts: the try screen');
  const response = await page.goto(server.url, { waitUntil: 'load', timeout: 30000 });
  check('the page is served', response && response.ok(), response ? `HTTP ${response.status()}` : 'no response');
  await running(page, 'data-state "running"');
  check('data-state is "running"', true);
  const box = await canvasBox(page);
  check('canvas#screen has a 640x480 backing store', box.backing[0] === S.WIDTH && box.backing[1] === S.HEIGHT, JSON.stringify(box.backing));
  const scale = box.width / S.WIDTH;
  check('the canvas is shown at a whole scale', Number.isInteger(scale) && scale >= 1 && box.height === scale * S.HEIGHT, `${box.width} x ${box.height} CSS px`);
  check(`the largest whole scale that fits ${VIEWPORT.width}x${VIEWPORT.height} (2)`, scale === 2, `scale ${scale}`);
  check('all of the canvas is in the window', box.left >= 0 && box.top >= 0 && box.left + box.width <= VIEWPORT.width && box.top + box.height <= VIEWPORT.height, JSON.stringify(box));
  check('#again is hidden while the program runs', !(await page.isVisible('#again')));
  check('#fullscreen is offered', await page.isVisible('#fullscreen'));
  const first = await picture(page, 'the try screen', S.tryScreenFacts, 15000, '', S.TRY_READY);
  const firstFrame = await page.evaluate(() => window.__vellmoraTest.firstFrameMs);
  figure('first_frame_ms', firstFrame === null ? 'none' : Math.round(firstFrame));
  const symbol18 = S.chartSymbol(first, 18);
  console.log(`         the chart's symbol of 18: ${symbol18}`);

  step(`2. The ball waits: CPU over ${cpuSeconds} s`);
  // Chromium runs as a child of this process; its renderers are below it.
  const cpu = await rendererCpu(process.pid, cpuSeconds);
  console.log(`         renderer processes: ${cpu.each.map((e) => `${e.pid} ${e.percent.toFixed(1)}%`).join(', ') || 'none found'}`);
  figure('cpu_ball_wait_percent', cpu.each.length ? cpu.total.toFixed(1) : 'unknown');
  const still = await S.snapshot(page);
  check('the try screen stayed as it was', Buffer.compare(still.pixels, first.pixels) === 0);

  step('3. Clicks just outside the ball do nothing; a click on it starts the reveal');
  // Radius 116 from the hit test's centre (123,166): strictly inside 115 selects.
  const outside = [[239, 166], [7, 166], [123, 50], [123, 282], [205, 248], [41, 84]];
  for (const [x, y] of outside) await clickScreen(page, x, y);
  await sleep(600);
  const afterOutside = await S.snapshot(page);
  const heardOutside = await tones(page);
  check(`${outside.length} clicks at radius 116: no tone`, heardOutside.length === 0, JSON.stringify(heardOutside));
  check(`${outside.length} clicks at radius 116: the try screen unchanged`, Buffer.compare(afterOutside.pixels, first.pixels) === 0);

  step('4. The reveal after a click on the ball');
  await reveal(page, 'click on the ball', () => clickScreen(page, 123, 166), symbol18, { firstOfPage: true });

  step('5. T: another try; Enter: its reveal; X: the About screen and the end');
  await page.keyboard.press('t');
  const second = await picture(page, 'the second try screen', (s) => [
    ...S.tryScreenFacts(s),
    { name: 'a new chart', ok: S.chartSymbols(s) !== S.chartSymbols(first), detail: 'the same symbols as the first' },
  ], 5000, 'after T: ', S.TRY_READY);
  // A pause, as a player takes to work out a number: the page's sound has gone quiet.
  await sleep(QUIET_MS);
  await reveal(page, `Enter after ${QUIET_MS / 1000} s`, () => page.keyboard.press('Enter'), S.chartSymbol(second, 18));
  check('one AudioContext for all the tones', (await page.evaluate(() => window.__vellmoraTest.audioContexts)) === 1,
    `${await page.evaluate(() => window.__vellmoraTest.audioContexts)} contexts`);

  const pressedX = Date.now();
  await page.keyboard.press('x');
  const about = await picture(page, 'the About screen', S.aboutFacts, 3000, 'after X: ', [S.ABOUT_READY]);
  const digit = about.block(...S.COUNTDOWN_BOX.slice(0, 2), 18, 18);
  await until('the countdown', async () => {
    const now = await S.snapshot(page);
    return { ok: now.block(...S.COUNTDOWN_BOX.slice(0, 2), 18, 18) !== digit || (await state(page)) !== 'running' };
  }, 2500, 100).then(() => check('the countdown moves on', true), () => check('the countdown moves on', false, 'the digit did not change within 2.5 s'));
  await until('data-state "ended"', async () => {
    const s = await state(page);
    return { ok: s === 'ended', detail: `data-state is ${JSON.stringify(s)}` };
  }, 20000, 50);
  const seconds = (Date.now() - pressedX) / 1000;
  check(`the program ends ${ABOUT_SECONDS[0]}-${ABOUT_SECONDS[1]} s after X`, seconds >= ABOUT_SECONDS[0] && seconds <= ABOUT_SECONDS[1], `${seconds.toFixed(2)} s`);
  console.log(`         (ended ${seconds.toFixed(2)} s after X)`);
  check('#again is shown', await page.isVisible('#again'));

  step('6. "Start again"; Shift+T and Enter at once');
  await page.click('#again');
  await running(page, 'data-state "running" again');
  check('data-state is "running" again', true);
  check('#again is hidden again', !(await page.isVisible('#again')));
  const third = await picture(page, 'the try screen again', S.tryScreenFacts, 15000, 'again: ', S.TRY_READY);
  // Near the ball's edge (radius 113), to see the pointer mapped to the right PC pixel.
  await reveal(page, 'click at the ball\'s edge', () => clickScreen(page, 236, 166), S.chartSymbol(third, 18), { firstOfPage: true });
  // Straight on, while the sound is still awake.
  await page.keyboard.press('Shift+T');
  const fourth = await picture(page, 'the try screen after Shift+T', S.tryScreenFacts, 5000, 'after Shift+T: ', S.TRY_READY);
  await reveal(page, 'Enter at once', () => page.keyboard.press('Enter'), S.chartSymbol(fourth, 18));

  step('7. Fullscreen');
  const shown = await S.snapshot(page);
  await page.click('#fullscreen');
  const full = await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 3000 }).then(() => true, () => false);
  check('#fullscreen makes the page fullscreen', full);
  if (full) {
    await sleep(300);
    const fbox = await canvasBox(page);
    const fscale = fbox.width / S.WIDTH;
    check('fullscreen: a whole scale still', Number.isInteger(fscale) && fscale >= 1 && fbox.height === fscale * S.HEIGHT, `${fbox.width} x ${fbox.height}`);
    check('fullscreen: the same picture', Buffer.compare((await S.snapshot(page)).pixels, shown.pixels) === 0);
    await page.evaluate(() => document.exitFullscreen());
  }
  check('still running', (await state(page)) === 'running');
}

