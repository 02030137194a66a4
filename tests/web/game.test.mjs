// The web build in Debian's Chromium as a phone in landscape (844x390 CSS px, 3x,
// touch), served by a real quivra-server: the first session by touch, the profile
// across a reload, storage refused. Run by ctest (label web):
//   QV_SERVER=build/quivra-server QV_PLAY_DIR=build-web/play node --test tests/web/game.test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { tmpdir } from 'node:os';
import { serverAndBrowser, openGame, waitFor, winFirstLevel, prefs, probe, throughTheGuide } from './lib.mjs';

const ctx = serverAndBrowser(before, after, 'qv-web-game-', process.env.QV_WORK_DIR || tmpdir());

test('a first session by touch: splash, the tutorial, level 1 won by a drag, kept across a reload', async () => {
  const page = await openGame(ctx.browser, `${ctx.server.origin}/play/`);
  await waitFor(page, 'tips');
  await throughTheGuide(page);
  const title = await waitFor(page, 'UIBattle/GamePanel/TitleObject/TitleText', (p) => p.active && p.text);
  assert.equal(title.text, '初试弓箭');
  await waitFor(page, 'UIBattle/TeachPanel');
  await winFirstLevel(page);
  const coins = await waitFor(page, 'UIBattle/LevelEndPanel/CoinsText', (p) => p.active && p.text);
  assert.match(coins.text, /30/);
  // The profile is in the browser's storage: a reload finds the coins and the level.
  const before = await prefs(page);
  const id = before.userID;
  assert.ok(id > 0, JSON.stringify(before));
  // The guide's identity exchange ran over the WebSocket gateway.
  assert.match(before.UID || '', /\S/, 'no UID from the game server');
  assert.match(page.logText(), /\[RECV\]UILogin \{"msgId":1/);
  assert.ok(before[`${id}MaxLevel`] >= 2, JSON.stringify(before));
  await page.waitForFunction(() => !Module.profileWriting());  // the IndexedDB write after the save
  await page.reload();
  await waitFor(page, 'tips', (p) => p.found);
  const after = await prefs(page);
  assert.equal(after.userID, id);
  assert.equal(after[`${id}MaxLevel`], before[`${id}MaxLevel`]);
  assert.equal(after[`${id}Coins`], before[`${id}Coins`]);
  await page.close();
});

test('storage refused: the game still runs and says so in the log', async () => {
  const context = await ctx.browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(() => {
    Object.defineProperty(globalThis, 'indexedDB', { get() { throw new Error('refused'); } });
  });
  let log = '';
  page.on('console', (m) => { log += m.text() + '\n'; });
  page.logText = () => log;
  await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await page.goto(`${ctx.server.origin}/play/`);
  await waitFor(page, 'GuideManager/GuidePanel1');
  assert.match(log, /profile lasts as long as the page/);
  assert.equal((await probe(page, 'GuideManager/GuidePanel1')).active, true);
  await context.close();
});
