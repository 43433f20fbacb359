// After a first visit the page runs with no network at all, its server gone; a new build of it
// replaces the offline copy at the next visit; and the browser finds it installable as an app,
// with the program's icon. The browser here keeps a profile of its own (installing is not
// offered in a private window), in a scratch folder, with a copy of the site that this part
// can build anew.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { check, step, note } from '../lib/report.mjs';
import { serve } from '../lib/serve.mjs';
import { pageSpy } from '../lib/page-spy.js';
import { until, running, picture, clickScreen } from '../lib/page.mjs';
import * as S from '../lib/screen.mjs';
import { reveal } from './session.mjs';

const webSource = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../web');

// The width and height a PNG file says it has.
function pngSize(file) {
  const b = fs.readFileSync(file);
  return b.subarray(1, 4).toString() === 'PNG' ? [b.readUInt32BE(16), b.readUInt32BE(20)] : null;
}

// The caches' names, whether the offline copy is in charge, and the page's version. Opening a
// cache would make it anew if the worker had just dropped it: only the names are read.
const offlineCopy = (page) => page.evaluate(async () => ({
  names: await caches.keys(), controlled: !!navigator.serviceWorker.controller, version: window.vellmoraPage.version,
}));
// What the cache of the page's own version holds.
const filesOf = (page, name) => page.evaluate(async (n) => {
  const cache = await caches.open(n);
  return (await cache.keys()).map((r) => new URL(r.url).pathname.slice(1) + new URL(r.url).search);
}, name);

async function playOffline(page, label) {
  await page.reload();
  await running(page, `${label}: data-state "running"`);
  const shot = await picture(page, `${label}: the try screen`, S.tryScreenFacts, 15000, `${label}: `, S.TRY_READY);
  await reveal(page, `${label}: a click on the ball`, () => clickScreen(page, 123, 166), S.chartSymbol(shot, 18), { firstOfPage: true });
}

export async function offline(env) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vellmora-offline-'));
  const site = path.join(work, 'site');
  fs.cpSync(env.site, site, { recursive: true });
  const server = await serve(site);
  const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: env.executablePath, headless: true, args: env.chromiumArgs(), viewport: { width: 1000, height: 800 },
  });
  try {
    await context.addInitScript(pageSpy);
    const page = context.pages()[0] || await context.newPage();
    page.on('pageerror', (e) => check(`no uncaught errors in the offline page: ${e.message}`, false));

    step('Offline: the first visit keeps a copy');
    await page.goto(server.url);
    await running(page, 'the first visit: data-state "running"');
    await until('the offline copy in charge of the page', async () => {
      const c = await offlineCopy(page);
      return { ok: c.controlled && c.names.length === 1, detail: JSON.stringify(c) };
    }, 15000);
    const first = await offlineCopy(page);
    const want = ['', `vellmora.js?v=${first.version}`, `vellmora.wasm?v=${first.version}`, 'manifest.json', 'favicon.png', 'icon-192.png', 'icon-512.png'];
    const files = first.names[0] === `vellmora-${first.version}` ? await filesOf(page, first.names[0]) : [];
    check('the copy holds the page, its program files of this version, the manifest and the icons',
      want.every((f) => files.includes(f)), JSON.stringify({ ...first, files }));

    step('Offline: no network, the server gone');
    server.setDown(true);
    await context.setOffline(true);
    await playOffline(page, 'offline');

    step('Offline: a new build replaces the copy');
    await context.setOffline(false);
    server.setDown(false);
    fs.appendFileSync(path.join(site, 'vellmora.js'), '\n// a new build\n');
    execFileSync('cmake', [`-DSOURCE=${webSource}`, `-DSITE=${site}`, '-P', path.join(webSource, 'site.cmake')]);
    await page.reload();
    await running(page, 'the new build: data-state "running"');
    let now;
    await until('the new build\'s copy in charge, the old one gone', async () => {
      now = await offlineCopy(page);
      return { ok: now.version !== first.version && now.names.length === 1 && now.names[0] === `vellmora-${now.version}`, detail: JSON.stringify(now) };
    }, 15000).then(() => check('the new build has a version of its own, and its copy replaced the old one', true, JSON.stringify(now)),
      (e) => check(e.message, false));
    server.setDown(true);
    await context.setOffline(true);
    await playOffline(page, 'offline, the new build');
    check('offline, the page is the new build', (await page.evaluate(() => window.vellmoraPage.version)) === now.version);
    await context.setOffline(false);
    server.setDown(false);

    step('Installable');
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    check('the browser finds the page installable as an app', installabilityErrors.length === 0, JSON.stringify(installabilityErrors));
    const manifest = await cdp.send('Page.getAppManifest');
    const data = JSON.parse(manifest.data || '{}');
    check('the manifest reads without errors, with the name and the start page', manifest.errors.length === 0 && data.name === 'Vellmora I' && data.start_url === './',
      JSON.stringify(manifest.errors));
    const icons = (data.icons || []).map((i) => ({ ...i, real: pngSize(path.join(site, i.src)) }));
    check('its icons are PNG files of the sizes it names, 192 and 512 px',
      icons.length === 2 && icons.every((i) => i.real && i.sizes === `${i.real[0]}x${i.real[1]}`), JSON.stringify(icons));
    const favicon = await page.evaluate(() => document.querySelector('link[rel=icon]').href);
    const favSize = pngSize(path.join(site, new URL(favicon).pathname));
    check('the favicon is the crystal ball, a 32 px PNG', favSize && favSize[0] === 32 && favSize[1] === 32, `${favicon}: ${favSize}`);
    const head = await page.evaluate(() => ({ title: document.title, description: document.querySelector('meta[name=description]').content,
      og: document.querySelector('meta[property="og:title"]').content }));
    check('the title and a description for link previews', /Vellmora I/.test(head.title) && head.description.length > 40 && head.og === 'Vellmora I', JSON.stringify(head));
    note(`version ${first.version}, then ${now && now.version}`);
  } finally {
    await context.close().catch(() => {});
    await server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}
