// The page at three screen sizes — two phones in landscape and a tablet — through the
// menu, level 1's battle and its result. Each screen is saved (build/web-screens/) to be
// looked at, and the controls a player must reach there have to be on the screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { serverAndBrowser, openGame, waitFor, tap, drag, probe } from './lib.mjs';

const ctx = serverAndBrowser(before, after, 'qv-web-screens-');
const shots = process.env.QV_SCREENS_DIR || path.join(ctx.work, 'screens');
mkdirSync(shots, { recursive: true });

async function onScreen(page, objectPath) {
  const p = await waitFor(page, objectPath, (q) => q.active && q.x !== undefined);
  const vp = page.viewport();
  assert.ok(p.x >= 0 && p.x <= vp.width && p.y >= 0 && p.y <= vp.height,
    `${objectPath} at ${p.x},${p.y} is off the ${vp.width}x${vp.height} screen`);
}

for (const [width, height, scale] of [[844, 390, 3], [915, 412, 2.625], [1024, 768, 2]]) {
  test(`${width}x${height}: menu, battle and result on the screen`, async () => {
    const context = await ctx.browser.createBrowserContext();  // a fresh profile each
    const page = await context.newPage();
    let log = '';
    page.on('console', (m) => { log += m.text() + '\n'; });
    page.logText = () => log;
    await page.setViewport({ width, height, deviceScaleFactor: scale, isMobile: width < 1000,
      hasTouch: true, isLandscape: true });
    await page.goto(`${ctx.server.origin}/play/`);
    await waitFor(page, 'GuideManager/GuidePanel1');
    for (const control of ['GuideManager/GuidePanel1/QueDingButton', 'UIStartAdded/MenuPanel/SelectMode/Level'])
      await onScreen(page, control);
    await page.screenshot({ path: path.join(shots, `menu-${width}x${height}.png`) });
    for (const n of [1, 2, 3, 4, 5]) await tap(page, `GuideManager/GuidePanel${n}/QueDingButton`);
    const arrows = 'UIBattle/GamePanel/ArrowsPlate/ArrowsText';
    await waitFor(page, arrows, (p) => p.text === '10');
    await onScreen(page, 'UIBattle/GamePanel/PauseButton');
    await page.screenshot({ path: path.join(shots, `battle-${width}x${height}.png`) });
    for (const end = Date.now() + 30000; (await probe(page, arrows)).text === '10';) {
      assert.ok(Date.now() < end, 'no arrow loosed by a drag in 30 s');
      await drag(page, [960, 540], [835, 612], 1.0);
    }
    for (const control of ['UIBattle/LevelEndPanel/BtnNext', 'UIBattle/LevelEndPanel/BtnAddGold'])
      await onScreen(page, control);
    await page.screenshot({ path: path.join(shots, `result-${width}x${height}.png`) });
    await context.close();
  });
}
