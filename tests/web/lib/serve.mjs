// A small static file server for the site under test: 127.0.0.1 only, a free port, the right
// content types (the wasm one above all, or the browser refuses to stream-compile it), and
// nothing cached between runs. It remembers what it could not serve, so that a page asking for
// a missing file shows up in the report.
//
// For the failures a page must survive, `route(path)` may answer a request itself ({status,
// type, body}; {destroy: true} to drop the connection; null for the file as it is), and `down`
// makes the server drop every connection at once, as if the network were gone.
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

export async function serve(rootDir, { route = null } = {}) {
  const root = fs.realpathSync(rootDir);
  const missing = [];
  const served = [];
  const sockets = new Set();
  const control = { down: false, route };
  const server = http.createServer((req, res) => {
    if (control.down) {
      req.socket.destroy();
      return;
    }
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (rel.endsWith('/')) rel += 'index.html';
    const answer = control.route && control.route(rel, req);
    if (answer && answer.destroy) {
      req.socket.destroy();
      return;
    }
    if (answer) {
      res.writeHead(answer.status, { 'Content-Type': answer.type || 'text/plain', 'Cache-Control': 'no-store' });
      res.end(req.method === 'HEAD' ? undefined : answer.body);
      return;
    }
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
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    missing,
    served,
    // Gone, or back: while down, open connections are cut too.
    setDown: (down) => {
      control.down = down;
      if (down) for (const s of sockets) s.destroy();
    },
    setRoute: (r) => {
      control.route = r;
    },
    close: () => new Promise((resolve) => {
      for (const s of sockets) s.destroy();
      server.close(resolve);
    }),
  };
}
