// The site offline: every file of one build in one cache named by the build's content
// (the build fills in BUILD and FILES, each file with its SHA-256). A page is served
// whole by the build that served it, never a mix: a new build is fetched and checked
// file by file in the background, the next page loaded is the new build's, and a page
// still open keeps the build it started with until it is closed.
/* global self, caches, clients */
var BUILD = '@BUILD@';
var FILES = @FILES@;
var PREFIX = 'quandrix-';
var CACHE = PREFIX + BUILD;
var PAGES = 'quandrix-pages';  // which build each open page came from

function hex(buffer) {
  return Array.prototype.map.call(new Uint8Array(buffer), function (b) {
    return ('0' + b.toString(16)).slice(-2);
  }).join('');
}

// Each file from the server itself (not the browser's HTTP cache), checked against the
// build's hash: a server caught halfway through an update fails the install, and the
// build before stays.
function fetchChecked(name) {
  return fetch(new Request(name, {cache: 'reload'})).then(function (response) {
    if (!response.ok) throw new Error(name + ': ' + response.status);
    return response.arrayBuffer().then(function (bytes) {
      return crypto.subtle.digest('SHA-256', bytes).then(function (digest) {
        if (hex(digest) !== FILES[name]) throw new Error(name + ' is not of build ' + BUILD);
        return new Response(bytes, {headers: response.headers});
      });
    });
  });
}

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return Promise.all(Object.keys(FILES).map(function (name) {
      return fetchChecked(name).then(function (response) { return cache.put(name, response); });
    }));
  }).then(function () { return self.skipWaiting(); }));
});

function pageBuilds() {
  return caches.open(PAGES).then(function (pages) {
    return pages.match('builds').then(function (r) { return r ? r.json() : {}; });
  });
}

function savePageBuilds(builds) {
  return caches.open(PAGES).then(function (pages) {
    return pages.put('builds', new Response(JSON.stringify(builds)));
  });
}

// The builds no open page uses are dropped.
function tidy(extra) {
  return Promise.all([pageBuilds(), clients.matchAll({type: 'window', includeUncontrolled: true}),
                      caches.keys()]).then(function (all) {
    var builds = all[0], open = all[1], names = all[2];
    var kept = {};
    var used = {};
    used[CACHE] = true;
    open.forEach(function (client) {
      if (builds[client.id]) {
        kept[client.id] = builds[client.id];
        used[builds[client.id]] = true;
      }
    });
    if (extra) {
      kept[extra] = CACHE;
      used[CACHE] = true;
    }
    return Promise.all(names.filter(function (name) {
      return name.indexOf(PREFIX) === 0 && name !== PAGES && !used[name];
    }).map(function (name) { return caches.delete(name); })).then(function () {
      return savePageBuilds(kept);
    });
  });
}

self.addEventListener('activate', function (event) {
  event.waitUntil(tidy(null));
});

function fileName(request) {
  var path = new URL(request.url).pathname;
  var scope = new URL(self.registration.scope).pathname;
  var name = path.indexOf(scope) === 0 ? path.slice(scope.length) : path;
  return name === '' ? 'index.html' : name;
}

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    // A page loaded now is this build's, and keeps it.
    event.respondWith(caches.open(CACHE).then(function (cache) {
      return cache.match('index.html');
    }).then(function (response) {
      if (!response) return fetch(request);
      event.waitUntil(tidy(event.resultingClientId));
      return response;
    }));
    return;
  }
  var name = fileName(request);
  if (!FILES[name]) return;
  event.respondWith(pageBuilds().then(function (builds) {
    return caches.open(builds[event.clientId] || CACHE);
  }).then(function (cache) {
    return cache.match(name);
  }).then(function (response) {
    return response || fetch(request);
  }));
});
