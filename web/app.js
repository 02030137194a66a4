// The page as an installed app: the build it is, the offline copy (a service worker)
// and the browser's offer to put the game on the home screen. Loaded after shell.js,
// whose Module it extends.
var build = (document.querySelector('meta[name="quivra-build"]') || {}).content || '';
console.log('Quivra build ' + build);

(function () {
  var started = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = function () {
    if (started) started();
    // Registered once the game runs: the worker's copy of the build then comes from
    // the HTTP cache the page has just filled instead of a second download. Once it is
    // there the browser itself checks for a new build on every visit (and would hold a
    // second register() behind that check).
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.getRegistration().then(function (reg) {
        return reg || navigator.serviceWorker.register('sw.js', { scope: './' });
      }).catch(function (e) {
        console.warn('no offline copy of the game: ' + e);
      });
    }
    offerUntil(Date.now() + 3000);  // the page's start lasts through the splash
  };
  var ended = Module.onGameEnded;
  Module.onGameEnded = function () {
    if (ended) ended();
    offerUntil(Infinity);
  };

  // The browser's install prompt (Android's Chromium and other Chromium browsers fire
  // it; elsewhere nothing is shown). Offered once: taken or dismissed, never again.
  var key = 'quivraInstallOffered';
  var offer = document.getElementById('install');
  var prompt = null, until = Infinity, timer = 0;
  var zh = /^zh/i.test(navigator.language || 'zh');
  document.getElementById('install-add').textContent = zh ? '添加到主屏幕' : 'Add to home screen';
  function done() {
    try { localStorage.setItem(key, '1'); } catch (e) {}
    prompt = null;
    offer.hidden = true;
  }
  function offered() {
    try { return localStorage.getItem(key) === '1'; } catch (e) { return false; }
  }
  function show() {
    clearTimeout(timer);
    offer.hidden = !prompt || offered() || Date.now() >= until;
    if (!offer.hidden && until !== Infinity) timer = setTimeout(show, until - Date.now());
  }
  function offerUntil(t) { until = t; show(); }
  window.addEventListener('beforeinstallprompt', function (e) {
    e.preventDefault();  // the page's own button asks, not the browser's mini bar
    prompt = e;
    show();
  });
  window.addEventListener('appinstalled', done);
  document.getElementById('install-add').addEventListener('click', function () {
    var p = prompt;
    done();
    if (p) p.prompt();
  });
  document.getElementById('install-close').addEventListener('click', done);
})();
