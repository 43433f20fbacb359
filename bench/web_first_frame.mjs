// Navigation to the web page's first frame against a blank page with one canvas, measured in
// one run: RUNS loads of each, taking turns, each in a fresh browser context; and the page's
// second visit, from its offline copy. Prints a Markdown section for bench/RESULTS.md.
//
//   node bench/web_first_frame.mjs SITE_DIR [RUNS]     (bench/sections/web.py runs it)
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const webTest = path.join(here, '../tests/web');
const { chromium } = createRequire(path.join(webTest, 'package.json'))('playwright-core');
const { measureFirstFrames, spread } = await import(path.join(webTest, 'lib/first-frame.mjs'));

const site = process.argv[2];
const runs = Number(process.argv[3] || 15);
if (!site || !fs.existsSync(path.join(site, 'index.html')) || !(runs >= 3)) {
  console.error('usage: node bench/web_first_frame.mjs SITE_DIR [RUNS, at least 3]');
  process.exit(2);
}
const TARGET = 2;

const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
let got;
try {
  got = await measureFirstFrames(browser, site, runs, { again: true });
} finally {
  await browser.close();
}

const ms = (v) => `${v.toFixed(1)} ms`;
const base = spread(got.blank.map((r) => r.frame));
const row = (what, list, key, target) => {
  const s = spread(list.map((r) => r[key]));
  const ratio = s.median / base.median;
  const met = target ? (ratio <= target ? 'yes' : 'no') : '';
  return `| ${what} | ${ms(s.min)} | ${ms(s.median)} | ${ms(s.max)} | ${key === 'frame' ? ratio.toFixed(2) : ''} | ${target ? `≤ ${target}×` : ''} | ${met} |`;
};
const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
console.log(`## The web page's first frame

\`bench/web_first_frame.mjs\`: from the navigation's start to the first frame, in headless
Chromium (software rendering), ${runs} loads of each page taking turns, each in a fresh browser
context; the first frame is the rendering after the first picture is put on the canvas (the
time of that put is shown too). The baseline is a blank page with one canvas that puts one
picture on it. Load average at the start: ${load}.

| what | min | median | max | × the blank page (medians) | target | met |
|---|---|---|---|---|---|---|
${row('a blank page with one canvas (baseline)', got.blank, 'frame', 0)}
${row('Vellmora I, a first visit: the try screen', got.page, 'frame', TARGET)}
${row('… the try screen put on the canvas', got.page, 'put', 0)}
${row('Vellmora I, a second visit, from its offline copy', got.again, 'frame', 0)}
`);
