// The browser build played from start to end in headless Chromium, as a player would: the try
// screen, clicks beside and on the ball, the reveal with its two tones, another try by keyboard,
// the About screen's countdown, the end, and "Start again".
//
//   node e2e.mjs SITE_DIR        (run.sh does this; exit 0 all passed, 1 something failed)
//
// Settings from the environment: CHROMIUM (the browser, default /usr/bin/chromium),
// CPU_SECONDS (the CPU window while the ball waits, default 5), STRICT_AUTOPLAY=1 (start
// Chromium without the flag that lets pages sound before any click or key), WEBTEST_OUT (where
// a failure's screenshot goes, default the system's temporary folder).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

import { serve } from './lib/serve.mjs';
import { pageSpy } from './lib/page-spy.js';
import { rendererCpu } from './lib/cpu.mjs';
import * as S from './lib/screen.mjs';

const site = process.argv[2];
if (!site || !fs.existsSync(path.join(site, 'index.html'))) {
  console.error(`usage: node e2e.mjs SITE_DIR (a folder with index.html)${site ? `; ${site} has none` : ''}`);
  process.exit(1);
}
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
const cpuSeconds = Number(process.env.CPU_SECONDS || 5);
const outDir = process.env.WEBTEST_OUT || path.join(os.tmpdir(), 'vellmora-web-test');

// A window roomy enough for scale 2, so that the page's mapping from CSS pixels to the PC's is
// tested with a factor that is not 1.
const VIEWPORT = { width: 1400, height: 1100 };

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

// ---- reporting ----

const checks = [];
let failed = 0;
function check(name, ok, detail = '') {
  checks.push({ name, ok: !!ok });
  if (!ok) failed++;
  console.log(`  ${ok ? 'ok  ' : 'FAIL'} ${name}${detail && (!ok || process.env.VERBOSE) ? `\n         ${detail}` : ''}`);
  return !!ok;
}
const record = (facts, prefix = '') => facts.forEach((f) => check(prefix + f.name, f.ok, f.detail));
const step = (title) => console.log(`\n== ${title}`);
const figure = (name, value) => console.log(`${name} ${value}`);

// A step that cannot go on: the session stops there.
class Stop extends Error {}

// ---- the page ----

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function canvasBox(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, backing: [c.width, c.height] };
  });
}

// The CSS point over the middle of screen pixel (x, y).
async function cssPoint(page, x, y) {
  const r = await canvasBox(page);
  return [r.left + ((x + 0.5) * r.width) / S.WIDTH, r.top + ((y + 0.5) * r.height) / S.HEIGHT];
}
async function clickScreen(page, x, y) {
  const [cx, cy] = await cssPoint(page, x, y);
  await page.mouse.click(cx, cy);
}
// Out of the way of everything the checks look at and of the choice bar's buttons.
async function pointerAside(page) {
  const [cx, cy] = await cssPoint(page, 600, 460);
  await page.mouse.move(cx, cy);
}

const state = (page) => page.evaluate(() => document.body.dataset.state);
const tones = (page) => page.evaluate(() => window.__vellmoraTest.tones.map(({ setTo, ...t }) => t));

// Waits for the program to run; a page that says it failed stops the session at once.
async function running(page, what) {
  await until(what, async () => {
    const s = await state(page).catch(() => 'navigating');
    if (s === 'failed') {
      const text = await page.evaluate(() => document.body.innerText).catch(() => '?');
      throw new Stop(`${what}: the page says it failed: ${text.trim().slice(0, 300)}`);
    }
    return { ok: s === 'running', detail: `data-state is ${JSON.stringify(s)}` };
  }, 30000);
}

async function until(what, probe, timeoutMs, everyMs = 50) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await probe();
    if (last && last.ok) return last;
    if (Date.now() > end) throw new Stop(`${what}: not within ${timeoutMs} ms${last && last.detail ? ` (${last.detail})` : ''}`);
    await sleep(everyMs);
  }
}

// Waits until the canvas shows the picture `facts` describes, then reports each fact. The
// picture counts as there once the facts named in `ready` hold (all of them, by default); the
// rest get a moment more to come true, then are reported as they are. If the picture never
// gets ready, the session stops there.
async function picture(page, what, facts, timeoutMs, prefix = '', ready = null) {
  let shot, result;
  const isReady = (r) => r.every((f) => f.ok || (ready && !ready.includes(f.name)));
  try {
    await until(what, async () => {
      shot = await S.snapshot(page);
      result = facts(shot);
      return { ok: isReady(result) };
    }, timeoutMs, 100);
    await until(what, async () => {
      shot = await S.snapshot(page);
      result = facts(shot);
      return { ok: result.every((f) => f.ok) };
    }, 500, 100).catch(() => {});
  } catch (e) {
    if (!(e instanceof Stop)) throw e;
    record(result || [], prefix);
    throw new Stop(`${what} did not appear within ${timeoutMs} ms`);
  }
  record(result, prefix);
  return shot;
}

// Each tone's length by the page's clock (start() to stop()) and by the audio clock (what was
// really played; the two differ when a tone is started on a context that is not running yet).
const CLOCKS = [
  ['', (t) => (t.start !== null && t.stop !== null ? t.stop - t.start : NaN)],
  [' on the audio clock', (t) => (t.audioStart !== null && t.audioStop !== null ? (t.audioStop - t.audioStart) * 1000 : NaN)],
];

function checkTones(heard, when, firstOfPage) {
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
async function reveal(page, when, trigger, symbol, firstOfPage = false) {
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
  await pointerAside(page);
  await sleep(250);
  record(S.emptyBallFacts(await S.snapshot(page)), `${when}, during the long tone: `);
  const shot = await picture(page, `${when}: the reveal`, (s) => S.revealFacts(s, symbol), 4000, `${when}: `, [S.CHOICE_BAR]);
  // The bar comes after the last tone; one more moment for a stray third one.
  await sleep(150);
  checkTones((await tones(page)).slice(before), when, firstOfPage);
  return shot;
}

// ---- the session ----

async function session(page, server) {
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
  await reveal(page, 'click on the ball', () => clickScreen(page, 123, 166), symbol18, true);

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
  await reveal(page, 'click at the ball\'s edge', () => clickScreen(page, 236, 166), S.chartSymbol(third, 18), true);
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

async function main() {
  const server = await serve(site);
  const consoleLines = [];
  const pageErrors = [];
  const args = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (!process.env.STRICT_AUTOPLAY) args.push('--autoplay-policy=no-user-gesture-required');
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium will not start as root otherwise
  console.log(`site ${path.resolve(site)} at ${server.url}; browser ${executablePath}`);
  const browser = await chromium.launch({ executablePath, headless: true, args });
  let page;
  try {
    const context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 1 });
    await context.addInitScript(pageSpy);
    page = await context.newPage();
    page.on('console', (m) => consoleLines.push(`${m.type()}: ${m.text()}`));
    page.on('pageerror', (e) => pageErrors.push(e.message));
    await session(page, server);
  } catch (e) {
    check(e instanceof Stop ? e.message : `the session broke off: ${e.stack || e}`, false);
    if (page) {
      fs.mkdirSync(outDir, { recursive: true });
      const file = path.join(outDir, 'failure.png');
      await page.screenshot({ path: file }).then(() => console.log(`         the page then: ${file}`), () => {});
      const s = await state(page).catch(() => '?');
      console.log(`         data-state ${JSON.stringify(s)}; tones ${JSON.stringify(await tones(page).catch(() => '?'))}`);
    }
  } finally {
    step('The page throughout');
    check('no uncaught errors in the page', pageErrors.length === 0, pageErrors.slice(0, 5).join('\n         '));
    check('every file the page asked for was there', server.missing.length === 0, server.missing.join(', '));
    // (The readback hint is about this test's own getImageData calls.)
    const noisy = consoleLines.filter((l) => /^(error|warning)/.test(l) && !l.includes('willReadFrequently'));
    if (noisy.length) console.log(`  console (${noisy.length} errors and warnings):\n    ${noisy.slice(-20).join('\n    ')}`);
    if (failed && consoleLines.length) console.log(`  console, last lines:\n    ${consoleLines.slice(-30).join('\n    ')}`);
    await browser.close().catch(() => {});
    await server.close();
  }
  console.log(`\n${checks.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
