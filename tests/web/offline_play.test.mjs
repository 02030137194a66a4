// Offline play in the page as a phone in landscape (844x390 CSS px, 3x, touch): a level
// lost and tried again, the pause dialog, and the back key (Escape in a browser). The
// tests run in order on one page, each from where the last one left it. Run by ctest
// (label web):
//   QV_SERVER=build/quivra-server QV_PLAY_DIR=build-web/play node --test tests/web/offline_play.test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { tmpdir } from 'node:os';
import { serverAndBrowser, openGame, waitFor, tap, prefs, probe, throughTheGuide, loose, arrowsText } from './lib.mjs';

const ctx = serverAndBrowser(before, after, 'qv-web-offline-', process.env.QV_WORK_DIR || tmpdir());
let page;
const shown = (p) => p.active;
const hidden = (p) => !p.active;
// Up and to the right: the bow turns down and the arrow buries itself in front.
const intoTheGround = [[960, 540], [1036, 464]];

test('a level lost for want of arrows, and tried again from the fail screen', async () => {
  page = await openGame(ctx.browser, `${ctx.server.origin}/play/`);
  await throughTheGuide(page);
  await waitFor(page, arrowsText, (p) => p.text === '10');
  for (let left = 9; left >= 0; left--) assert.equal(await loose(page, ...intoTheGround, 0.6), left);
  const retry = await waitFor(page, 'UIBattle/LevelEndPanel/BtnRetry/Text', shown, 30);
  assert.equal(retry.text, '再来一次');
  assert.match((await probe(page, 'UIBattle/LevelEndPanel/CoinsText')).text, /弹 药 耗 尽/);
  assert.equal((await probe(page, 'UIBattle/LevelEndPanel/BtnNext')).active, false);
  const profile = await prefs(page);
  assert.ok(profile[`${profile.userID}MaxLevel`] < 2, 'a lost level unlocked the next one');

  await tap(page, 'UIBattle/LevelEndPanel/BtnRetry');
  // The same level again, with a full quiver.
  await waitFor(page, arrowsText, (p) => p.active && p.text === '10');
  await waitFor(page, 'UIBattle/LevelEndPanel', hidden);
  assert.equal((await probe(page, 'UIBattle/GamePanel/TitleObject/TitleText')).text, '初试弓箭');
});

test('the pause dialog: continue plays on, restart begins the level again, the menu leaves it', async () => {
  const pause = async () => {
    await tap(page, 'UIBattle/GamePanel/PauseButton');
    await waitFor(page, 'UIBattle/PausePanel', shown);
  };
  await pause();
  assert.equal((await probe(page, 'UIBattle/PausePanel/Title/Text')).text, '游戏暂停');
  await tap(page, 'UIBattle/PausePanel/BtnContinue');
  await waitFor(page, 'UIBattle/PausePanel', hidden);
  // Time runs again: the hero draws and looses.
  assert.equal(await loose(page, ...intoTheGround, 0.6), 9);

  await pause();
  await tap(page, 'UIBattle/PausePanel/BtnResume');
  await waitFor(page, arrowsText, (p) => p.active && p.text === '10');
  assert.equal((await probe(page, 'UIBattle/PausePanel')).active, false);

  await pause();
  await tap(page, 'UIBattle/PausePanel/BtnMenu');
  await waitFor(page, 'UIStartAdded/MenuPanel/Roof/ButtonSettings', shown);
});

test('the back key closes the settings, asks before quitting, and quitting leaves the page at its start', async () => {
  const back = () => page.keyboard.press('Escape');
  // The menu may greet a return with the promotion pop-up (at random); its own button closes it.
  const promotion = 'UIStartAdded/TuiSongManager/tuisong02';
  if ((await probe(page, promotion)).active) {
    await tap(page, `${promotion}/closeButton`);
    await waitFor(page, promotion, hidden);
  }
  await tap(page, 'UIStartAdded/MenuPanel/Roof/ButtonSettings');
  await waitFor(page, 'UIStartAdded/SettingsPanel/Dialog', shown);
  await back();
  await waitFor(page, 'UIStartAdded/SettingsPanel/Dialog', hidden);
  assert.equal((await probe(page, 'UIStartAdded/QuitPanel')).active, false, 'one press did two things');

  await back();
  await waitFor(page, 'UIStartAdded/QuitPanel', shown);
  await tap(page, 'UIStartAdded/QuitPanel/ButtonCancel');
  await waitFor(page, 'UIStartAdded/QuitPanel', hidden);

  await back();
  await tap(page, 'UIStartAdded/QuitPanel/ButtonQuit');
  // No tab is closed: the page shows its start, and a tap there begins a new game.
  await page.waitForFunction(() => getComputedStyle(document.getElementById('ended')).display !== 'none' &&
    getComputedStyle(document.getElementById('canvas')).display === 'none', { timeout: 30000 });
  await page.waitForFunction(() => !Module.profileWriting());
  await Promise.all([page.waitForNavigation(), page.touchscreen.tap(422, 195)]);
  await waitFor(page, 'UIStartAdded/MenuPanel/Roof/ButtonSettings', shown, 90);
  await page.close();
});
