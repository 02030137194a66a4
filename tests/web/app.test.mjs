// The web build as an installed app, in Debian's Chromium against a real quivra-server:
// the offline copy a first visit leaves (service worker and cache), the manifest and
// Chromium's installability checks, the page's install offer, the game started and
// played from the cache with the server gone, and a new build taking over only whole.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, symlinkSync, renameSync, appendFileSync,
  copyFileSync, readdirSync, unlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer, launchBrowser, openGame, waitFor, tap, drag, prefs, probe, phone } from './lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const playDir = process.env.QV_PLAY_DIR;
const work = mkdtempSync(path.join(process.env.QV_WORK_DIR || tmpdir(), 'qv-web-app-'));
const shots = process.env.QV_SCREENS_DIR || path.join(work, 'screens');
mkdirSync(shots, { recursive: true });
// The server's web root is a link, so a test can deploy another build by turning it.
const live = path.join(work, 'live');
let server;
before(async () => {
  symlinkSync(playDir, live);
  server = await startServer(process.env.QV_SERVER, live, path.join(work, 'server'));
});
after(async () => {
  await server?.stop();
  rmSync(work, { recursive: true, force: true });
});

const buildOf = (dir) => /<meta name="quivra-build" content="([0-9a-f]+)">/.exec(
  readFileSync(path.join(dir, 'index.html'), 'utf8'))[1];
/** Puts `dir` live and waits until the server sends its worker (it keeps a path's answer a moment). */
async function deploy(dir) {
  const next = live + '.next';
  symlinkSync(dir, next);
  renameSync(next, live);
  if (server.child.exitCode !== null) return;
  const want = `'${buildOf(dir)}'`;
  for (const end = Date.now() + 30000; !(await (await fetch(`${server.origin}/play/sw.js`)).text()).includes(want);) {
    assert.ok(Date.now() < end, `the server still sends another build than ${dir}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
const filesOf = (dir) => JSON.parse(/const FILES = (\[.*\]);/.exec(readFileSync(path.join(dir, 'sw.js'), 'utf8'))[1]);
const buildsLogged = (page) => [...page.logText().matchAll(/Quivra build ([0-9a-f]+)/g)].map((m) => m[1]);

/** What the page's worker and caches hold: the active worker's state, each cache's file count. */
async function offlineCopy(page) {
  return page.evaluate(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    const caches_ = {};
    for (const name of await caches.keys()) caches_[name] = (await (await caches.open(name)).keys()).length;
    return { active: reg?.active?.state ?? null, installing: !!reg?.installing, waiting: !!reg?.waiting,
      controlled: !!navigator.serviceWorker.controller, caches: caches_ };
  });
}
/** Waits until the page runs under its worker with `build`'s cache whole and no other. */
async function waitForCopy(page, dir, seconds = 120) {
  const want = { [`quivra-${buildOf(dir)}`]: filesOf(dir).length };
  const end = Date.now() + seconds * 1000;
  let last;
  while (Date.now() < end) {
    last = await offlineCopy(page);
    if (last.active === 'activated' && last.controlled && JSON.stringify(last.caches) === JSON.stringify(want)) return;
    await new Promise((r) => setTimeout(r, 200));
  }
  assert.fail(`offline copy of ${JSON.stringify(want)} not in place: ${JSON.stringify(last)}\n${page.logText()}`);
}
/** The hashed files the page loaded, by name. */
const loaded = (page) => page.evaluate(() => performance.getEntriesByType('resource')
  .map((e) => e.name.split('/').pop()).filter((n) => /\.[0-9a-f]{12}\./.test(n)));

test('a first visit leaves the offline copy; the manifest and its icons pass Chromium\'s install checks', async () => {
  const browser = await launchBrowser();
  try {
    const page = await openGame(browser, `${server.origin}/play/`);
    await waitFor(page, 'tips', (p) => p.found);
    await waitForCopy(page, playDir);
    assert.deepEqual(buildsLogged(page), [buildOf(playDir)]);

    const cdp = await page.createCDPSession();
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, [], JSON.stringify(manifest.errors));
    const data = JSON.parse(manifest.data);
    assert.equal(data.name, 'Quivra');
    assert.equal(data.display, 'fullscreen');
    assert.equal(data.orientation, 'landscape');
    assert.equal(new URL(data.start_url, manifest.url).pathname, '/play/');
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    // Each icon is a PNG of the size it claims, served from the cache as from the server.
    for (const icon of data.icons) {
      const [w, h] = icon.sizes.split('x').map(Number);
      const got = await page.evaluate(async (src) => {
        const r = await fetch(src);
        const bitmap = await createImageBitmap(await r.blob());
        return { status: r.status, type: r.headers.get('content-type'), w: bitmap.width, h: bitmap.height };
      }, new URL(icon.src, manifest.url).href);
      assert.deepEqual(got, { status: 200, type: 'image/png', w, h }, icon.src);
    }
    // The worker's own script is never cached for long: an update must be seen at once.
    const sw = await fetch(`${server.origin}/play/sw.js`);
    assert.equal(sw.headers.get('cache-control'), 'no-cache');
    assert.match(sw.headers.get('content-type'), /^text\/javascript/);
  } finally {
    await browser.close();
  }
});

test('the install offer: shown when Chromium offers it, then taken or dismissed for good; none where it offers nothing', async () => {
  const counting = (page) => page.evaluateOnNewDocument(() => {
    window.offers = 0;
    window.prompts = 0;
    addEventListener('beforeinstallprompt', () => { window.offers++; });
    // Chromium's own dialog would wait for a person: counted instead.
    BeforeInstallPromptEvent.prototype.prompt = function () { window.prompts++; return Promise.resolve(); };
  });
  const open = async (context) => {
    const page = await context.newPage();
    let log = '';
    page.on('console', (m) => { log += m.text() + '\n'; });
    page.logText = () => log;
    await counting(page);
    await page.setViewport(phone);
    await page.goto(`${server.origin}/play/`);
    return page;
  };
  const hidden = (page) => page.evaluate(() => document.getElementById('install').hidden);
  for (const [button, prompts] of [['#install-add', 1], ['#install-close', 0]]) {
    const browser = await launchBrowser();
    try {
      const page = await open(browser);
      await page.waitForSelector('#install:not([hidden])', { timeout: 60000 });
      assert.equal(await page.$eval('#install-add', (e) => e.textContent), 'Add to home screen');
      await page.tap(button);
      assert.equal(await page.evaluate(() => window.prompts), prompts, button);
      assert.equal(await hidden(page), true, button);
      // Offered again on the next visit, it stays away.
      await page.reload();
      await page.waitForFunction(() => window.offers > 0, { timeout: 60000 });
      await waitFor(page, 'tips', (p) => p.found);
      assert.equal(await hidden(page), true, `${button}, next visit`);
    } finally {
      await browser.close();
    }
  }
  // A private window cannot install: Chromium offers nothing, and the page shows nothing.
  const browser = await launchBrowser();
  try {
    const page = await open(await browser.createBrowserContext());
    await waitFor(page, 'tips', (p) => p.found);
    assert.deepEqual(await page.evaluate(() => [window.offers, document.getElementById('install').hidden]), [0, true]);
  } finally {
    await browser.close();
  }
});

test('a new build is taken up whole once its copy is complete; a broken one changes nothing', async () => {
  // Two more builds of the same game: one whose script differs by a byte, and one
  // deployed with that script missing.
  const raw = path.join(playDir, '..', 'page-raw');
  const layout = (name, change) => {
    const from = path.join(work, `${name}-raw`), to = path.join(work, name);
    mkdirSync(from);
    for (const f of ['quivra.wasm', 'quivra.data']) symlinkSync(path.join(raw, f), path.join(from, f));
    copyFileSync(path.join(raw, 'quivra.js'), path.join(from, 'quivra.js'));
    appendFileSync(path.join(from, 'quivra.js'), `\n// ${name}\n`);
    execFileSync(process.execPath, [path.join(here, '../../web/layout.mjs'), from, to, '--no-compress']);
    change?.(to);
    return to;
  };
  const second = layout('second');
  const broken = layout('broken', (dir) => {
    for (const f of readdirSync(dir)) if (/^quivra\.[0-9a-f]{12}\.js$/.test(f)) unlinkSync(path.join(dir, f));
  });
  const [a, b] = [buildOf(playDir), buildOf(second)];
  assert.notEqual(a, b);
  const names = (dir) => filesOf(dir).filter((f) => /\.[0-9a-f]{12}\./.test(f) && !f.endsWith('.png')).sort();

  const browser = await launchBrowser();
  try {
    await deploy(playDir);
    const page = await openGame(browser, `${server.origin}/play/`);
    await waitFor(page, 'tips', (p) => p.found);
    await waitForCopy(page, playDir);

    // The visit after the deploy still runs the installed build, all of it, while the
    // new one is fetched beside it; the old copy goes only once the new is whole.
    await deploy(second);
    await page.reload();
    await waitFor(page, 'tips', (p) => p.found);
    assert.deepEqual(buildsLogged(page), [a, a]);
    assert.deepEqual((await loaded(page)).filter((n) => !n.endsWith('.png')).sort(), names(playDir));
    await waitForCopy(page, second);
    await page.reload();
    await waitFor(page, 'tips', (p) => p.found);
    assert.deepEqual(buildsLogged(page), [a, a, b]);
    assert.deepEqual((await loaded(page)).filter((n) => !n.endsWith('.png')).sort(), names(second));

    // An update that cannot be completed leaves the installed build as it was.
    await deploy(broken);
    await page.reload();
    await waitFor(page, 'tips', (p) => p.found);
    const outcome = await page.evaluate(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      const settled = (w) => new Promise((r) => {
        const check = () => { if (w.state === 'redundant' || w.state === 'activated') r(w.state); };
        w.addEventListener('statechange', check);
        check();
      });
      if (reg.installing) return settled(reg.installing);
      const found = new Promise((r) => reg.addEventListener('updatefound', () => r(settled(reg.installing)), { once: true }));
      await reg.update().catch(() => {});
      return found;
    });
    assert.equal(outcome, 'redundant');
    await waitForCopy(page, second);
    await page.reload();
    await waitFor(page, 'UIStartAdded/MenuPanel/SelectMode/Level', (p) => p.found);
    assert.equal(buildsLogged(page).at(-1), b);
    await page.close();
  } finally {
    await browser.close();
    await deploy(playDir);
  }
});

// Last: it stops the server.
test('with the server gone the game starts from its copy: a level won, the profile kept, rankings and the duel as offline', async () => {
  const browser = await launchBrowser();
  try {
    await deploy(playDir);
    const page = await openGame(browser, `${server.origin}/play/`);
    await waitFor(page, 'GuideManager/GuidePanel1');
    await waitForCopy(page, playDir);
    await server.stop();

    await page.reload();
    await waitFor(page, 'GuideManager/GuidePanel1');
    assert.equal(buildsLogged(page).length, 2);
    // The installed look at a phone's size: full screen, no browser around it.
    await page.screenshot({ path: path.join(shots, 'installed-start-844x390.png') });
    for (const n of [1, 2, 3, 4, 5]) await tap(page, `GuideManager/GuidePanel${n}/QueDingButton`);
    const arrows = 'UIBattle/GamePanel/ArrowsPlate/ArrowsText';
    await waitFor(page, arrows, (p) => p.text === '10');
    for (const end = Date.now() + 30000; (await probe(page, arrows)).text === '10';) {
      assert.ok(Date.now() < end, 'no arrow loosed by a drag in 30 s');
      await drag(page, [960, 540], [835, 612], 1.0);
    }
    await waitFor(page, 'UIBattle/LevelEndPanel/BtnNext');
    const won = await prefs(page);
    const id = won.userID;
    assert.ok(won[`${id}MaxLevel`] >= 2, JSON.stringify(won));
    await page.waitForFunction(() => !Module.profileWriting());

    await page.reload();
    await waitFor(page, 'UIStartAdded/MenuPanel/Roof/ButtonRank');
    const kept = await prefs(page);
    assert.equal(kept[`${id}MaxLevel`], won[`${id}MaxLevel`]);
    assert.equal(kept[`${id}Coins`], won[`${id}Coins`]);
    await tap(page, 'UIStartAdded/MenuPanel/Roof/ButtonRank');
    const message = await waitFor(page, 'UIStartAdded/MessagePanel/TextMessage', (p) => p.active && p.text);
    assert.match(message.text, /请求排行榜失败,请检查你的网络。/);

    // The duel opens at level 16: the stored profile is given that much progress, written
    // from a page of the same origin that runs no game.
    await page.goto(`${server.origin}/play/manifest.webmanifest`);
    await page.evaluate(async (key, level) => {
      const db = await new Promise((ok, fail) => {
        const r = indexedDB.open('/data');
        r.onsuccess = () => ok(r.result);
        r.onerror = () => fail(r.error);
      });
      const store = () => db.transaction('FILE_DATA', 'readwrite').objectStore('FILE_DATA');
      const entry = await new Promise((ok) => { const r = store().get('/data/prefs.json'); r.onsuccess = () => ok(r.result); });
      const profile = JSON.parse(new TextDecoder().decode(entry.contents));
      profile[key] = level;
      entry.contents = new TextEncoder().encode(JSON.stringify(profile));
      entry.timestamp = new Date();
      await new Promise((ok) => { const r = store().put(entry, '/data/prefs.json'); r.onsuccess = ok; });
    }, `${id}MaxLevel`, 16);
    await page.goto(`${server.origin}/play/`);
    await tap(page, 'UIStartAdded/MenuPanel/SelectMode/PVP');
    await tap(page, 'UIStartAdded/HeroPanel/Bg/ButtonArrow');
    await tap(page, 'UIStartAdded/ArrowPanel/Bg/ButtonStart');
    await waitFor(page, 'UIBattle/GamePanel/PauseButton');
    const end = Date.now() + 60000;
    while (!/playing offline/.test(page.logText())) {
      assert.ok(Date.now() < end, `the duel did not fall back to the offline match:\n${page.logText()}`);
      await new Promise((r) => setTimeout(r, 200));
    }
    await page.close();
  } finally {
    await browser.close();
  }
});
