// Keeps the page for offline use once it has been opened from a server:
// every file is answered from the cache at once and refreshed from the
// network behind it, so a new build is picked up at the next visit.
"use strict";
const kCache = "corvane-v2";
const kFiles = ["./", "index.html", "corvane.js", "corvane-machine.js", "demo-cart.js", "manifest.webmanifest",
                "icon-192.png", "icon-512.png", "favicon.ico"];

self.addEventListener("install", (e) => {
  e.waitUntil(caches.open(kCache).then((c) => c.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== kCache).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (e) => {
  if (e.request.method !== "GET" || new URL(e.request.url).origin !== self.location.origin) return;
  e.respondWith(caches.open(kCache).then(async (cache) => {
    const cached = await cache.match(e.request, { ignoreSearch: true });
    const fresh = fetch(e.request).then((response) => {
      if (response.ok) cache.put(e.request, response.clone());
      return response;
    });
    if (cached) {
      fresh.catch(() => {});
      return cached;
    }
    return fresh;
  }));
});
