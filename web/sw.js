// The page's offline copy: after the first visit Vellmora I runs with no network. Each build
// names its files with its own version (the build's hash of them), so a new build is a new
// worker with a cache of its own: it fetches its files, takes over, and drops the old cache.
// The page itself always comes from the network when there is one, so that a new build is
// seen at once; its program files, named by version, come from the cache.
const kVersion = '@VERSION@';
const kCache = 'vellmora-' + kVersion;
const kFiles = ['./', 'vellmora.js?v=' + kVersion, 'vellmora.wasm?v=' + kVersion,
                'manifest.json', 'favicon.png', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache)
      .then((cache) => cache.addAll(kFiles.map((f) => new Request(f, {cache: 'no-cache'}))))
      .then(() => self.skipWaiting()));
});

// The page's request goes out while the worker is still starting (navigation preload), so that
// the worker costs a visit next to nothing.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith('vellmora-') && n !== kCache)
                                        .map((n) => caches.delete(n))))
      .then(() => self.registration.navigationPreload &&
                  self.registration.navigationPreload.enable())
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    event.respondWith(Promise.resolve(event.preloadResponse)
        .then((preloaded) => preloaded || fetch(request))
        .catch(() => caches.open(kCache).then((cache) =>
            cache.match('./').then((page) => page || Response.error()))));
    return;
  }
  event.respondWith(caches.open(kCache).then((cache) =>
      cache.match(request).then((kept) => kept || fetch(request))));
});
