// Helpers of the browser tests: a real quivra-server on free ports serving the web
// build, Debian's Chromium through puppeteer-core as a phone in landscape, and touches
// at the places the running game reports for its objects.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const chromium = process.env.QV_CHROMIUM || '/usr/bin/chromium';

/** Starts quivra-server on ephemeral ports with a fresh database and `playDir` as its web root. */
export async function startServer(serverBinary, playDir, work) {
  mkdirSync(work, { recursive: true });
  // Every port free: the admin listener's default may be taken by another server.
  const child = spawn(serverBinary, ['--tcp-port', '0', '--http-port', '0', '--admin-port', '0',
    '--db', `sqlite:${work}/quivra.db`, '--web-root', playDir], { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  const ports = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('quivra-server did not start:\n' + log)), 30000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /quivra-server listening.* tcp=(\d+).* http=(\d+)/.exec(out);
      if (m) { clearTimeout(timer); resolve({ tcp: +m[1], http: +m[2] }); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`quivra-server exited (${code}):\n${log}`)); });
  });
  return { ...ports, child, log: () => log, origin: `http://127.0.0.1:${ports.http}`,
    // Safe to call again: a test that cuts the network stops it before the helpers do.
    stop: () => new Promise((r) => {
      if (child.exitCode !== null || child.signalCode !== null) return r();
      child.once('exit', r);
      child.kill();
    }) };
}

/**
 * A test file's server and browser: started before its tests, stopped after them with the
 * work folder. The returned object's `work`, `server` and `browser` are set by then.
 */
export function serverAndBrowser(before, after, prefix, workRoot = tmpdir()) {
  const ctx = { work: mkdtempSync(path.join(workRoot, prefix)) };
  before(async () => {
    ctx.server = await startServer(process.env.QV_SERVER, process.env.QV_PLAY_DIR,
      path.join(ctx.work, 'server'));
    ctx.browser = await launchBrowser();
  });
  after(async () => {
    await ctx.browser?.close();
    await ctx.server?.stop();
    rmSync(ctx.work, { recursive: true, force: true });
  });
  return ctx;
}

/** Chromium with a fresh profile folder (removed by close()). */
export async function launchBrowser() {
  const profile = mkdtempSync(path.join(tmpdir(), 'qv-chromium-'));
  const args = ['--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--disable-quic', '--use-gl=swiftshader', '--enable-unsafe-swiftshader',
    '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true,
    userDataDir: profile, args });
  const close = browser.close.bind(browser);
  browser.close = async () => { await close(); rmSync(profile, { recursive: true, force: true }); };
  return browser;
}

export const phone = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  isLandscape: true };

/** A page of `browser` at `viewport`, its console kept in page.logText(). */
export async function openGame(browser, url, viewport = phone) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  let text = '';
  page.on('console', (m) => { text += m.text() + '\n'; });
  page.on('pageerror', (e) => { text += 'page error: ' + e.message + '\n'; });
  page.logText = () => text;
  await page.goto(url);
  return page;
}

/** What the game says about the object at `objectPath` (found, active, x, y, text, scene). */
export async function probe(page, objectPath) {
  return page.evaluate((p) => {
    if (typeof Module === 'undefined' || !Module.calledRun || !Module.ccall) return { found: false, scene: '' };
    return JSON.parse(Module.ccall('qv_probe', 'string', ['string'], [p]));
  }, objectPath);
}

/** Waits until `test(probe)` holds; fails with the last probe and the page's log. */
export async function waitFor(page, objectPath, test = (p) => p.active, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  let last;
  while (Date.now() < end) {
    last = await probe(page, objectPath);
    if (last.found && test(last)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  // What the page showed, for whoever reads the failure.
  const shot = path.join(process.env.QV_WORK_DIR || tmpdir(), `failed-${objectPath.replace(/[^A-Za-z0-9]+/g, '_')}.png`);
  await page.screenshot({ path: shot }).catch(() => {});
  throw new Error(`screenshot ${shot}; ` +`waited ${seconds} s for ${objectPath}: ${JSON.stringify(last)}\n--- page log ---\n${page.logText()}`);
}

/** Taps the centre of a shown object, as a finger would. */
export async function tap(page, objectPath) {
  const p = await waitFor(page, objectPath, (q) => q.active && q.x !== undefined);
  await page.touchscreen.tap(p.x, p.y);
  return p;
}

/**
 * A one-finger drag between two points of the 1920x1080 reference screen, over `seconds`.
 * The points scale with the screen's height about its centre, as the battle's camera
 * does, so a drag keeps its angle and length on any aspect.
 */
export async function drag(page, from, to, seconds) {
  const vp = page.viewport();
  const s = vp.height / 1080;
  const at = ([x, y]) => [vp.width / 2 + (x - 960) * s, vp.height / 2 + (y - 540) * s];
  const [x0, y0] = at(from), [x1, y1] = at(to);
  await page.touchscreen.touchStart(x0, y0);
  const steps = Math.max(2, Math.round(seconds * 30));
  for (let i = 1; i <= steps; i++) {
    await page.touchscreen.touchMove(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    await new Promise((r) => setTimeout(r, seconds * 1000 / steps));
  }
  await page.touchscreen.touchEnd();
}

/**
 * Level 1's shot, once its battle has begun: back and down, the bow aims up at the straw
 * target. The hero draws only once the round is his; until an arrow leaves the quiver
 * the drag is tried again. Ends when the won level's result shows.
 */
export async function winFirstLevel(page) {
  const arrows = arrowsText;
  await waitFor(page, arrows, (p) => p.text === '10');
  for (const end = Date.now() + 30000; (await probe(page, arrows)).text === '10';) {
    if (Date.now() > end) throw new Error('no arrow loosed by a drag in 30 s');
    await drag(page, [960, 540], [835, 612], 1.0);
  }
  await waitFor(page, 'UIBattle/LevelEndPanel/BtnNext');
}

/** The profile as the game stored it (the settings file in the page's file system). */
export async function prefs(page) {
  return page.evaluate(() => {
    try { return JSON.parse(new TextDecoder().decode(Module.FS.readFile('/data/prefs.json'))); }
    catch (e) { return null; }
  });
}

/** A fresh profile's guide: its five panels confirmed by taps, which lead into level 1. */
export async function throughTheGuide(page) {
  await waitFor(page, 'GuideManager/GuidePanel1');
  for (const n of [1, 2, 3, 4, 5]) await tap(page, `GuideManager/GuidePanel${n}/QueDingButton`);
}

export const arrowsText = 'UIBattle/GamePanel/ArrowsPlate/ArrowsText';

/**
 * Looses one arrow by a drag (reference-screen points, as drag()): the hero draws only
 * once the round is his, so the drag is tried again until the quiver shrinks. Returns
 * the arrows left.
 */
export async function loose(page, from, to, dragSeconds = 1.0, seconds = 30) {
  const before = (await waitFor(page, arrowsText, (p) => p.active && p.text !== undefined)).text;
  for (const end = Date.now() + seconds * 1000; ;) {
    await drag(page, from, to, dragSeconds);
    for (const settle = Date.now() + 1000; Date.now() < settle;) {
      const now = (await probe(page, arrowsText)).text;
      if (now !== before) return +now;
      await new Promise((r) => setTimeout(r, 100));
    }
    if (Date.now() > end) throw new Error(`no arrow loosed by a drag in ${seconds} s (still ${before})`);
  }
}
