// Crossroads' service worker: keeps this build's files in a cache of its own at the first load,
// so the game starts and plays with the network off. The build writes its version and file
// list in here, so a new build is a new worker: it fills a new cache, takes over, and deletes
// the caches of older builds; a page already open keeps its build until it is loaded again.
"use strict";

const VERSION = "@VERSION@";
const FILES = @FILES@;
const CACHE = "crossroads-" + VERSION;

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches.open(CACHE)
      // Revalidated with the server, never taken from the browser's HTTP cache unchecked, so
      // the cache holds this build's files and no older ones.
      .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: "no-cache" }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(
        keys.filter((key) => key.startsWith("crossroads-") && key !== CACHE).map((key) => caches.delete(key))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  // The page's options live in its query (?trace): the file is the same.
  event.respondWith(
    caches.open(CACHE)
      .then((cache) => cache.match(request, { ignoreSearch: true }))
      .then((hit) => hit || fetch(request)));
});
