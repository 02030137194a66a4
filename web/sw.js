// The installed game's offline copy: the whole build in one cache named by its build
// id, filled on install and served from then on. A new build's worker fills its own
// cache next to the old one and only once that is complete takes over and drops the
// old, so an update cut half-way leaves the installed game as it was.
const BUILD = '@BUILD@';
const FILES = @FILES@;
const PREFIX = 'quivra-';
const CACHE = PREFIX + BUILD;
const base = new URL('./', self.location).pathname;
// Hashed names never change, so the copy the page just loaded (in the HTTP cache) is
// the right one; the rest must be asked of the server.
const hashed = /\.[0-9a-f]{12}\.[a-z]+$/;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    try {
      // All or nothing: addAll stores no file unless every one arrived.
      await cache.addAll(FILES.map((f) => new Request(f, { cache: hashed.test(f) ? 'default' : 'no-cache' })));
    } catch (e) {
      await caches.delete(CACHE);
      throw e;
    }
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  // The game's API, the share service and everything outside the page's folder go to
  // the network as they do natively: offline they fail, and the game says so.
  if (url.origin !== self.location.origin || !url.pathname.startsWith(base)) return;
  const name = url.pathname.slice(base.length);
  // The page answers for its folder and any address below it (?from=share&ref=N too).
  const key = FILES.includes(name) ? name : request.mode === 'navigate' || name === '' ? 'index.html' : null;
  if (!key) return;
  // Looked up without opening the cache: a late request to a replaced worker must not
  // bring its deleted cache back empty.
  event.respondWith(caches.match(key, { cacheName: CACHE }).then((hit) => hit || fetch(request)));
});
