// The web build as an installed app, in Debian's Chromium against a real quivra-server:
// the offline copy a first visit leaves (service worker and cache), the manifest and
// Chromium's installability checks, the page's install offer, and the game started and
// played from the cache with the server gone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, openGame, waitFor, tap, winFirstLevel, prefs, phone } from './lib.mjs';
import { liveServer, waitForCopy, buildOf, buildsLogged } from './offline_copy.mjs';

const playDir = process.env.QV_PLAY_DIR;
const ctx = liveServer(before, after, 'qv-web-app-');
const shots = process.env.QV_SCREENS_DIR || path.join(ctx.work, 'screens');
mkdirSync(shots, { recursive: true });

test('a first visit leaves the offline copy; the manifest and its icons pass Chromium\'s install checks', async () => {
  const browser = await launchBrowser();
  try {
    const page = await openGame(browser, `${ctx.server.origin}/play/`);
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
    const sw = await fetch(`${ctx.server.origin}/play/sw.js`);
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
    await page.goto(`${ctx.server.origin}/play/`);
    return page;
  };
  const hidden = (page) => page.evaluate(() => document.getElementById('install').hidden);
  for (const [button, prompts] of [['#install-add', 1], ['#install-close', 0]]) {
    const browser = await launchBrowser();
    try {
      const page = await open(browser);
      await page.waitForSelector('#install:not([hidden])', { timeout: 60000 });
      if (prompts) await page.screenshot({ path: path.join(shots, 'install-offer-844x390.png') });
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

// Last: it stops the server.
test('with the server gone the game starts from its copy: a level won, the profile kept, rankings and the duel as offline', async () => {
  const browser = await launchBrowser();
  try {
    const page = await openGame(browser, `${ctx.server.origin}/play/`);
    await waitFor(page, 'GuideManager/GuidePanel1');
    await waitForCopy(page, playDir);
    await ctx.server.stop();

    await page.reload();
    // The installed look at a phone's size: full screen, no browser around it.
    await waitFor(page, 'tips', (p) => p.found);
    await page.screenshot({ path: path.join(shots, 'installed-splash-844x390.png') });
    await waitFor(page, 'GuideManager/GuidePanel1');
    assert.equal(buildsLogged(page).length, 2);
    await page.screenshot({ path: path.join(shots, 'installed-start-844x390.png') });
    for (const n of [1, 2, 3, 4, 5]) await tap(page, `GuideManager/GuidePanel${n}/QueDingButton`);
    await winFirstLevel(page);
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
    await page.goto(`${ctx.server.origin}/play/manifest.webmanifest`);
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
    await page.goto(`${ctx.server.origin}/play/`);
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
