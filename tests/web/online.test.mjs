// The page's online services against the real server: an endless run's best reaches
// the server's ranking and the rankings panel shows it back; a rename typed through
// the page's keyboard path (the hidden input, Latin keys and a Chinese IME
// composition) is what the server and the panel then show.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowser, openGame, waitFor, tap, drag, prefs, seedProfile, seasonedPlayer,
  startMode } from './lib.mjs';

const ctx = serverAndBrowser(before, after, 'qv-web-online-');

async function api(pathAndQuery) {
  const r = await fetch(`${ctx.server.origin}${pathAndQuery}`);
  assert.equal(r.status, 200, pathAndQuery);
  return r.json();
}

test('an endless run: its best on the server and in the rankings panel; a rename by keyboard and IME', async () => {
  const context = await ctx.browser.createBrowserContext();
  await seedProfile(context, ctx.server.origin, seasonedPlayer(424242, 8));
  const page = await context.newPage();
  let log = '';
  page.on('console', (m) => { log += m.text() + '\n'; });
  page.logText = () => log;
  await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    isLandscape: true });
  await page.goto(`${ctx.server.origin}/play/`);

  await startMode(page, 'Endless');
  const title = await waitFor(page, 'UIBattle/GamePanel/TitleObject/TitleText', (p) => p.active && p.text);
  assert.equal(title.text, '无尽模式');
  // The recruits walk in from the right; the same drags as the native run's kill some
  // before they shoot the hero down.
  await new Promise((r) => setTimeout(r, 2000));
  for (let i = 0; i < 5; i++) {
    await drag(page, [960, 540], [835, 612], 1.0);
    await new Promise((r) => setTimeout(r, 1500));
  }
  await waitFor(page, 'UIBattle/EndlessEndPanel', (p) => p.active, 120);
  const profile = await prefs(page);
  const best = profile.BestScore;
  assert.ok(best > 0, `no kill in the run: ${JSON.stringify(profile)}`);
  assert.match(profile.UID || '', /\S/, 'no UID from the game server');

  const ranking = await api(`/game-api/api/rank/score/${encodeURIComponent(profile.UID)}/30`);
  assert.equal(ranking.data.myRank?.score, best, JSON.stringify(ranking));

  // Back to the menu; its rankings panel shows the server's row for the player.
  await tap(page, 'UIBattle/EndlessEndPanel/ImageBackground/BtnMenu');
  await tap(page, 'UIStartAdded/MenuPanel/Roof/ButtonRank');
  await waitFor(page, 'UIStartAdded/RankPanel/EndlessRank/MyRank/Rank', (p) => p.active && p.text === '1');
  const shown = await waitFor(page, 'UIStartAdded/RankPanel/EndlessRank/MyRank/TextScore', (p) => p.active && p.text);
  assert.equal(shown.text, String(best));
  await tap(page, 'UIStartAdded/RankPanel/BG/Close');

  // The rename: the field opens the page's hidden input, which takes the keyboard's
  // keys and an input method's composition alike.
  await tap(page, 'UIStartAdded/MenuPanel/Roof/nickName');
  await waitFor(page, 'UIStartAdded/NickNamePanel');
  await tap(page, 'UIStartAdded/NickNamePanel/InputField');
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'ime');
  await page.keyboard.type('Li');
  const cdp = await page.createCDPSession();
  await cdp.send('Input.imeSetComposition', { text: 'shen she shou', selectionStart: 13, selectionEnd: 13 });
  await cdp.send('Input.insertText', { text: '神射手' });
  const field = await waitFor(page, 'UIStartAdded/NickNamePanel/InputField/Text', (p) => p.text === 'Li神射手');
  assert.equal(field.text, 'Li神射手');
  await tap(page, 'UIStartAdded/NickNamePanel/Change');
  await tap(page, 'UIStartAdded/NickNameConfirmPanel/Confirm');
  await waitFor(page, 'UIStartAdded/MessagePanel/TextMessage', (p) => p.active && /昵称修改成功/.test(p.text || ''));
  await waitFor(page, 'UIStartAdded/MenuPanel/Roof/nickName/Text', (p) => p.text === 'Li神射手');
  const renamed = await api(`/game-api/api/rank/score/${encodeURIComponent(profile.UID)}/30`);
  assert.equal(renamed.data.myRank?.nickname, 'Li神射手', JSON.stringify(renamed));
  await tap(page, 'UIStartAdded/MessagePanel/ButtonOK');
  await tap(page, 'UIStartAdded/MenuPanel/Roof/ButtonRank');
  await waitFor(page, 'UIStartAdded/RankPanel/EndlessRank/MyRank/TextUID', (p) => p.active && p.text === 'Li神射手');
  await context.close();
});
