// Every way the page can fail to start, said in words with a way on: vellmora.js or
// vellmora.wasm missing, of the wrong kind, cut short or lost on the way; no memory for the
// program; the program stopping after an error; JavaScript off; the page opened from the disk.
// A short plain message each time, never the compiler's or the run-time's own text, and a
// "Try again" that loads the page again once the fault is gone.
import fs from 'node:fs';
import path from 'node:path';
import { check, step } from '../lib/report.mjs';
import { serve } from '../lib/serve.mjs';
import { until, state, running, picture } from '../lib/page.mjs';
import * as S from '../lib/screen.mjs';

const TECHNICAL = /Abort|ASSERTIONS|CompileError|LinkError|RuntimeError|TypeError|RangeError|SyntaxError|streaming|undefined|null|\bwasm:/;

// Faults in the page itself, once: the "Try again" after them then finds a sound browser.
function once(fault) {
  return `(() => { if (sessionStorage.getItem('fault-done')) return; sessionStorage.setItem('fault-done', '1'); (${fault})(); })()`;
}

export async function loadFailures(env) {
  const js = fs.readFileSync(path.join(env.site, 'vellmora.js'));
  const wasm = fs.readFileSync(path.join(env.site, 'vellmora.wasm'));
  const is = (file) => (rel) => rel === `/${file}`;
  const CASES = [
    { name: 'vellmora.js missing', route: is('vellmora.js'), answer: { status: 404, body: 'not found' },
      says: /vellmora\.js is missing on the server \(HTTP 404\)/ },
    { name: 'vellmora.js an HTML page', route: is('vellmora.js'), answer: { status: 200, type: 'text/html', body: '<!doctype html><p>Moved.</p>' },
      says: /vellmora\.js arrived damaged/ },
    { name: 'vellmora.js cut short', route: is('vellmora.js'), answer: { status: 200, type: 'text/javascript', body: js.subarray(0, js.length >> 1) },
      says: /vellmora\.js arrived damaged/ },
    { name: 'vellmora.js lost on the way', route: is('vellmora.js'), answer: { destroy: true }, says: /the connection failed/ },
    { name: 'vellmora.wasm missing', route: is('vellmora.wasm'), answer: { status: 404, body: 'not found' },
      says: /vellmora\.wasm is missing on the server \(HTTP 404\)/ },
    { name: 'vellmora.wasm an HTML page', route: is('vellmora.wasm'), answer: { status: 200, type: 'text/html', body: '<!doctype html><p>Moved.</p>' },
      says: /vellmora\.wasm arrived damaged/ },
    { name: 'vellmora.wasm cut short', route: is('vellmora.wasm'), answer: { status: 200, type: 'application/wasm', body: wasm.subarray(0, wasm.length >> 1) },
      says: /vellmora\.wasm arrived damaged/ },
    { name: 'vellmora.wasm lost on the way', route: is('vellmora.wasm'), answer: { destroy: true }, says: /the connection failed/ },
    { name: 'no memory for the program',
      script: once(() => {
        WebAssembly.instantiate = () => Promise.reject(new RangeError('WebAssembly.instantiate(): Out of memory: Cannot allocate Wasm memory for new instance'));
      }),
      says: /could not give it the memory it needs/ },
    { name: 'the program stopping after an error',
      script: once(() => {
        CanvasRenderingContext2D.prototype.putImageData = () => { throw new Error('the canvas is gone'); };
      }),
      says: /stopped after an error/ },
  ];

  for (const c of CASES) {
    step(`Failures: ${c.name}`);
    const server = await serve(env.site, { route: c.route ? (rel) => (c.route(rel) ? c.answer : null) : null });
    const context = await env.newContext({ viewport: { width: 1000, height: 800 } });
    if (c.script) await context.addInitScript(c.script);
    const page = await env.newPage(context, { expectErrors: true });
    try {
      await page.goto(server.url);
      await until(`${c.name}: data-state "failed"`, async () => {
        const s = await state(page).catch(() => '?');
        return { ok: s === 'failed', detail: `data-state is ${JSON.stringify(s)}` };
      }, 15000);
      const shown = await page.evaluate(() => ({
        text: document.getElementById('message-text').innerText,
        again: document.getElementById('again').innerText,
        focus: document.activeElement.id,
      }));
      check(`${c.name}: the page says so in words`, c.says.test(shown.text), shown.text);
      check(`${c.name}: a short plain message, none of the program's own text`, shown.text.length < 200 && !TECHNICAL.test(shown.text), shown.text);
      check(`${c.name}: "Try again", with the focus`, (await page.isVisible('#again')) && shown.again === 'Try again' && shown.focus === 'again', JSON.stringify(shown));
      // The fault mended, "Try again" loads the page anew and the program runs.
      server.setRoute(null);
      await page.click('#again');
      await running(page, `${c.name}: running after "Try again"`);
      await picture(page, `${c.name}: the try screen after "Try again"`, S.tryScreenFacts, 15000, `${c.name}, after "Try again": `, S.TRY_READY);
    } finally {
      await context.close();
      await server.close();
    }
  }

  step('Failures: vellmora.wasm served as another type');
  {
    const server = await serve(env.site, { route: (rel) => (rel === '/vellmora.wasm' ? { status: 200, type: 'application/octet-stream', body: wasm } : null) });
    const context = await env.newContext({ viewport: { width: 1000, height: 800 } });
    const page = await env.newPage(context);
    await page.goto(server.url);
    await running(page, 'the wasm as application/octet-stream: data-state "running"');
    await picture(page, 'the try screen', S.tryScreenFacts, 15000, 'the wasm as application/octet-stream: ', S.TRY_READY);
    await context.close();
    await server.close();
  }

  step('Failures: JavaScript off');
  {
    const context = await env.browser.newContext({ viewport: { width: 1000, height: 800 }, javaScriptEnabled: false });
    const page = await context.newPage();
    await page.goto(env.server.url);
    const text = await page.evaluate(() => document.body.innerText).catch(() => null);
    // With scripts off evaluate still works in Playwright (it runs in its own world).
    const visible = await page.isVisible('#message noscript p, #message p:not(#message-text)').catch(() => false);
    check('JavaScript off: the page says it needs JavaScript', /needs JavaScript/.test(text || '') && visible, text);
    check('JavaScript off: no "Loading" for ever', !(await page.isVisible('#message-text')));
    check('JavaScript off: no controls that cannot work', !(await page.isVisible('#bar')));
    await context.close();
  }

  step('Failures: the page opened from the disk');
  {
    const context = await env.newContext({ viewport: { width: 1000, height: 800 } });
    const page = await env.newPage(context, { expectErrors: true });
    await page.goto(`file://${path.resolve(env.site, 'index.html')}`);
    await until('from the disk: data-state "failed"', async () => ({ ok: (await state(page)) === 'failed' }), 10000);
    const text = await page.evaluate(() => document.getElementById('message-text').innerText);
    check('from the disk: it says the page must be served, and how (make serve-web)', /served by a web server/.test(text) && /make serve-web/.test(text), text);
    check('from the disk: no "Try again", which could not help', !(await page.isVisible('#again')));
    await context.close();
  }
}
