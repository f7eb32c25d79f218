// The site offline: every file of one build in one cache named by the build's content
// (the build fills in BUILD and FILES, each file with its SHA-256). A page is served
// whole by the build that served it, never a mix: a new build is fetched and checked
// file by file in the background, the next page loaded is the new build's, and a page
// still open keeps the build it started with until it is closed.
/* global self, caches, clients */
var BUILD = '@BUILD@';
var FILES = @FILES@;
// The files the page only checks are there, with their sizes: never fetched, answered
// from this list.
var PRESENT = @PRESENT@;
var PREFIX = 'quandrix-';
var CACHE = PREFIX + BUILD;
var PAGES = 'quandrix-pages';  // which build each open page came from

function hex(buffer) {
  return Array.prototype.map.call(new Uint8Array(buffer), function (b) {
    return ('0' + b.toString(16)).slice(-2);
  }).join('');
}

// The response's bytes if they are the build's file, else null.
function checked(name, response) {
  if (!response.ok) return null;
  return response.arrayBuffer().then(function (bytes) {
    return crypto.subtle.digest('SHA-256', bytes).then(function (digest) {
      if (hex(digest) !== FILES[name]) return null;
      return new Response(bytes, {headers: {'Content-Type': response.headers.get('Content-Type')}});
    });
  });
}

// Each file as the page already has it, in the browser's HTTP cache (the page registers
// the worker once its title is shown, so everything the title needed is there), else
// from the server itself; checked against the build's hash either way. A copy of another
// build is fetched again from the server, and a server caught halfway through an update
// fails the install, so the build before stays.
function fetchChecked(name, url) {
  return fetch(new Request(url, {cache: 'only-if-cached', mode: 'same-origin'})).then(
    function (response) { return checked(name, response); },
    function () { return null; }
  ).then(function (kept) {
    return kept || fetch(new Request(url, {cache: 'reload'})).then(function (response) {
      return checked(name, response);
    }).then(function (fetched) {
      if (!fetched) throw new Error(name + ' is not of build ' + BUILD);
      return fetched;
    });
  });
}

// The page's own address for index.html: what the browser keeps it under.
function pageUrl() {
  return clients.matchAll({type: 'window', includeUncontrolled: true}).then(function (open) {
    var scope = self.registration.scope;
    for (var i = 0; i < open.length; i++) {
      var url = open[i].url.split('#')[0];
      if (url === scope || url === scope + 'index.html') return url;
    }
    return 'index.html';
  });
}

self.addEventListener('install', function (event) {
  event.waitUntil(Promise.all([caches.open(CACHE), pageUrl()]).then(function (opened) {
    var cache = opened[0], page = opened[1];
    return Promise.all(Object.keys(FILES).map(function (name) {
      return fetchChecked(name, name === 'index.html' ? page : name).then(function (response) {
        return cache.put(name, response);
      });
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

// The builds no open page uses are dropped; the pages given are this build's.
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
    extra.forEach(function (id) { kept[id] = CACHE; });
    return Promise.all(names.filter(function (name) {
      return name.indexOf(PREFIX) === 0 && name !== PAGES && !used[name];
    }).map(function (name) { return caches.delete(name); })).then(function () {
      return savePageBuilds(kept);
    });
  });
}

// An open page no build holds yet came from the server, as this build (the install took
// the page's own copies): it is served from now on by this cache, so what it fetches
// later (the music player) is not fetched again.
self.addEventListener('activate', function (event) {
  event.waitUntil(Promise.all([pageBuilds(), clients.matchAll({type: 'window', includeUncontrolled: true})])
    .then(function (all) {
      var builds = all[0];
      return all[1].filter(function (client) { return !builds[client.id]; })
        .map(function (client) { return client.id; });
    }).then(tidy).then(function () { return clients.claim(); }));
});

function fileName(request) {
  var path = new URL(request.url).pathname;
  var scope = new URL(self.registration.scope).pathname;
  var name = path.indexOf(scope) === 0 ? path.slice(scope.length) : path;
  return name === '' ? 'index.html' : name;
}

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (new URL(request.url).origin !== self.location.origin) return;
  var name = fileName(request);
  if (request.method === 'HEAD' && PRESENT[name] !== undefined) {
    event.respondWith(new Response(null, {headers: {'Content-Length': String(PRESENT[name])}}));
    return;
  }
  if (request.method !== 'GET') return;
  if (request.mode === 'navigate' && name === 'index.html') {
    // The game's page loaded now is this build's, and keeps it. Any other page in the
    // scope is the host's (a licence, a page of the site beside the game): the build's
    // own files below, the rest from the network as if there were no worker.
    event.respondWith(caches.open(CACHE).then(function (cache) {
      return cache.match('index.html');
    }).then(function (response) {
      if (!response) return fetch(request);
      event.waitUntil(tidy([event.resultingClientId]));
      return response;
    }));
    return;
  }
  if (!FILES[name]) return;
  event.respondWith(pageBuilds().then(function (builds) {
    return caches.open(builds[event.clientId] || CACHE);
  }).then(function (cache) {
    return cache.match(name);
  }).then(function (response) {
    return response || fetch(request);
  }));
});
