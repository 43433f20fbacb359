// A small static file server for the site under test: 127.0.0.1 only, a free port, the right
// content types (the wasm one above all, or the browser refuses to stream-compile it), and
// nothing cached between runs. It remembers what it could not serve, so that a page asking for
// a missing file shows up in the report.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.data': 'application/octet-stream',
};

export function contentType(file) {
  return TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
}

export async function serve(rootDir) {
  const root = fs.realpathSync(rootDir);
  const missing = [];
  const served = [];
  const server = http.createServer((req, res) => {
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, path.normalize(rel));
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        // The browser asks for an icon by itself; a site without one is no fault.
        if (rel === '/favicon.ico') {
          res.writeHead(204).end();
          return;
        }
        missing.push(rel);
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      served.push(rel);
      res.writeHead(200, {
        'Content-Type': contentType(file),
        'Content-Length': data.length,
        'Cache-Control': 'no-store',
      });
      res.end(req.method === 'HEAD' ? undefined : data);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    missing,
    served,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
