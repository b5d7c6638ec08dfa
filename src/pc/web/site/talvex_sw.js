// The service worker of the talvex page: it keeps the site in one cache
// (all of it but the PNG icons, which a browser that installs the page as
// an app keeps itself), so the page, once opened, starts again with no
// network.
//
// Each version of the site has a cache of its own, named by a digest of
// every file in it (make_site.py writes it in below). A new version is
// fetched whole into its own cache (revalidated, never taken stale from
// the browser's HTTP cache) before it takes over; only then are the caches
// of older versions of this site deleted. A version that cannot be fetched
// whole never takes over, and the old one stays.
'use strict';

const VERSION = '@VERSION@';
// The program and the catalogue go out packed where the browser can unpack
// them (DecompressionStream), and plain where it cannot, as the page asks.
const FILES = @CACHED@.concat(typeof DecompressionStream === 'function' ? @PACKED@ : @PLAIN@);
const PREFIX = 'talvex ' + self.registration.scope + ' ';
const CACHE = PREFIX + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(FILES.map((name) => new Request(name, { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The README is kept gzipped (the page never loads it itself) and
// unpacked here when it is read.
async function unpacked(cache, name, type) {
  const packed = await cache.match(name);
  if (!packed) return undefined;
  const body = packed.body.pipeThrough(new DecompressionStream('gzip'));
  return new Response(body, { headers: { 'Content-Type': type } });
}

// The site's own files come from the cache, the rest (a shared catalogue
// on another host) from the network as the page asked. A page's address
// may carry settings (?catalogue=...): the page is the same file.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin || !url.href.startsWith(self.registration.scope)) return;
  const page = request.mode === 'navigate';
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const own = await cache.match(request, { ignoreSearch: page })
      || (page && url.pathname.endsWith('/index.html') ? await cache.match('./') : undefined)
      || (page && url.pathname.endsWith('/README.html') && FILES.includes('README.html.gz')
        ? await unpacked(cache, 'README.html.gz', 'text/html; charset=utf-8') : undefined);
    return own || fetch(request);
  })());
});
