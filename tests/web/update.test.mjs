// A new build of the web game deployed to a real quivra-server while a browser has the
// old one installed: the next visits run the old build whole until the new one's copy is
// complete, then the new one whole; a build that cannot be fetched whole changes nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, symlinkSync, appendFileSync, copyFileSync, readdirSync, unlinkSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openGame, waitFor } from './lib.mjs';
import { liveServer, waitForCopy, buildOf, filesOf, buildsLogged, loaded } from './offline_copy.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const playDir = process.env.QV_PLAY_DIR;
const ctx = liveServer(before, after, 'qv-web-update-');

test('a new build is taken up whole once its copy is complete; a broken one changes nothing', async () => {
  // Two more builds of the same game: one whose script differs by a byte, and one
  // deployed with that script missing.
  const raw = path.join(playDir, '..', 'page-raw');
  const layout = (name, change) => {
    const from = path.join(ctx.work, `${name}-raw`), to = path.join(ctx.work, name);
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
    const page = await openGame(browser, `${ctx.server.origin}/play/`);
    await waitFor(page, 'tips', (p) => p.found);
    await waitForCopy(page, playDir);

    // The visit after the deploy still runs the installed build, all of it, while the
    // new one is fetched beside it; the old copy goes only once the new is whole.
    await ctx.deploy(second);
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
    await ctx.deploy(broken);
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
  }
});

