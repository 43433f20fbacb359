// The browser build in headless Chromium, as players would use it: the whole session of the
// desktop tests; the page on phones, small windows and screens of every pixel density; the
// browser's own keys; the sound control; every way the page can fail to load; the page with no
// network after a first visit, and as an installable app; the first frame's time.
//
//   node e2e.mjs SITE_DIR [PART...]   (run.sh does this; exit 0 all passed, 1 something failed)
//
// PART: session, screens, keys, sound, failures, offline, first-frame (default: all, in this
// order). Settings from the environment: CHROMIUM (the browser, default /usr/bin/chromium),
// CPU_SECONDS (the CPU window while the ball waits, default 5), STRICT_AUTOPLAY=1 (start
// Chromium without the flag that lets pages sound before any click or key), WEBTEST_OUT (where
// a failure's screenshot goes, default the system's temporary folder).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

import { serve } from './lib/serve.mjs';
import { pageSpy } from './lib/page-spy.js';
import { check, step, summary, failures, Stop } from './lib/report.mjs';
import { state, tones } from './lib/page.mjs';
import { session } from './parts/session.mjs';
import { screens } from './parts/screens.mjs';
import { keys } from './parts/keys.mjs';
import { sound } from './parts/sound.mjs';
import { loadFailures } from './parts/failures.mjs';
import { offline } from './parts/offline.mjs';
import { firstFrame } from './parts/first-frame.mjs';

const site = process.argv[2];
if (!site || !fs.existsSync(path.join(site, 'index.html'))) {
  console.error(`usage: node e2e.mjs SITE_DIR [PART...] (a folder with index.html)${site ? `; ${site} has none` : ''}`);
  process.exit(1);
}
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
const cpuSeconds = Number(process.env.CPU_SECONDS || 5);
const outDir = process.env.WEBTEST_OUT || path.join(os.tmpdir(), 'vellmora-web-test');

// A window roomy enough for scale 2, so that the page's mapping from CSS pixels to the PC's is
// tested with a factor that is not 1.
const VIEWPORT = { width: 1400, height: 1100 };

const PARTS = {
  // The whole session in one page of its own.
  session: async (env) => {
    const context = await env.newContext({ viewport: VIEWPORT, deviceScaleFactor: 1 });
    const page = await env.newPage(context);
    await session(page, env.server, { cpuSeconds, viewport: VIEWPORT });
  },
  screens,
  keys,
  sound,
  failures: loadFailures,
  offline,
  'first-frame': firstFrame,
};
const chosen = process.argv.slice(3);
for (const p of chosen) {
  if (!PARTS[p]) {
    console.error(`e2e.mjs: no part ${p} (${Object.keys(PARTS).join(', ')})`);
    process.exit(1);
  }
}

function chromiumArgs() {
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
  return args;
}

async function main() {
  const server = await serve(site);
  console.log(`site ${path.resolve(site)} at ${server.url}; browser ${executablePath}`);
  const browser = await chromium.launch({ executablePath, headless: true, args: chromiumArgs() });
  const pageErrors = [];
  const consoleLines = [];
  // Every page of every part: the spy in it, its errors and console collected.
  const pages = [];
  const env = {
    browser,
    server,
    site,
    executablePath,
    chromiumArgs,
    newContext: async (options) => {
      const context = await browser.newContext(options);
      await context.addInitScript(pageSpy);
      return context;
    },
    newPage: async (context, { expectErrors = false } = {}) => {
      const page = await context.newPage();
      pages.push(page);
      page.on('console', (m) => consoleLines.push(`${m.type()}: ${m.text()}`));
      if (!expectErrors) page.on('pageerror', (e) => pageErrors.push(e.message));
      return page;
    },
  };
  try {
    for (const [name, part] of Object.entries(PARTS)) {
      if (chosen.length && !chosen.includes(name)) continue;
      const before = pages.length;
      try {
        await part(env);
      } catch (e) {
        check(e instanceof Stop ? e.message : `${name} broke off: ${e.stack || e}`, false);
        const page = pages[pages.length - 1];
        if (page && pages.length > before && !page.isClosed()) {
          fs.mkdirSync(outDir, { recursive: true });
          const file = path.join(outDir, `failure-${name}.png`);
          await page.screenshot({ path: file }).then(() => console.log(`         the page then: ${file}`), () => {});
          const s = await state(page).catch(() => '?');
          console.log(`         data-state ${JSON.stringify(s)}; tones ${JSON.stringify(await tones(page).catch(() => '?'))}`);
        }
      } finally {
        for (const context of browser.contexts()) await context.close().catch(() => {});
      }
    }
  } finally {
    step('The page throughout');
    check('no uncaught errors in the pages', pageErrors.length === 0, pageErrors.slice(0, 5).join('\n         '));
    check('every file the pages asked for was there', server.missing.length === 0, server.missing.join(', '));
    // (The readback hint is about this test's own getImageData calls.)
    const noisy = consoleLines.filter((l) => /^(error|warning)/.test(l) && !l.includes('willReadFrequently'));
    if (noisy.length) console.log(`  console (${noisy.length} errors and warnings):\n    ${noisy.slice(-20).join('\n    ')}`);
    if (failures() && consoleLines.length) console.log(`  console, last lines:\n    ${consoleLines.slice(-30).join('\n    ')}`);
    await browser.close().catch(() => {});
    await server.close();
  }
  console.log(`\n${summary()}`);
  process.exit(failures() ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
