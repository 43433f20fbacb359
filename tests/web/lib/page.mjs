// Driving the page as a player would: where the canvas is, which CSS point is over which screen
// pixel, clicks and taps there, and waiting for the page's state and pictures.
import { check, record, Stop } from './report.mjs';
import * as S from './screen.mjs';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function until(what, probe, timeoutMs, everyMs = 50) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await probe();
    if (last && last.ok) return last;
    if (Date.now() > end) throw new Stop(`${what}: not within ${timeoutMs} ms${last && last.detail ? ` (${last.detail})` : ''}`);
    await sleep(everyMs);
  }
}

export const state = (page) => page.evaluate(() => document.documentElement.dataset.state);
export const tones = (page) => page.evaluate(() => window.__vellmoraTest.tones.map(({ setTo, ...t }) => t));

export async function canvasBox(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, backing: [c.width, c.height] };
  });
}

// The CSS point over the middle of screen pixel (x, y).
export async function cssPoint(page, x, y) {
  const r = await canvasBox(page);
  return [r.left + ((x + 0.5) * r.width) / S.WIDTH, r.top + ((y + 0.5) * r.height) / S.HEIGHT];
}
export async function clickScreen(page, x, y) {
  const [cx, cy] = await cssPoint(page, x, y);
  await page.mouse.click(cx, cy);
}
export async function tapScreen(page, x, y) {
  const [cx, cy] = await cssPoint(page, x, y);
  await page.touchscreen.tap(cx, cy);
}
// Out of the way of everything the checks look at and of the choice bar's buttons.
export async function pointerAside(page) {
  const [cx, cy] = await cssPoint(page, 600, 460);
  await page.mouse.move(cx, cy);
}

// Waits for the program to run; a page that says it failed stops the part at once.
export async function running(page, what) {
  await until(what, async () => {
    const s = await state(page).catch(() => 'navigating');
    if (s === 'failed') {
      const text = await page.evaluate(() => document.body.innerText).catch(() => '?');
      throw new Stop(`${what}: the page says it failed: ${text.trim().slice(0, 300)}`);
    }
    return { ok: s === 'running', detail: `data-state is ${JSON.stringify(s)}` };
  }, 30000);
}

// Waits until the canvas shows the picture `facts` describes, then reports each fact. The
// picture counts as there once the facts named in `ready` hold (all of them, by default); the
// rest get a moment more to come true, then are reported as they are. If the picture never
// gets ready, the part stops there.
export async function picture(page, what, facts, timeoutMs, prefix = '', ready = null) {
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

// A picture that must not come: `facts` stay false for `ms`.
export async function stays(page, ms, probe) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await probe()) return false;
    await sleep(100);
  }
  return true;
}

export { check };
