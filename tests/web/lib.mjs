// Helpers of the browser tests: a real quivra-server on free ports serving the web
// build, Debian's Chromium through puppeteer-core as a phone in landscape, and touches
// at the places the running game reports for its objects.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, writeFileSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const chromium = process.env.QV_CHROMIUM || '/usr/bin/chromium';

export const here = path.dirname(new URL(import.meta.url).pathname);

/**
 * Starts quivra-server on ephemeral ports with a fresh database and `playDir` as its web
 * root; `settings` (an object) becomes its configuration file.
 */
export async function startServer(serverBinary, playDir, work, settings = null) {
  mkdirSync(work, { recursive: true });
  // Every port free: the admin listener's default may be taken by another server.
  const args = ['--tcp-port', '0', '--http-port', '0', '--admin-port', '0', '--db', `sqlite:${work}/quivra.db`, '--web-root', playDir];
  if (settings) {
    writeFileSync(path.join(work, 'server.json'), JSON.stringify(settings));
    args.push('--config', path.join(work, 'server.json'));
  }
  const child = spawn(serverBinary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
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
 * A one-finger drag between two points of the 1920x1080 reference screen, over `seconds`,
 * held still at its end for `hold` seconds before the finger lifts.
 * The points scale with the screen's height about its centre, as the battle's camera
 * does, so a drag keeps its angle and length on any aspect.
 */
export async function drag(page, from, to, seconds, hold = 0) {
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
  if (hold > 0) await new Promise((r) => setTimeout(r, hold * 1000));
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

/**
 * Writes `values` as the profile the game finds in the browser's storage of `origin`
 * (in `context`, a browser or one of its contexts), before the game's page is opened:
 * an IndexedDB record as the page's file system keeps /data/prefs.json.
 */
export async function seedProfile(context, origin, values) {
  const page = await context.newPage();
  await page.goto(`${origin}/play/no-such-file`);  // the origin's storage, without the game
  await page.evaluate(async (text) => {
    const db = await new Promise((resolve, reject) => {
      const open = indexedDB.open('/data', 21);
      open.onupgradeneeded = () => {
        open.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', { unique: false });
      };
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    await new Promise((resolve, reject) => {
      const tx = db.transaction(['FILE_DATA'], 'readwrite');
      tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 0o100644,
        contents: new TextEncoder().encode(text) }, '/data/prefs.json');
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    db.close();
  }, JSON.stringify(values));
  await page.close();
}

/**
 * A player past level 15 (every mode open) with the tutorial done, as `userID`, who owns
 * hero 1 and arrows 1 and 8 and has chosen hero 1 and `arrow`.
 */
export function seasonedPlayer(userID, arrow = 1, more = {}) {
  // "userid" is the last player whose choices these are.
  return { userID, userid: userID, [`${userID}MaxLevel`]: 16, [`${userID}HeroId`]: 1, [`${userID}ArrowId`]: arrow,
    itemsCount: 2, items0: 1, items1: 8, guide: 1, teach: 1,
    // In Chinese whatever the browser's language; the one-time pack bought, so that its
    // pop-up does not open over the menu by chance.
    language: 'zh', OneBuyTF: 1, ...more };
}

/** From the menu into a battle of `mode` (Endless, PVP…): the mode, the hero, the arrow, start. */
export async function startMode(page, mode) {
  await tap(page, `UIStartAdded/MenuPanel/SelectMode/${mode}`);
  await tap(page, 'UIStartAdded/HeroPanel/Bg/ButtonArrow');
  await tap(page, 'UIStartAdded/ArrowPanel/Bg/ButtonStart');
  await waitFor(page, 'UIBattle/GamePanel', (p) => p.active && p.scene === 'Battle');
}

/** The first line of the page's log matching `re` within `seconds`. */
export async function waitForLog(page, re, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const m = re.exec(page.logText());
    if (m) return m;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`waited ${seconds} s for ${re} in the page's log:\n${page.logText()}`);
}

/**
 * tests/e2e/rejoin/cut_proxy.py in front of `targetPort`: cut() drops every open
 * connection; down() drops them and turns new ones away until up().
 */
export async function startCutProxy(targetPort, work) {
  mkdirSync(work, { recursive: true });
  const portFile = path.join(work, 'proxy.port');
  const child = spawn('python3', ['-u', path.join(here, '../e2e/rejoin/cut_proxy.py'), String(targetPort), portFile],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { out += d; });
  for (const end = Date.now() + 10000; !existsSync(portFile);) {
    if (Date.now() > end || child.exitCode !== null) throw new Error('the proxy did not start: ' + out);
    await new Promise((r) => setTimeout(r, 50));
  }
  const port = +readFileSync(portFile, 'utf8');
  let isDown = false;
  const toggle = () => { isDown = !isDown; child.kill('SIGUSR2'); };
  return { port, origin: `http://127.0.0.1:${port}`, log: () => out,
    cut: () => child.kill('SIGUSR1'),
    down: () => { if (!isDown) toggle(); },
    up: () => { if (isDown) toggle(); },
    stop: () => new Promise((r) => { if (child.exitCode !== null) return r(); child.once('exit', r); child.kill(); }) };
}

/** The native game, headless in real time, with `args`; its log in `work`/NAME.err. */
export function startNativeGame(name, work, args) {
  const quivra = process.env.QV_QUIVRA;
  mkdirSync(work, { recursive: true });
  const child = spawn(quivra, ['--headless', '--realtime', ...args], { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  child.stdout.on('data', () => {});
  const exited = new Promise((r) => child.once('exit', (code, signal) => r(code ?? signal)));
  return { child, log: () => err, exited,
    stop: async () => { if (child.exitCode === null) child.kill(); await exited; } };
}
