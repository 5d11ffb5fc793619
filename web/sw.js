// The playground's service worker: keeps the page's files, so that after a
// first visit the page, its examples and vesk itself load without the
// server. Each file is asked of the network first, so that a new build
// shows at once; the kept copy serves when the network fails. What the
// page fetched as it loaded is kept as the browser has it, not fetched
// again.
'use strict';
const store = 'vesk-playground';
// The page itself is kept as './', which index.html also serves; the
// browser keeps the page's icon on its own.
const files = ['./', 'editor.js', 'playground.js', 'style.css', 'worker.js', 'deflate.js',
  'vesk-web.js', 'vesk-web.wasm', 'reference.html', 'reference.css', 'reference.js',
  'examples/index.json'];

// Keeps each of `paths`, taking what the browser has already fetched (the
// page has, as it loaded) rather than fetching it again.
async function keep(cache, paths) {
  await Promise.all(paths.map(async (path) => {
    const response = await fetch(path, { cache: 'force-cache' });
    if (!response.ok) {
      throw new TypeError(`${path}: ${response.status}`);
    }
    await cache.put(path, response);
  }));
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(store);
    await keep(cache, files);
    const names = await (await cache.match('examples/index.json')).json();
    await keep(cache, names.map((name) => `examples/${name}`));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') {
    return;
  }
  event.respondWith((async () => {
    try {
      const response = await fetch(event.request);
      if (response.ok) {
        const cache = await caches.open(store);
        await cache.put(event.request, response.clone());
      }
      return response;
    } catch (error) {
      const kept = await caches.match(event.request) ??
        (new URL(event.request.url).pathname.endsWith('/index.html') ? await caches.match('./') : undefined);
      if (kept) {
        return kept;
      }
      throw error;
    }
  })());
});
