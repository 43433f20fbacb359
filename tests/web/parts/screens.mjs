// The page on every kind of screen: phones held upright and sideways, narrow and short windows,
// screens of 1.25, 2 and 3 device pixels a CSS pixel, and a page zoomed in and out. On each the
// whole picture is in view at 4:3, the largest it can be by the page's rule, with the bar
// beside or below it and nothing over it; the hint speaks of tapping where fingers are used;
// and clicks or taps reach the screen pixel under them, at the ball's edge and at a label's.
import { check, step, Stop } from '../lib/report.mjs';
import { sleep, state, tones, cssPoint, clickScreen, tapScreen, running, picture } from '../lib/page.mjs';
import * as S from '../lib/screen.mjs';
import { reveal } from './session.mjs';

const SCREENS = [
  { name: 'a phone held upright', viewport: { width: 390, height: 844 }, dpr: 3, touch: true, bar: 'below' },
  { name: 'a phone held sideways', viewport: { width: 844, height: 390 }, dpr: 3, touch: true, bar: 'beside' },
  { name: 'a narrow window', viewport: { width: 560, height: 700 }, dpr: 1, bar: 'below', zoom: true },
  { name: 'a short window', viewport: { width: 1200, height: 400 }, dpr: 1, bar: 'beside' },
  { name: 'a window at 125 %', viewport: { width: 1200, height: 900 }, dpr: 1.25, bar: 'below' },
  { name: 'a window at 200 %', viewport: { width: 1000, height: 800 }, dpr: 2, bar: 'below' },
  { name: 'a small window at 300 %', viewport: { width: 600, height: 560 }, dpr: 3, bar: 'below' },
];

// The picture's CSS width by the page's rule for a stage w x h: each PC pixel a whole number of
// device pixels or of CSS pixels, whichever is larger, where that gives at least one CSS pixel;
// else as large as fits.
function expectedWidth(w, h, dpr) {
  const most = Math.min(w / S.WIDTH, h / S.HEIGHT);
  let scale = Math.max(Math.floor(most + 1e-9), Math.floor(most * dpr + 1e-9) / dpr);
  if (!(scale >= 1)) scale = most;
  return { width: S.WIDTH * scale, whole: scale >= 1 };
}

// Where everything is, and what is on top at points across the picture.
async function geometry(page) {
  return page.evaluate(() => {
    const box = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const canvas = box('screen');
    const covered = [];
    for (const fx of [0.002, 0.5, 0.998])
      for (const fy of [0.002, 0.5, 0.998]) {
        const x = canvas.left + fx * canvas.width, y = canvas.top + fy * canvas.height;
        const el = document.elementFromPoint(x, y);
        if (!el || el.id !== 'screen') covered.push(`(${x.toFixed(1)},${y.toFixed(1)}) ${el ? el.id || el.tagName : 'nothing'}`);
      }
    return {
      canvas, bar: box('bar'), controls: ['sound', 'volume', 'fullscreen'].map((id) => ({ id, ...box(id) })),
      mode: document.documentElement.dataset.bar, covered,
      view: { width: window.innerWidth, height: window.innerHeight }, dpr: window.devicePixelRatio,
      hint: document.getElementById('hint').innerText.replace(/\s+/g, ' ').trim(),
      touchAction: getComputedStyle(document.getElementById('screen')).touchAction,
    };
  });
}

function checkGeometry(g, label, expectBar) {
  const eps = 0.01;
  const inside = (b) => b.left >= -eps && b.top >= -eps && b.right <= g.view.width + eps && b.bottom <= g.view.height + eps;
  const c = g.canvas;
  check(`${label}: all of the picture is in view`, inside(c), JSON.stringify(c));
  check(`${label}: the picture is 4:3`, Math.abs(c.width * 3 - c.height * 4) <= 4 / g.dpr, `${c.width} x ${c.height}`);
  check(`${label}: nothing over the picture`, g.covered.length === 0, g.covered.join('; '));
  if (expectBar) check(`${label}: the bar ${expectBar} the picture`, g.mode === expectBar, `the bar is ${g.mode}`);
  const apart = g.mode === 'beside' ? c.right <= g.bar.left + eps : c.bottom <= g.bar.top + eps;
  check(`${label}: the bar ${g.mode} the picture, not over it`, apart, `picture ${JSON.stringify(c)}, bar ${JSON.stringify(g.bar)}`);
  const hidden = g.controls.filter((b) => !(b.width > 0 && inside(b)));
  check(`${label}: every control of the bar in view`, inside(g.bar) && hidden.length === 0, hidden.map((b) => b.id).join(', '));
  // The stage is what the bar leaves.
  const stage = g.mode === 'beside' ? [g.bar.left, g.view.height] : [g.view.width, g.bar.top];
  const want = expectedWidth(stage[0], stage[1], g.dpr);
  check(`${label}: the picture ${want.whole ? 'at the largest whole scale' : 'as large as fits'} (${want.width.toFixed(1)} CSS px wide)`,
    Math.abs(c.width - want.width) <= 1 / g.dpr + eps, `${c.width} CSS px wide in a stage ${stage.join(' x ')} at ${g.dpr} device px a CSS px`);
  if (want.whole) {
    const perPixel = (c.width * g.dpr) / S.WIDTH;
    const cssPerPixel = c.width / S.WIDTH;
    check(`${label}: every PC pixel a whole number of device or CSS pixels`,
      Math.abs(perPixel - Math.round(perPixel)) < 1e-6 || Math.abs(cssPerPixel - Math.round(cssPerPixel)) < 1e-6,
      `${perPixel} device px, ${cssPerPixel} CSS px a PC pixel`);
  }
}

// A finger dragged over the picture, and a double tap: neither scrolls nor zooms the page.
async function swipeAndDoubleTap(page, context) {
  const cdp = await context.newCDPSession(page);
  const [x, y] = await cssPoint(page, 450, 200);
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([px, py]) => ({ x: px, y: py })) });
  await touch('touchStart', [[x, y]]);
  for (let i = 1; i <= 10; i++) await touch('touchMove', [[x - 8 * i, y - 15 * i]]);
  await touch('touchEnd', []);
  await page.touchscreen.tap(x, y);
  await sleep(80);
  await page.touchscreen.tap(x, y);
  await sleep(400);
  await cdp.detach();
  return page.evaluate(() => ({ scale: window.visualViewport.scale, x: window.scrollX, y: window.scrollY, top: window.visualViewport.offsetTop, left: window.visualViewport.offsetLeft }));
}

async function oneScreen(env, s) {
  const label = `${s.name} (${s.viewport.width}x${s.viewport.height} at ${s.dpr})`;
  step(`Screens: ${label}`);
  const context = await env.newContext({ viewport: s.viewport, deviceScaleFactor: s.dpr, isMobile: !!s.touch, hasTouch: !!s.touch });
  const page = await env.newPage(context);
  await page.goto(env.server.url);
  await running(page, `${label}: data-state "running"`);
  const first = await picture(page, `${label}: the try screen`, S.tryScreenFacts, 15000, `${label}: `, S.TRY_READY);
  const g = await geometry(page);
  checkGeometry(g, label, s.bar);
  const wantHint = s.touch ? 'Tap the ball.' : 'Click the ball or press Enter.';
  check(`${label}: the hint says "${wantHint}"`, g.hint.endsWith(wantHint), g.hint);

  if (s.touch) {
    check(`${label}: the picture takes every touch itself (touch-action none)`, g.touchAction === 'none', g.touchAction);
    const after = await swipeAndDoubleTap(page, context);
    check(`${label}: a swipe and a double tap on the picture neither scroll nor zoom`,
      after.scale === 1 && after.x === 0 && after.y === 0 && after.top === 0 && after.left === 0, JSON.stringify(after));
  }

  // Just outside the ball's selection circle (radius 115 about (123,166)), and just inside it.
  const act = s.touch ? tapScreen : clickScreen;
  const how = s.touch ? 'tap' : 'click';
  await act(page, 123 + 117, 166);
  await sleep(500);
  const quiet = await S.snapshot(page);
  check(`${label}: a ${how} at radius 117 selects nothing`, (await tones(page)).length === 0 && Buffer.compare(quiet.pixels, first.pixels) === 0);
  await reveal(page, `${label}: a ${how} at radius 113`, () => act(page, 123 + 113, 166), S.chartSymbol(first, 18), { firstOfPage: true, aside: !s.touch });

  if (!s.touch) {
    // "Try again" lights up green while the pointer is on its region, x 65 to 212.
    const lit = async (x) => {
      const [cx, cy] = await cssPoint(page, x, 355);
      await page.mouse.move(cx, cy);
      await sleep(300);
      const shot = await S.snapshot(page);
      return shot.colours(84, 340, 212, 371);
    };
    const on = await lit(212);
    const off = await lit(213);
    check(`${label}: the pointer on x 212 lights "Try again", on x 213 not`,
      (on.green || 0) > 0 && !off.green, `at 212 ${JSON.stringify(on)}; at 213 ${JSON.stringify(off)}`);
  }
  await act(page, 140, 355);
  await picture(page, `${label}: the next try screen after a ${how} on "Try again"`, (shot) => [
    ...S.tryScreenFacts(shot),
    { name: 'a new chart', ok: S.chartSymbols(shot) !== S.chartSymbols(first), detail: 'the same symbols as before' },
  ], 5000, `${label}, after a ${how} on "Try again": `, S.TRY_READY);

  if (s.zoom) {
    // Zoomed in to 200 % and out to 50 %: the same window, other CSS pixels.
    const cdp = await context.newCDPSession(page);
    for (const zoom of [2, 0.5]) {
      const view = { width: Math.round(s.viewport.width / zoom), height: Math.round(s.viewport.height / zoom) };
      await cdp.send('Emulation.setDeviceMetricsOverride', { ...view, deviceScaleFactor: s.dpr * zoom, mobile: false });
      await sleep(300);
      checkGeometry(await geometry(page), `${s.name} zoomed to ${zoom * 100} %`, null);
    }
    await cdp.detach();
    check(`${label}: still running after the zooms`, (await state(page)) === 'running');
  }
  await context.close();
}

export async function screens(env) {
  for (const s of SCREENS) {
    try {
      await oneScreen(env, s);
    } catch (e) {
      if (!(e instanceof Stop)) throw e;
      check(e.message, false);
    }
  }
}
