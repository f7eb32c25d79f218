// The page around the game (linked in front of it with --pre-js): the loading line, the
// assets fetched from beside the page into the game's files, the sprites decoded, the
// keyboard and audio wake-up on the first key, full screen, downloads, the end.
/* global Module, FS, addRunDependency, removeRunDependency */
// The asset files come before this script, from the build's list of them (assets.js):
// QUANDRIX_FILES fetched whole; QUANDRIX_PRESENT, the files the game only opens to see
// they are there: its glyphs are built into the game, so the server is asked whether the
// font is there, and its bytes never come.
/* global QUANDRIX_FILES, QUANDRIX_PRESENT */
// The music's loudness beside the effects, as the native mixer plays the two.
var QUANDRIX_MUSIC_GAIN = 1.0;

Module.quandrix = (function () {
  var q = {
    images: {},
    presents: 0,
    keysTaken: [],
    onPresent: null,
    shots: [],
    ended: null,
  };
  var status = document.getElementById('status');
  var canvas = document.getElementById('screen');
  q.canvas = canvas;
  // The game writes its pixels with putImageData and the page reads them back: a canvas
  // kept in memory. Drawn through GL instead, WebKitGTK's web process crashed within a
  // minute of play on Mesa's software GL (docs/browser.md has the figures).
  q.context = canvas.getContext('2d', {alpha: false, willReadFrequently: true});

  q.say = function (text, isError) {
    status.textContent = text;
    status.className = isError ? 'error' : '';
  };

  // A turn of the page without a timer's delay: a message to ourselves.
  var channel = new MessageChannel();
  var waiting = [];
  channel.port1.onmessage = function () {
    var wake = waiting.shift();
    if (wake) wake();
  };
  q.turn = function (wake) {
    waiting.push(wake);
    channel.port2.postMessage(0);
  };

  q.offerFile = function (name, bytes) {
    var url = URL.createObjectURL(new Blob([bytes], {type: 'image/bmp'}));
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.textContent = name;
    var item = document.createElement('li');
    item.appendChild(link);
    document.getElementById('shots').appendChild(item);
    q.shots.push({name: name, size: bytes.length});
    link.click();
  };

  // --- audio: the mixer's channels on the page's audio, the music by a tracker player
  var audio = {context: null, channels: [], sounds: [], asked: [], started: [], music: null,
               musicWanted: false, player: null};
  q.audio = audio;
  audio.open = function (count) {
    if (!window.AudioContext) return false;
    for (var i = 0; i < count; i++) audio.channels.push(null);
    audio.opened = true;
    return true;
  };
  // The page's audio is made at the first key press (audio.wake), not when the game opens
  // it: making it holds the page up for tens of milliseconds on the way to the title, and
  // until that key browsers let it sound nothing anyway.
  audio.create = function () {
    audio.context = new AudioContext({sampleRate: 44100});
    audio.output = audio.context.createGain();
    audio.output.connect(audio.context.destination);
    audio.analyser = audio.context.createAnalyser();
    audio.output.connect(audio.analyser);
  };
  audio.close = function () {
    audio.freeMusic();
    if (audio.context) audio.context.close();
    audio.context = null;
    audio.opened = false;
  };
  // 8- and 16-bit PCM WAV, as the game's effects are.
  audio.load = function (name, bytes) {
    var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    var tag = function (at) {
      return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
    };
    if (bytes.length < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') return -1;
    var format = null;
    for (var at = 12; at + 8 <= bytes.length;) {
      var size = view.getUint32(at + 4, true);
      if (tag(at) === 'fmt ' && size >= 16) {
        format = {pcm: view.getUint16(at + 8, true), channels: view.getUint16(at + 10, true),
                  rate: view.getUint32(at + 12, true), bits: view.getUint16(at + 22, true)};
      } else if (tag(at) === 'data' && format && format.pcm === 1 &&
                 (format.bits === 8 || format.bits === 16) && format.channels > 0) {
        var step = format.bits / 8 * format.channels;
        var frames = Math.floor(Math.min(size, bytes.length - at - 8) / step);
        if (frames === 0) return -1;
        var buffer = new AudioBuffer({numberOfChannels: format.channels, length: frames,
                                      sampleRate: format.rate});
        for (var c = 0; c < format.channels; c++) {
          var out = buffer.getChannelData(c);
          for (var f = 0; f < frames; f++) {
            var p = at + 8 + f * step + c * format.bits / 8;
            out[f] = format.bits === 16 ? view.getInt16(p, true) / 32768 : (bytes[p] - 128) / 128;
          }
        }
        audio.sounds.push({name: name, buffer: buffer});
        return audio.sounds.length - 1;
      }
      at += 8 + size + (size & 1);
    }
    return -1;
  };
  audio.free = function (handle) {
    for (var i = 0; i < audio.channels.length; i++) {
      var playing = audio.channels[i];
      if (playing && playing.handle === handle) {
        playing.source.onended = null;
        playing.source.stop();
        audio.channels[i] = null;
      }
    }
  };
  audio.play = function (handle) {
    audio.asked.push(audio.sounds[handle].name);
    var i = audio.channels.indexOf(null);
    if (i < 0 || !audio.context) return -1;
    var source = audio.context.createBufferSource();
    source.buffer = audio.sounds[handle].buffer;
    source.connect(audio.output);
    var playing = {handle: handle, source: source};
    source.onended = function () {
      if (audio.channels[i] === playing) audio.channels[i] = null;
    };
    audio.channels[i] = playing;
    source.start();
    audio.started.push({sound: audio.sounds[handle].name, channel: i, at: performance.now()});
    return i;
  };
  audio.loadMusic = function (bytes) {
    if (bytes.length < 4 || String.fromCharCode(bytes[0], bytes[1], bytes[2], bytes[3]) !== 'IMPM')
      return false;
    audio.music = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    return true;
  };
  audio.freeMusic = function () {
    audio.musicWanted = false;
    if (audio.player) audio.player.stop();
    audio.player = null;
  };
  audio.playMusic = function () {
    audio.musicWanted = true;
    if (audio.awake) audio.startMusic();
  };
  audio.startMusic = function () {
    if (audio.player || !audio.music || !audio.context) return;
    var music = audio.music;
    import('./chiptune3.js').then(function (module) {
      if (!audio.musicWanted || audio.player) return;
      var player = new module.ChiptuneJsPlayer({context: audio.context, repeatCount: -1});
      audio.player = player;
      player.onInitialized(function () {
        var gain = audio.context.createGain();
        gain.gain.value = QUANDRIX_MUSIC_GAIN;
        player.gain.connect(gain);
        gain.connect(audio.output);
        audio.musicAnalyser = audio.context.createAnalyser();
        gain.connect(audio.musicAnalyser);
        player.play(music.slice(0));
      });
      player.onError(function (e) { console.error('music: ' + e.type); });
    }).catch(function (e) { console.error('music: ' + e); });
  };
  // Browsers let a page sound only after the player did something: the first key press.
  audio.wake = function () {
    if (audio.awake || !audio.opened) return;
    audio.awake = true;
    audio.create();
    audio.context.resume();
    if (audio.musicWanted) audio.startMusic();
  };
  return q;
})();

// --- the game's files, fetched from beside the page before it starts
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var q = Module.quandrix;
  addRunDependency('quandrix-assets');
  // One line until the game starts, not a count: a line that grew with each file would be
  // painted anew each time, the page's largest text, by which page audits time its load.
  q.say('Loading...');
  Promise.all(QUANDRIX_PRESENT.map(function (name) {
    return fetch(name, {method: 'HEAD'}).then(function (response) {
      // An empty stand-in: the game reports a missing file itself.
      if (response.ok) FS.writeFile('/' + name, new Uint8Array(0));
    });
  }).concat(QUANDRIX_FILES.map(function (name) {
    return fetch(name).then(function (response) {
      if (!response.ok) return null;  // the game reports the missing file itself
      return response.arrayBuffer();
    }).then(function (data) {
      if (data === null) return;
      FS.writeFile('/' + name, new Uint8Array(data));
      if (!/\.png$/.test(name)) return;
      return createImageBitmap(new Blob([data]), {premultiplyAlpha: 'none',
        colorSpaceConversion: 'none'}).then(function (bitmap) {
        var c = document.createElement('canvas');
        c.width = bitmap.width;
        c.height = bitmap.height;
        var context = c.getContext('2d', {willReadFrequently: true});
        context.drawImage(bitmap, 0, 0);
        q.images[name] = context.getImageData(0, 0, c.width, c.height);
      }, function () {});  // not a picture: the game reports it
    });
  }))).then(function () {
    q.say('');
    removeRunDependency('quandrix-assets');
  }, function (e) {
    q.say('Could not load the game: ' + e, true);
    console.error('Could not load the game: ' + e);
  });
});

// main returns through ASYNCIFY's rewind, where the runtime no longer looks at it: its
// result is taken here and ends the program, so the exit handlers run (the music stops).
/* global Asyncify, ExitStatus, exit */
Module.postRun = Module.postRun || [];
Module.postRun.push(function () {
  if (!Asyncify.currData) return;  // main already ended without waiting
  Asyncify.whenDone().then(function (status) {
    try {
      exit(status);
    } catch (e) {
      if (!(e instanceof ExitStatus)) throw e;
    }
  });
});
// The end of the program stops the game's code by throwing: that is no error to report.
window.addEventListener('error', function (e) {
  if (typeof ExitStatus !== 'undefined' && e.error instanceof ExitStatus) e.preventDefault();
});

Module.print = function (text) { console.log(text); };
// The game's one line on a fatal error: on the page and in the console.
Module.printErr = function (text) {
  Module.quandrix.say(text, true);
  console.error(text);
};
Module.onExit = function (status) {
  var q = Module.quandrix;
  q.ended = status;
  if (status === 0) q.say('The game has ended. Press a key, click or touch to play again.');
  // A new press: the Escape that ended the game, held on, repeats, and is no new start.
  var again = function (e) {
    if (e.type === 'keydown' &&
        (e.repeat || e.ctrlKey || e.altKey || e.metaKey || /^F\d/.test(e.key))) return;
    window.removeEventListener('keydown', again);
    window.removeEventListener('pointerdown', again);
    location.reload();
  };
  // The game ends in a turn of its own, never inside a key's event, so the key that ended
  // it is over; listening from now on, no press after the message is lost.
  window.addEventListener('keydown', again);
  window.addEventListener('pointerdown', again);
};

(function () {
  var q = Module.quandrix;
  var canvas = q.canvas;
  // A click gives the game the keyboard (and the page's audio its start).
  canvas.addEventListener('pointerdown', function () {
    canvas.focus();
    q.audio.wake();
  });
  window.addEventListener('keydown', function () { q.audio.wake(); }, true);
  document.getElementById('fullscreen').addEventListener('click', function () {
    document.documentElement.requestFullscreen().then(function () {
      // Escape stays the game's where the browser can lock it; elsewhere it leaves full screen.
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']);
      canvas.focus();
    }, function () {});
  });
  document.addEventListener('fullscreenchange', function () {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock)
      navigator.keyboard.unlock();
  });
  window.addEventListener('error', function (e) {
    if (!e.defaultPrevented) q.say('Error: ' + e.message, true);
  });
})();

// --- the first screen: the picture fitted beside or below the touch controls
(function () {
  var q = Module.quandrix;
  var canvas = q.canvas;
  var body = document.body;
  var play = document.getElementById('play');
  var pad = document.getElementById('pad');
  var buttons = document.getElementById('buttons');

  // The largest 4:3 picture that fits what the controls leave, scaled nearest (the canvas
  // is pixelated), as the native game's display is.
  q.fit = function () {
    var style = getComputedStyle(play);
    var w = play.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    var h = play.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
    var portrait = h > w;
    body.classList.toggle('portrait', portrait);
    if (body.classList.contains('touch')) {
      var gap = parseFloat(style.columnGap) || 0;
      if (portrait) h -= Math.max(pad.offsetHeight, buttons.offsetHeight) + gap;
      else w -= pad.offsetWidth + buttons.offsetWidth + 2 * gap;
    }
    // Sizes and places in whole CSS pixels: the browser lays out in 64ths of one, so only
    // those are whole device pixels at any whole pixel ratio.
    var unit = Math.max(1, Math.floor(Math.min(w / 4, h / 3)));
    canvas.style.width = 4 * unit + 'px';
    canvas.style.height = 3 * unit + 'px';
    // Centred, it may fall between pixels: moved onto them, each shown pixel is one pixel
    // of the game.
    canvas.style.left = canvas.style.top = '0';
    var r = canvas.getBoundingClientRect();
    canvas.style.left = Math.round(r.left) - r.left + 'px';
    canvas.style.top = Math.round(r.top) - r.top + 'px';
  };
  // A turned phone, a resized window, a safe area that moved: the first screen's box changes.
  if (window.ResizeObserver) new ResizeObserver(function () { q.fit(); }).observe(play);
  window.addEventListener('resize', q.fit);

  // Shown on a touch screen, at the first touch, and hidden again by a key of the keyboard
  // (the controls' own key events are the page's, not trusted ones).
  q.showControls = function (shown) {
    if (body.classList.contains('touch') === shown) return;
    body.classList.toggle('touch', shown);
    q.fit();
  };
  window.addEventListener('pointerdown', function (e) {
    if (e.pointerType === 'touch') q.showControls(true);
  }, true);
  window.addEventListener('keydown', function (e) {
    if (e.isTrusted) q.showControls(false);
  }, true);
  q.showControls(navigator.maxTouchPoints > 0);
  q.fit();

  // The controls press the game's own keys, as the keyboard does.
  var CODES = {'ArrowLeft': ['ArrowLeft', 37], 'ArrowUp': ['ArrowUp', 38],
    'ArrowRight': ['ArrowRight', 39], 'ArrowDown': ['ArrowDown', 40], 'Enter': ['Enter', 13],
    ' ': ['Space', 32], 'Escape': ['Escape', 27], 'F2': ['F2', 113]};
  q.press = function (key, down) {
    window.dispatchEvent(new KeyboardEvent(down ? 'keydown' : 'keyup', {key: key,
      code: CODES[key][0], keyCode: CODES[key][1], which: CODES[key][1], bubbles: true,
      cancelable: true}));
  };

  // The pad: one finger captured; the arrow is the one the angle from the centre points
  // at, so a thumb slides from one way to another, and held while the thumb stays.
  var ARROWS = {ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right'};
  var finger = null;
  var held = null;
  var hold = function (key) {
    if (key === held) return;
    if (held) {
      q.press(held, false);
      pad.querySelector('.' + ARROWS[held]).classList.remove('held');
    }
    held = key;
    if (key) {
      q.press(key, true);
      pad.querySelector('.' + ARROWS[key]).classList.add('held');
    }
  };
  var aim = function (e) {
    var r = pad.getBoundingClientRect();
    var dx = e.clientX - (r.left + r.width / 2);
    var dy = e.clientY - (r.top + r.height / 2);
    if (Math.abs(dx) < r.width * 0.08 && Math.abs(dy) < r.height * 0.08) return held;
    if (Math.abs(dx) > Math.abs(dy)) return dx > 0 ? 'ArrowRight' : 'ArrowLeft';
    return dy > 0 ? 'ArrowDown' : 'ArrowUp';
  };
  pad.addEventListener('pointerdown', function (e) {
    e.preventDefault();
    if (finger !== null) return;
    finger = e.pointerId;
    pad.setPointerCapture(e.pointerId);
    q.audio.wake();
    hold(aim(e));
  });
  pad.addEventListener('pointermove', function (e) {
    if (e.pointerId === finger) hold(aim(e));
  });
  var lift = function (e) {
    if (e.pointerId !== finger) return;
    finger = null;
    hold(null);
  };
  pad.addEventListener('pointerup', lift);
  pad.addEventListener('pointercancel', lift);
  pad.addEventListener('lostpointercapture', lift);

  // The buttons: each its key, down while the finger stays on it.
  Array.prototype.forEach.call(buttons.querySelectorAll('button'), function (button) {
    var key = button.getAttribute('data-key');
    var pointer = null;
    button.addEventListener('pointerdown', function (e) {
      e.preventDefault();
      if (pointer !== null) return;
      pointer = e.pointerId;
      button.setPointerCapture(e.pointerId);
      button.classList.add('held');
      q.audio.wake();
      q.press(key, true);
    });
    var up = function (e) {
      if (e.pointerId !== pointer) return;
      pointer = null;
      button.classList.remove('held');
      q.press(key, false);
    };
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('lostpointercapture', up);
  });
  // Gamepads in the standard mapping press the same keys: the d-pad and the left stick
  // (past a dead zone, its stronger axis) hold the arrows, A is Return, Start is Space,
  // Back is Escape, Y is F2. Read once a frame while a pad is connected.
  var PAD_BUTTONS = [[12, 'ArrowUp'], [13, 'ArrowDown'], [14, 'ArrowLeft'], [15, 'ArrowRight'],
    [0, 'Enter'], [9, ' '], [8, 'Escape'], [3, 'F2']];
  var DEAD_ZONE = 0.5;
  var padHeld = {};
  var padsPressed = function () {
    var keys = {};
    var pads = navigator.getGamepads ? navigator.getGamepads() : [];
    var connected = false;
    Array.prototype.forEach.call(pads, function (p) {
      if (!p || !p.connected) return;
      connected = true;
      PAD_BUTTONS.forEach(function (b) {
        if (p.buttons[b[0]] && p.buttons[b[0]].pressed) keys[b[1]] = true;
      });
      var x = p.axes[0] || 0, y = p.axes[1] || 0;
      if (Math.max(Math.abs(x), Math.abs(y)) > DEAD_ZONE) {
        if (Math.abs(x) > Math.abs(y)) keys[x > 0 ? 'ArrowRight' : 'ArrowLeft'] = true;
        else keys[y > 0 ? 'ArrowDown' : 'ArrowUp'] = true;
      }
    });
    return connected ? keys : null;
  };
  var reading = false;
  var readPads = function () {
    var keys = padsPressed();
    var now = keys || {};
    var pressed = false;
    Object.keys(padHeld).forEach(function (key) {
      if (!now[key]) q.press(key, false);
    });
    Object.keys(now).forEach(function (key) {
      if (!padHeld[key]) {
        q.press(key, true);
        pressed = true;
      }
    });
    padHeld = now;
    if (pressed) {
      q.audio.wake();
      q.showControls(false);
    }
    reading = keys !== null;
    if (reading) requestAnimationFrame(readPads);
  };
  window.addEventListener('gamepadconnected', function () {
    if (!reading) {
      reading = true;
      requestAnimationFrame(readPads);
    }
  });

  // No long-press menu, text selection or double-tap zoom on the controls.
  [pad, buttons].forEach(function (controls) {
    controls.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    controls.addEventListener('touchstart', function (e) { e.preventDefault(); },
                              {passive: false});
  });
})();

// --- offline: every file of the site cached by the service worker the build writes,
// registered once the title is shown: until then nothing shares the link with what the
// title needs, and then the worker takes the page's own copies. q.offline settles when
// the worker serves the page, or when there will be none.
Module.quandrix.offline = new Promise(function (settled) {
  var q = Module.quandrix;
  if (!('serviceWorker' in navigator) || location.protocol === 'file:') return settled();
  var workers = navigator.serviceWorker;
  if (workers.controller) settled();
  workers.addEventListener('controllerchange', settled);
  var register = function () {
    workers.register('sw.js').then(function (registration) {
      var worker = registration.installing || registration.waiting;
      if (!worker) return settled();
      worker.addEventListener('statechange', function () {
        if (worker.state === 'activated' || worker.state === 'redundant') settled();
      });
    }).catch(function (e) {
      console.warn('no offline copy: ' + e);
      settled();
    });
  };
  var title = setInterval(function () {
    if (!q.firstPresentAt && q.ended === null) return;
    clearInterval(title);
    if (q.firstPresentAt) register();
    else settled();
  }, 100);
});
// The music player comes from the worker's cache: a key pressed while the worker
// installs waits for it, which fetches the player anyway, rather than fetching it twice.
(function () {
  var audio = Module.quandrix.audio;
  var start = audio.startMusic;
  audio.startMusic = function () { Module.quandrix.offline.then(start); };
})();
