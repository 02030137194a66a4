// The page around the game: the loading bar, the end screen, full screen on the
// first touch. A file of its own: the server's Content-Security-Policy allows no
// inline script.
var bar = document.querySelector('#bar > div');
var bytes = document.getElementById('bytes');
function mb(n) { return (n / 1048576).toFixed(1); }
var Module = {
  canvas: document.getElementById('canvas'),
  // The content package reports its download as "(loaded/total)".
  setStatus: function (text) {
    var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
    if (!m) return;
    var loaded = +m[1], total = +m[2];
    bar.style.width = (total ? 100 * loaded / total : 0) + '%';
    bytes.textContent = mb(loaded) + ' / ' + mb(total) + ' MB';
  },
  onRuntimeInitialized: function () {
    document.getElementById('loading').style.display = 'none';
  },
  onGameEnded: function () {
    // Quitting leaves the page at its start: a tap begins a new game.
    document.getElementById('canvas').style.display = 'none';
    var ended = document.getElementById('ended');
    ended.style.display = 'flex';
    ended.onclick = function () { location.reload(); };
  },
  print: function (t) { console.log(t); },
  printErr: function (t) { console.warn(t); }
};
// Full screen on the first touch, where the browser allows it (phones mostly do).
function goFullscreen() {
  var el = document.documentElement;
  var req = el.requestFullscreen || el.webkitRequestFullscreen;
  if (req && !document.fullscreenElement) {
    try { var p = req.call(el, { navigationUI: 'hide' }); if (p && p.catch) p.catch(function () {}); }
    catch (e) {}
  }
}
document.addEventListener('touchend', goFullscreen, { once: true });

// Browsers start sound only from a gesture; touchstart is not one, so a drag that
// begins the game would leave it silent. Until the sound runs, every tap or release
// tries again; the game's mixer waits meanwhile, so no music is lost or doubled.
function unlockAudio() {
  var ctx = Module.SDL2 && Module.SDL2.audioContext;
  if (!ctx) return;
  if (ctx.state === 'suspended') ctx.resume();
  if (ctx.state === 'running') {
    ['touchend', 'pointerup', 'keydown'].forEach(function (t) {
      document.removeEventListener(t, unlockAudio, true);
    });
  }
}
['touchend', 'pointerup', 'keydown'].forEach(function (t) {
  document.addEventListener(t, unlockAudio, true);
});
document.getElementById('canvas').addEventListener('contextmenu', function (e) { e.preventDefault(); });
document.addEventListener('gesturestart', function (e) { e.preventDefault(); });

// The game's text fields type through a hidden input, which opens the phone's
// keyboard and composes Chinese (IME); finished text goes to the game, and the keys
// the game handles itself (Backspace, Enter) reach it as key presses. Its own
// keypress would be typed a second time by SDL, so it stops here.
(function () {
  var ime = document.getElementById('ime');
  var composing = false;
  function send(text) {
    if (text && Module.ccall) Module.ccall('qv_page_text', null, ['string'], [text]);
    ime.value = '';
  }
  Module.textInput = function (open) {
    if (open) { ime.value = ''; ime.focus({ preventScroll: true }); }
    else ime.blur();
  };
  ime.addEventListener('compositionstart', function () { composing = true; });
  ime.addEventListener('compositionend', function (e) { composing = false; send(e.data); });
  ime.addEventListener('input', function (e) { if (!composing && !e.isComposing) send(ime.value); });
  ime.addEventListener('keypress', function (e) { e.stopPropagation(); }, true);
})();
