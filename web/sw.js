// SPDX-License-Identifier: GPL-2.0-or-later
// The page's service worker: every file of the page in one cache per build, so it flies offline.
'use strict';

// Filled in by the build: a name made from the files' contents, and the files.
const kCache = 'warpfield-@BUILD@';
const kFiles = [@FILES@];

self.addEventListener('install', event => {
  // Past the browser's HTTP cache, so a new build never caches an old file.
  event.waitUntil(caches.open(kCache)
    .then(cache => cache.addAll(kFiles.map(file => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(name => name.startsWith('warpfield-') && name !== kCache)
                                    .map(name => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's files from the cache; anything else (a flight script, say) from the network. A
// page address with settings in its query is the same page.
self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(kCache)
    .then(cache => cache.match(request, { ignoreSearch: request.mode === 'navigate' }))
    .then(hit => hit || fetch(request)));
});
