// The README's pictures of the page on a phone: the try screen held upright, the reveal held
// sideways, as headless Chromium shows them with a phone's screen (390x844 CSS pixels, two
// device pixels each, which keeps the files small) and touch.
//
//   node screenshots.mjs SITE_DIR OUT_DIR    (screenshots.sh runs it; make web-screenshots)
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { serve } from './lib/serve.mjs';
import { pageSpy } from './lib/page-spy.js';
import { running, picture, tapScreen, sleep } from './lib/page.mjs';
import * as S from './lib/screen.mjs';

const [site, out] = process.argv.slice(2);
if (!site || !out || !fs.existsSync(path.join(site, 'index.html'))) {
  console.error('usage: node screenshots.mjs SITE_DIR OUT_DIR');
  process.exit(2);
}
const args = ['--disable-gpu', '--no-first-run', '--autoplay-policy=no-user-gesture-required'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const server = await serve(site);
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
try {
  const shots = [
    { file: 'phone-portrait.png', viewport: { width: 390, height: 844 }, reveal: false },
    { file: 'phone-landscape.png', viewport: { width: 844, height: 390 }, reveal: true },
  ];
  for (const s of shots) {
    const context = await browser.newContext({ viewport: s.viewport, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await context.addInitScript(pageSpy);
    const page = await context.newPage();
    await page.goto(server.url);
    await running(page, s.file);
    await picture(page, `${s.file}: the try screen`, S.tryScreenFacts, 15000, '', S.TRY_READY);
    if (s.reveal) {
      await tapScreen(page, 123, 166);
      await picture(page, `${s.file}: the reveal`, (shot) => S.revealFacts(shot, S.chartSymbol(shot, 18)).filter((f) => f.name === S.CHOICE_BAR), 5000);
    }
    await sleep(200);
    const file = path.join(out, s.file);
    await page.screenshot({ path: file });
    console.log(`screenshots: ${file}`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
