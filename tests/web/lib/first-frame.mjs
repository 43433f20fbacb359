// Navigation to the first frame, for the page and for the baseline, a blank page with one canvas
// that puts one picture on it: each load in a fresh browser context (no cache, no offline
// copy), the two kinds taking turns so that the machine's load falls on both alike. The first
// frame is the first picture put on a canvas (`put`) and the animation frame that shows it
// (`frame`), both from the navigation's start, watched the same way on both pages.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { serve } from './serve.mjs';

export const BLANK_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>One canvas</title></head>
<body style="margin: 0; background: #000">
<canvas id="screen" width="640" height="480"></canvas>
<script>
  const g = document.getElementById('screen').getContext('2d', {alpha: false});
  const image = g.createImageData(640, 480);
  const words = new Uint32Array(image.data.buffer);
  for (let i = 0; i < words.length; i++) words[i] = (i >> 4) & 1 ? 0xffffffff : 0xffaa0000;
  g.putImageData(image, 0, 0);
</script>
</body></html>
`;

function watch() {
  const first = (window.__firstFrame = { put: null, frame: null });
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (first.put === null) {
      first.put = performance.now();
      requestAnimationFrame(() => {
        first.frame = performance.now();
      });
    }
    return put.apply(this, args);
  };
}

async function load(browser, url, viewport, again) {
  const context = await browser.newContext({ viewport });
  try {
    await context.addInitScript(watch);
    let page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.__firstFrame.frame !== null, null, { timeout: 20000 });
    if (again) {
      // The second visit: the offline copy in charge, the files from it.
      await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller, null, { timeout: 20000 });
      await page.close();
      page = await context.newPage();
      await page.goto(url);
      await page.waitForFunction(() => window.__firstFrame.frame !== null, null, { timeout: 20000 });
    }
    return await page.evaluate(() => window.__firstFrame);
  } finally {
    await context.close();
  }
}

// {blank, page, again}: each a list of {put, frame} in ms, `runs` long.
export async function measureFirstFrames(browser, site, runs, { viewport = { width: 1400, height: 1100 }, again = false } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vellmora-blank-'));
  fs.writeFileSync(path.join(dir, 'index.html'), BLANK_PAGE);
  const blank = await serve(dir);
  const ours = await serve(site);
  const kinds = [['blank', blank.url, false], ['page', ours.url, false]];
  if (again) kinds.push(['again', ours.url, true]);
  const got = Object.fromEntries(kinds.map(([k]) => [k, []]));
  try {
    for (let i = 0; i < runs; i++) {
      const order = i % 2 ? [...kinds].reverse() : kinds;
      for (const [k, url, twice] of order) got[k].push(await load(browser, url, viewport, twice));
    }
  } finally {
    await blank.close();
    await ours.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return got;
}

export function spread(values) {
  const s = [...values].sort((a, b) => a - b);
  return { min: s[0], median: s.length % 2 ? s[s.length >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2, max: s[s.length - 1] };
}
