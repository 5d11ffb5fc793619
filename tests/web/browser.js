// What the page's test and benchmark share: the chromium to drive, the
// playwright-core to drive it with, and a static server of the built page.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');

// Chromium: $VESK_CHROMIUM, else chromium or chromium-browser on PATH, or
// null.
function findChromium() {
  if (process.env.VESK_CHROMIUM) {
    return process.env.VESK_CHROMIUM;
  }
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

// playwright-core from web/node_modules (npm ci --prefix web), or null.
function loadPlaywright() {
  try {
    return require(require.resolve('playwright-core', { paths: [path.join(root, 'web')] }));
  } catch {
    return null;
  }
}

// Chromium's switches for a quiet headless run, beside `extra`.
const launchArgs = (extra = []) => ['--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', ...extra];

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.vsk': 'text/plain; charset=utf-8',
  '.wasm': 'application/wasm',
};

// A static server of the playground folder, as python3 -m http.server is.
// `stop()` closes it and every connection it has open.
function serve(dir) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  server.stop = () => {
    server.close();
    server.closeAllConnections();
  };
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

module.exports = { findChromium, launchArgs, loadPlaywright, root, serve };
