// The browser tests' helpers for the page's offline copy: a server whose web root is a
// link, so that a test can deploy another build by turning it, and what the page's
// service worker and caches hold.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, symlinkSync, renameSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startServer } from './lib.mjs';

export const buildOf = (dir) => /<meta name="quivra-build" content="([0-9a-f]+)">/.exec(
  readFileSync(path.join(dir, 'index.html'), 'utf8'))[1];
/** The files the worker of the build in `dir` keeps. */
export const filesOf = (dir) => JSON.parse(/const FILES = (\[.*\]);/.exec(readFileSync(path.join(dir, 'sw.js'), 'utf8'))[1]);
/** The build ids the page has logged, one a load. */
export const buildsLogged = (page) => [...page.logText().matchAll(/Quivra build ([0-9a-f]+)/g)].map((m) => m[1]);
/** The hashed files the page loaded, by name. */
export const loaded = (page) => page.evaluate(() => performance.getEntriesByType('resource')
  .map((e) => e.name.split('/').pop()).filter((n) => /\.[0-9a-f]{12}\./.test(n)));

/**
 * A test file's server serving the web build through a link; `ctx.deploy(dir)` puts
 * another build live. `ctx.work` and `ctx.server` are set before the tests.
 */
export function liveServer(before, after, prefix) {
  const ctx = { work: mkdtempSync(path.join(process.env.QV_WORK_DIR || tmpdir(), prefix)) };
  const live = path.join(ctx.work, 'live');
  before(async () => {
    symlinkSync(process.env.QV_PLAY_DIR, live);
    ctx.server = await startServer(process.env.QV_SERVER, live, path.join(ctx.work, 'server'));
  });
  after(async () => {
    await ctx.server?.stop();
    rmSync(ctx.work, { recursive: true, force: true });
  });
  /** Puts `dir` live and waits until the server sends its worker (it keeps a path's answer a moment). */
  ctx.deploy = async (dir) => {
    const next = live + '.next';
    symlinkSync(dir, next);
    renameSync(next, live);
    const want = `'${buildOf(dir)}'`;
    for (const end = Date.now() + 30000; !(await (await fetch(`${ctx.server.origin}/play/sw.js`)).text()).includes(want);) {
      assert.ok(Date.now() < end, `the server still sends another build than ${dir}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  return ctx;
}

/** What the page's worker and caches hold: the active worker's state, each cache's file count. */
export async function offlineCopy(page) {
  return page.evaluate(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    const caches_ = {};
    for (const name of await caches.keys()) caches_[name] = (await (await caches.open(name)).keys()).length;
    return { active: reg?.active?.state ?? null, installing: !!reg?.installing, waiting: !!reg?.waiting,
      controlled: !!navigator.serviceWorker.controller, caches: caches_ };
  });
}

/**
 * Waits until the page runs under its worker with the cache of the build in `dir` whole
 * and no other. Starting a new build's worker beside a running game can take Chromium a
 * minute on a loaded machine with software rendering, and several on a small one.
 */
export async function waitForCopy(page, dir, seconds = 600) {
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
