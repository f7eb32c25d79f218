// The page's side of src/web/page.h and wait.h: the canvas, downloads, decoded
// sprites, the audio and the waits. Linked into the game with --js-library.
mergeInto(LibraryManager.library, {
  page_put_area: function (screen, x, y, w, h) {
    var q = Module.quandrix;
    var image = q.context.createImageData(w, h);
    var out = image.data;
    var o = 0;
    for (var row = 0; row < h; row++) {
      var s = (screen >> 2) + (y + row) * 640 + x;
      for (var col = 0; col < w; col++) {
        var p = HEAPU32[s + col];
        out[o++] = (p >>> 16) & 255;
        out[o++] = (p >>> 8) & 255;
        out[o++] = p & 255;
        out[o++] = 255;
      }
    }
    q.context.putImageData(image, x, y);
  },
  page_presented: function (whole) {
    var q = Module.quandrix;
    q.presents++;
    if (!q.firstPresentAt) q.firstPresentAt = performance.now();
    if (q.onPresent) q.onPresent(whole !== 0);
  },
  page_key_taken: function (sym, down) {
    Module.quandrix.keysTaken.push([sym, down !== 0]);
  },
  page_offer_file: function (name, bytes, length) {
    Module.quandrix.offerFile(UTF8ToString(name), HEAPU8.slice(bytes, bytes + length));
  },
  page_image_size: function (file, w, h) {
    var image = Module.quandrix.images[UTF8ToString(file)];
    if (!image) return 0;
    HEAP32[w >> 2] = image.width;
    HEAP32[h >> 2] = image.height;
    return 1;
  },
  page_image_pixels: function (file, out) {
    var image = Module.quandrix.images[UTF8ToString(file)];
    var d = image.data;
    for (var i = 0, n = image.width * image.height; i < n; i++)
      HEAPU32[(out >> 2) + i] = (d[4 * i] << 16) | (d[4 * i + 1] << 8) | d[4 * i + 2];
  },
  page_wait__deps: ['$Asyncify'],
  page_wait: function (ms) {
    var q = Module.quandrix;
    return Asyncify.handleSleep(function (wakeUp) {
      if (ms > 0 && !q.hurry) {
        q.timerWait = {timer: setTimeout(function () { q.timerWait = null; wakeUp(); }, ms),
                       wake: wakeUp};
      } else {
        q.turn(wakeUp);
      }
    });
  },
  page_hurry: function (on) {
    var q = Module.quandrix;
    q.hurry = on !== 0;
    if (q.hurry && q.timerWait) {
      clearTimeout(q.timerWait.timer);
      q.turn(q.timerWait.wake);
      q.timerWait = null;
    }
  },
  page_audio_open: function (channels) {
    return Module.quandrix.audio.open(channels) ? 1 : 0;
  },
  page_audio_close: function () {
    Module.quandrix.audio.close();
  },
  page_sound_load: function (name, bytes, length) {
    return Module.quandrix.audio.load(UTF8ToString(name), HEAPU8.slice(bytes, bytes + length));
  },
  page_sound_free: function (handle) {
    Module.quandrix.audio.free(handle);
  },
  page_sound_play: function (handle) {
    return Module.quandrix.audio.play(handle);
  },
  page_music_load: function (bytes, length) {
    return Module.quandrix.audio.loadMusic(HEAPU8.slice(bytes, bytes + length)) ? 1 : 0;
  },
  page_music_free: function () {
    Module.quandrix.audio.freeMusic();
  },
  page_music_play: function () {
    Module.quandrix.audio.playMusic();
  },
});
