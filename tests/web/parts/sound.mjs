// The sound control: on and off with no key, showing which; the volume as the desktop's sounds
// (a square wave's level by the square of the volume); both kept for the next visit. What the
// page sends to its sound output is measured, not what it says.
import { check, step, note } from '../lib/report.mjs';
import { sleep, running, picture } from '../lib/page.mjs';
import * as S from '../lib/screen.mjs';

// The desktop's curve (pc::sound::volume_amplitude): 0.8 times the square of the volume.
const amplitude = (volume) => 0.8 * (volume / 100) ** 2;

const control = (page) => page.evaluate(() => {
  const b = document.getElementById('sound');
  return { pressed: b.getAttribute('aria-pressed'), text: b.innerText.trim(), volume: Number(document.getElementById('volume').value),
    focus: document.activeElement.id };
});

// The loudest the page's output gets during the reveal's long tone, set off by Enter.
async function revealLevel(page) {
  const before = await page.evaluate(() => window.__vellmoraTest.tones.length);
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => {
    const t = window.__vellmoraTest.tones.slice(n);
    return t.length >= 2 && t[1].start !== null && t[1].start <= performance.now();
  }, before, { timeout: 3000, polling: 10 });
  await sleep(100);
  const level = await page.evaluate(() => window.__vellmoraTest.loudest(400));
  const heard = await page.evaluate((n) => window.__vellmoraTest.tones.slice(n).map((t) => t.hz), before);
  await picture(page, 'the reveal', (s) => S.revealFacts(s, S.chartSymbol(s, 18)).filter((f) => f.name === S.CHOICE_BAR), 4000);
  await page.keyboard.press('t');
  await picture(page, 'the next try screen', S.tryScreenFacts, 5000, '', S.TRY_READY);
  return { level, heard };
}

export async function sound(env) {
  step('Sound: on and off, and its volume');
  const context = await env.newContext({ viewport: { width: 1200, height: 900 } });
  const page = await env.newPage(context);
  await page.goto(env.server.url);
  await running(page, 'data-state "running"');
  await picture(page, 'the try screen', S.tryScreenFacts, 15000, '', S.TRY_READY);
  const start = await control(page);
  check('the sound control says "Sound on", at volume 25', start.pressed === 'true' && start.text === 'Sound on' && start.volume === 25, JSON.stringify(start));

  const on = await revealLevel(page);
  const want = amplitude(25);
  check(`at volume 25 the long tone is heard at level ${want.toFixed(3)} (+-30 %)`, Math.abs(on.level / want - 1) <= 0.3, `level ${on.level.toFixed(4)}`);

  await page.click('#sound');
  const off = await control(page);
  check('a click on it: "Sound off", and the picture has the focus again', off.pressed === 'false' && off.text === 'Sound off' && off.focus === 'screen', JSON.stringify(off));
  const muted = await revealLevel(page);
  check('sound off: the reveal is silent', muted.level < 1e-4, `level ${muted.level}`);
  check('sound off: the program plays its tones all the same, to the same timing', muted.heard.length === 2 && muted.heard[1] === 3500, JSON.stringify(muted.heard));

  // The volume from the keyboard, as a user without a mouse sets it: End is the loudest.
  await page.focus('#volume');
  await page.keyboard.press('End');
  const loud = await control(page);
  check('End on the volume: 100, and the sound on again', loud.volume === 100 && loud.pressed === 'true', JSON.stringify(loud));
  await page.focus('#screen');
  const full = await revealLevel(page);
  check(`at volume 100 the tone is ${(amplitude(100) / want).toFixed(0)} times as strong as at 25 (+-30 %)`,
    Math.abs(full.level / on.level / (amplitude(100) / want) - 1) <= 0.3, `level ${full.level.toFixed(4)}`);
  note(`levels: ${on.level.toFixed(4)} at 25, ${full.level.toFixed(4)} at 100, ${muted.level} off`);

  await page.click('#sound');
  await page.reload();
  await running(page, 'data-state "running" after a reload');
  await sleep(200);
  const kept = await control(page);
  check('after a reload the page still has the sound off at volume 100', kept.pressed === 'false' && kept.volume === 100, JSON.stringify(kept));
  await context.close();
}
