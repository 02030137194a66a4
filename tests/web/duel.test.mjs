// Duels between the page (the right player) and the native game (the left one,
// headless in real time) through one quivra-server: a whole duel, the page's link
// dropped for a moment and mended, dropped past the server's hold, and no server
// at all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, startServer, startCutProxy, startNativeGame, seedProfile, seasonedPlayer,
  waitFor, waitForLog, tap, drag, prefs, here } from './lib.mjs';

// QV_KEEP_WORK=1 keeps the work folder: the native side's screenshots, the profiles.
const work = mkdtempSync(path.join(process.env.QV_WORK_DIR || tmpdir(), 'qv-web-duel-'));
let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => {
  await browser?.close();
  if (!process.env.QV_KEEP_WORK) rmSync(work, { recursive: true, force: true });
});

const round = (whose) => `UIBattle/GamePanel/PvpView/Image${whose}Round`;
const lostText = '胜败乃兵家常事，大侠再接再厉';

/**
 * A server (its `settings`), the page reaching it (through a proxy the test can break
 * when `proxied`) ready at the start button of a duel, and the native left player
 * already asking for one; then the page starts its duel.
 */
async function duel(name, settings, proxied) {
  const dir = path.join(work, name);
  const server = await startServer(process.env.QV_SERVER, process.env.QV_PLAY_DIR, path.join(dir, 'server'), settings);
  const proxy = proxied ? await startCutProxy(server.http, dir) : null;
  const origin = proxy ? proxy.origin : server.origin;
  const context = await browser.createBrowserContext();
  await seedProfile(context, origin, seasonedPlayer(222222));
  const page = await openPage(context, origin, pinPosition);
  await tap(page, 'UIStartAdded/MenuPanel/SelectMode/PVP');
  await tap(page, 'UIStartAdded/HeroPanel/Bg/ButtonArrow');
  await waitFor(page, 'UIStartAdded/ArrowPanel/Bg/ButtonStart', (p) => p.active && p.x !== undefined);

  writeFileSync(path.join(dir, 'game.json'),
    JSON.stringify({ net: { gameServerHost: '127.0.0.1', gameServerPort: server.tcp } }));
  const native = startNativeGame('left', dir, ['--seed', '11', '--data-dir', path.join(dir, 'left'),
    '--config', path.join(dir, 'game.json'), '--set-int', 'userID=111111', '--set-int', '111111Mode=2',
    '--set-int', '111111HeroId=1', '--set-int', '111111ArrowId=1', '--scene', 'Battle',
    '--script', path.join(here, 'duel_native.script')]);
  for (const end = Date.now() + 30000; !/duel requested/.test(native.log());) {
    assert.ok(Date.now() < end && native.child.exitCode === null, 'the native player never asked for a duel:\n' + native.log());
    await new Promise((r) => setTimeout(r, 50));
  }
  await tap(page, 'UIStartAdded/ArrowPanel/Bg/ButtonStart');
  await waitForLog(page, /duel requested/);
  const stop = async (failed) => {
    // What each side saw, for whoever reads a failure.
    if (failed) {
      console.log(`--- ${name}: the page's log ---\n${page.logText()}\n--- the native game's log ---\n${native.log()}` +
        `\n--- the server's log ---\n${server.log()}`);
    }
    await native.stop();
    await context.close();
    await proxy?.stop();
    await server.stop();
  };
  return { dir, server, proxy, page, native, stop };
}

/**
 * Each side asks to stand at a place of its own random draws, and the page's cannot be
 * seeded: its request names where the native seed 22 player stands (run_duel's right
 * player), so that the native player's aim finds it.
 */
function pinPosition() {
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    if (typeof data === 'string' && /^\{"msgId":3,/.test(data)) {
      const request = JSON.parse(data);
      Object.assign(request, { rx: 9.968765258789063, ry: 4.42399787902832 });
      data = JSON.stringify(request);
    }
    return send.call(this, data);
  };
}

async function openPage(context, origin, beforeLoad = null) {
  const page = await context.newPage();
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  let log = '';
  page.on('console', (m) => { log += m.text() + '\n'; });
  page.on('pageerror', (e) => { log += 'page error: ' + e.message + '\n'; });
  page.logText = () => log;
  await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    isLandscape: true });
  await page.goto(`${origin}/play/`);
  return page;
}

/** The page's own round: a full draw at the native player's body (as run_duel's right player). */
async function shootBody(page) {
  await waitFor(page, round('My'), (p) => p.shown, 60);
  await new Promise((r) => setTimeout(r, 1000));
  await drag(page, [1200, 600], [1448.9, 560.6], 0.1, 1.5);
}

/** The duel as run_duel plays it: the native player wins in round 3, both count it once. */
async function playedToTheEnd(d) {
  await shootBody(d.page);
  const end = await waitFor(d.page, 'UIBattle/PVPEndPanel/ImageBackground/TextContent', (p) => p.active && p.text, 90);
  assert.equal(end.text, lostText);
  assert.equal(await d.native.exited, 0, 'the native player\'s script failed:\n' + d.native.log());
  // Each side saw the other's shots land in its own world: the page lost by the left
  // player's, and the left player was told of the page's.
  assert.match(d.native.log(), /the opponent's shot arrived/);
  assert.match(d.page.logText(), /the opponent's shot arrived/);
  await d.page.waitForFunction(() => !Module.profileWriting());
  const mine = await prefs(d.page);
  assert.equal(mine.PvpCount, 1);
  assert.equal(mine.PvpVictory, 0);
  const left = JSON.parse(readFileSync(path.join(d.dir, 'left', 'prefs.json'), 'utf8'));
  assert.equal(left.PvpCount, 1);
  assert.equal(left.PvpVictory, 1);
  const r = await fetch(`${d.server.origin}/game-api/api/rank/pk/${encodeURIComponent(left.UID)}/30`);
  const ranking = await r.json();
  assert.equal(ranking.data.myRank?.pkVictory, 1, JSON.stringify(ranking));
  assert.equal(ranking.data.myRank?.pkCount, 1, JSON.stringify(ranking));
  assert.deepEqual(ranking.data.rankList.filter((e) => e.pkDefeat).map((e) => e.pkDefeat), [1]);
  assert.doesNotMatch(d.native.log() + d.page.logText(), /played offline/);
}

test('the page and the native game duel through one server: matched, turns, shots seen, one result', async () => {
  let ok = false;
  const d = await duel('whole', null, false);
  try {
    await waitFor(d.page, round('Other'), (p) => p.shown, 60);  // round 1 is the left player's
    await playedToTheEnd(d);
    ok = true;
  } finally {
    await d.stop(!ok);
  }
});

test('the page\'s link dropped mid-round: it rejoins within the hold, gets what it missed, one result', async () => {
  let ok = false;
  const d = await duel('rejoin', null, true);
  try {
    // In round 1, about when the left player looses: the shot reaches the page in the replay.
    await waitFor(d.page, round('Other'), (p) => p.shown, 60);
    await new Promise((r) => setTimeout(r, 1500));
    d.proxy.down();
    await waitForLog(d.page, /rejoining for up to/, 20);
    await waitFor(d.page, 'UIBattle/GamePanel/PvpView/Reconnecting/Text', (p) => p.active && /重新连接中/.test(p.text || ''), 10);
    await new Promise((r) => setTimeout(r, 1500));
    d.proxy.up();
    await waitForLog(d.page, /rejoined the duel/, 30);
    assert.match(d.native.log(), /opponent's connection dropped/);
    // The left player's aim and shot of the missed moment came back in the replay.
    assert.match(d.server.log(), /rejoined on connection #\d+ \([1-9]\d* lines replayed\)/);
    await playedToTheEnd(d);
    ok = true;
  } finally {
    await d.stop(!ok);
  }
});

test('the page\'s link down past the server\'s hold: both play on against the computer', async () => {
  let ok = false;
  const d = await duel('past-hold', { game: { rejoinSeconds: 3 } }, true);
  try {
    await waitFor(d.page, round('Other'), (p) => p.shown, 60);
    d.proxy.down();
    await waitForLog(d.page, /rejoining for up to/, 20);
    // The left player's 8 comes once the hold is over; the page's rejoin, let in again
    // after that, is refused.
    for (const end = Date.now() + 30000; !/played offline/.test(d.native.log());) {
      assert.ok(Date.now() < end, 'the native player did not go on offline:\n' + d.native.log());
      await new Promise((r) => setTimeout(r, 100));
    }
    d.proxy.up();
    await waitForLog(d.page, /could not rejoin the duel/, 30);
    await waitForLog(d.page, /played offline/, 5);
    const r = await fetch(`${d.server.origin}/game-api/api/rank/pk/0/30`);
    assert.deepEqual((await r.json()).data.rankList, [], 'a duel given up was ranked');
    ok = true;
  } finally {
    await d.stop(!ok);
  }
});

test('no server to duel on: the page plays the offline match, as the native game does', async () => {
  const dir = path.join(work, 'unreachable');
  const server = await startServer(process.env.QV_SERVER, process.env.QV_PLAY_DIR, path.join(dir, 'server'));
  const context = await browser.createBrowserContext();
  try {
    await seedProfile(context, server.origin, seasonedPlayer(333333));
    const page = await openPage(context, server.origin);
    await tap(page, 'UIStartAdded/MenuPanel/SelectMode/PVP');
    await tap(page, 'UIStartAdded/HeroPanel/Bg/ButtonArrow');
    await waitFor(page, 'UIStartAdded/ArrowPanel/Bg/ButtonStart', (p) => p.active && p.x !== undefined);
    await server.stop();  // the page is loaded; its game service is gone
    await tap(page, 'UIStartAdded/ArrowPanel/Bg/ButtonStart');
    // A refused connection is retried by nobody: at the login's deadline the duel goes offline.
    await waitForLog(page, /no login at .*, playing offline/, 30);
    // The simulated opponent takes its turns: the duel goes on, round after round.
    await waitFor(page, round('My'), (p) => p.shown, 30);
    await waitFor(page, round('Other'), (p) => p.shown, 60);
  } finally {
    await context.close();
  }
});
