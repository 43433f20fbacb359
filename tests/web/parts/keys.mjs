// The browser keeps its keys: reload, find, zoom, fullscreen, the developer tools and its other
// shortcuts are never cancelled, Tab moves the focus on and back, and keys pressed anywhere but
// on the picture are the page's. The program still gets every key while the picture has the
// focus, the function and other extended keys too: fifteen of them typed during a reveal fill
// the PC's keyboard buffer, so that an X typed after them is lost.
import { check, step } from '../lib/report.mjs';
import { sleep, state, running, picture, stays, clickScreen } from '../lib/page.mjs';
import * as S from '../lib/screen.mjs';
import { reveal } from './session.mjs';

// The page's keydown as the browser then sees it: after every handler, whether one cancelled it.
function keyLog() {
  window.__keys = [];
  window.addEventListener('keydown', (e) => {
    window.__keys.push({ key: e.key, prevented: e.defaultPrevented, focus: document.activeElement && document.activeElement.id });
  });
}

const BROWSER_KEYS = ['F5', 'Control+r', 'Control+f', 'Control+Shift+I', 'F11', 'F12', 'Control+Equal', 'Control+Minus',
  'Control+0', 'Meta+r', 'Alt+ArrowLeft', 'Control+l', 'Escape', 'F1', 'F3'];
const PAGE_KEYS = ['t', 'x', 'Shift+T', 'Space', 'ArrowDown', 'PageDown', 'Home', 'Backspace', 'Slash', 'Quote', 'Digit7'];
// Fifteen keys without a character, the PC's keyboard buffer's size.
const EXTENDED = ['F1', 'F2', 'F3', 'F4', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12', 'ArrowUp', 'Home', 'PageDown', 'Delete'];

async function pressAll(page, list) {
  const from = await page.evaluate(() => window.__keys.length);
  for (const k of list) await page.keyboard.press(k);
  // Each press's last keydown is the key itself, after its modifiers.
  const log = await page.evaluate((n) => window.__keys.slice(n), from);
  const pressed = [];
  for (const k of list) {
    const name = k.split('+').pop();
    const i = log.findIndex((e) => e.key.toLowerCase() === name.toLowerCase() || (name === 'Space' && e.key === ' ') ||
      ({ Equal: '=', Minus: '-', Slash: '/', Quote: "'", Digit7: '7' })[name] === e.key);
    pressed.push({ k, e: i >= 0 ? log.splice(0, i + 1).pop() : null });
  }
  return pressed;
}

export async function keys(env) {
  step('Keys: the browser keeps its own');
  const context = await env.newContext({ viewport: { width: 1200, height: 900 } });
  await context.addInitScript(keyLog);
  const page = await env.newPage(context);
  await page.goto(env.server.url);
  await running(page, 'data-state "running"');
  const first = await picture(page, 'the try screen', S.tryScreenFacts, 15000, '', S.TRY_READY);
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'screen', null, { timeout: 3000 }).catch(() => {});
  check('the picture has the focus once the program runs', (await page.evaluate(() => document.activeElement.id)) === 'screen');

  const kept = await pressAll(page, BROWSER_KEYS);
  const taken = kept.filter((p) => !p.e || p.e.prevented);
  check(`${BROWSER_KEYS.length} browser keys on the picture are left to the browser`, taken.length === 0,
    taken.map((p) => `${p.k}${p.e ? ' cancelled' : ' not seen'}`).join(', '));
  const played = await pressAll(page, PAGE_KEYS);
  const left = played.filter((p) => !p.e || !p.e.prevented);
  check(`${PAGE_KEYS.length} keys the program reads (typing, scrolling, quick find) are the page's`, left.length === 0,
    left.map((p) => `${p.k}${p.e ? ' left to the browser' : ' not seen'}`).join(', '));
  check('none of those chose anything at the ball', Buffer.compare((await S.snapshot(page)).pixels, first.pixels) === 0 && (await state(page)) === 'running');

  await page.keyboard.press('Tab');
  check('Tab moves the focus on to the sound control', (await page.evaluate(() => document.activeElement.id)) === 'sound');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  check('Tab again: the volume, then the fullscreen button', (await page.evaluate(() => document.activeElement.id)) === 'fullscreen');
  // Keys on a control are the control's and the browser's.
  const onButton = await pressAll(page, ['x', 't']);
  check('X and T on a control are not cancelled', onButton.every((p) => p.e && !p.e.prevented && p.e.focus === 'fullscreen'),
    JSON.stringify(onButton));
  check('nor do they reach the program', await stays(page, 600, async () => Buffer.compare((await S.snapshot(page)).pixels, first.pixels) !== 0));
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');
  check('Enter on the sound control turns the sound off', (await page.evaluate(() => document.getElementById('sound').getAttribute('aria-pressed'))) === 'false');
  await page.keyboard.press('Enter');
  check('and on again, with the program untouched', (await page.evaluate(() => document.getElementById('sound').getAttribute('aria-pressed'))) === 'true' &&
    Buffer.compare((await S.snapshot(page)).pixels, first.pixels) === 0);
  await page.keyboard.press('Shift+Tab');
  check('Shift+Tab back to the picture', (await page.evaluate(() => document.activeElement.id)) === 'screen');

  // A press on the page around the picture gives the picture the focus again.
  await page.focus('#fullscreen');
  const box = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().toJSON());
  await page.mouse.click(box.left / 2, box.top + 10);
  check('a click beside the picture gives it the focus', (await page.evaluate(() => document.activeElement.id)) === 'screen');

  step('Keys: the page\'s own');
  const own = await pressAll(page, ['Control+Alt+m']);
  check('Ctrl+Alt+M turns the sound off, and the browser never sees it', (await page.evaluate(() => document.getElementById('sound').getAttribute('aria-pressed'))) === 'false' &&
    own[0].e && own[0].e.prevented, JSON.stringify(own));
  await page.keyboard.press('Control+Alt+m');
  check('Ctrl+Alt+M: on again', (await page.evaluate(() => document.getElementById('sound').getAttribute('aria-pressed'))) === 'true');

  const full = await pressAll(page, ['Alt+Enter']);
  const fullscreen = await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 3000 }).then(() => true, () => false);
  check('Alt+Enter makes the page fullscreen, and the browser never sees it', fullscreen && full[0].e && full[0].e.prevented, JSON.stringify(full));
  if (fullscreen) await page.evaluate(() => document.exitFullscreen());
  await sleep(300);

  step('Keys: every key reaches the program');
  await reveal(page, 'the reveal, fifteen extended keys and X typed during it', async () => {
    await clickScreen(page, 123, 166);
    await sleep(150);
    for (const k of EXTENDED) await page.keyboard.press(k);
    await page.keyboard.press('x');
  }, S.chartSymbol(first, 18), { firstOfPage: true });
  check('the X typed after fifteen extended keys was lost: the buffer was full', await stays(page, 800, async () => (await state(page)) !== 'running' ||
    (await S.snapshot(page)).at(320, 40) === S.C.light_grey));
  await page.keyboard.press('t');
  await picture(page, 'T: the next try screen', S.tryScreenFacts, 5000, 'after T: ', S.TRY_READY);
  await context.close();
}
