// Keeps the page's own files, so that once visited the editor opens without a network
// and a browser can install it. The list and the cache's name are filled in when the site
// is built: a new build replaces the files kept by the one before.
'use strict';

const kCache = 'valdrake-hacker-@SITE_VERSION@';
const kFiles = [@SITE_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
  // Where the browser can, it serves the kept files itself, without starting this worker
  // on every visit; a file that is not kept is fetched, as the handler below does.
  if (event.addRoutes) {
    event.waitUntil(event.addRoutes({ condition: { requestMethod: 'GET' }, source: { cacheName: kCache } })
      .catch(() => {}));
  }
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n !== kCache).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

// The page's files from the cache first; nothing else is ever asked for.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(
    caches.open(kCache)
      .then((cache) => cache.match(event.request, { ignoreSearch: true }))
      .then((kept) => kept || fetch(event.request)));
});
