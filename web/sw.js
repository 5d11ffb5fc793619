// The playground's service worker: keeps the page's files, so that after a
// first visit the page, its examples and vesk itself load without the
// server. Each file is asked of the network first, so that a new build
// shows at once; the kept copy serves when the network fails.
'use strict';
const store = 'vesk-playground';
const files = ['./', 'index.html', 'editor.js', 'playground.js', 'style.css', 'worker.js', 'deflate.js',
  'vesk-web.js', 'vesk-web.wasm', 'favicon.svg', 'reference.html', 'reference.css', 'reference.js',
  'examples/index.json'];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(store);
    await cache.addAll(files);
    const names = await (await cache.match('examples/index.json')).json();
    await cache.addAll(names.map((name) => `examples/${name}`));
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
      const kept = await caches.match(event.request);
      if (kept) {
        return kept;
      }
      throw error;
    }
  })());
});
