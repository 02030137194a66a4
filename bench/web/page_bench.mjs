// The web build's figures, measured against a real quivra-server serving build-web/play
// in Debian's headless Chromium over loopback:
//   - the first visit's transfer, compressed as the server sends it, file by file,
//     the offline worker's copy of the build included;
//   - navigation to the first splash frame over cold loads (p50, each in a fresh
//     browser context with an empty cache);
//   - update + draw-list build per frame in level 1's battle (the device's drawing and
//     presenting left out), p50/p95 over the steady frames of a stretch of --seconds,
//     beside the native game's for the same battle at the page's size in the same run;
//     frames that loaded something (decoding, rasterising art, a first text run, a
//     scene) are counted apart;
//   - the page's memory (the JS heap and the wasm heap) at the menu and in the battle,
//     and the native game's resident memory in the same two places.
//
//   node bench/web/page_bench.mjs [--loads 10] [--seconds 30] [--scale 3] [--server build/quivra-server]
//        [--play build-web/play] [--native build/quivra]
// --scale is the phone's device pixel ratio for the battle and the memory (the native run
// takes the same frame size); a smaller one leaves the emulated GPU less to draw.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const lib = await import(path.join(root, 'tests/web/lib.mjs'));
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const loads = +arg('--loads', 10);
const seconds = +arg('--seconds', 30);
const phone = { ...lib.phone, deviceScaleFactor: +arg('--scale', lib.phone.deviceScaleFactor) };
const frameSize = `${phone.width * phone.deviceScaleFactor}x${phone.height * phone.deviceScaleFactor}`;
const serverBin = path.resolve(arg('--server', path.join(root, 'build/quivra-server')));
const playDir = path.resolve(arg('--play', path.join(root, 'build-web/play')));
const nativeBin = path.resolve(arg('--native', path.join(root, 'build/quivra')));
const work = mkdtempSync(path.join(tmpdir(), 'qv-web-bench-'));
const pct = (xs, q) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(q * s.length))]; };
const mb = (n) => (n / 1048576).toFixed(2) + ' MB';

const server = await lib.startServer(serverBin, playDir, path.join(work, 'server'));
const browser = await lib.launchBrowser();
try {
  // Cold loads: transfer and the time to the first frame.
  const times = [];
  let transfer = null;
  for (let i = 0; i < loads; i++) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport(lib.phone);
    const cdp = await page.createCDPSession();
    // A fresh context's HTTP cache is empty; left on, it serves the offline worker's copy
    // of the build from what the page has just downloaded, as a player's browser does.
    await cdp.send('Network.enable');
    const sizes = {};
    const urls = {};
    cdp.on('Network.responseReceived', (e) => { urls[e.requestId] = e.response.url; });
    cdp.on('Network.loadingFinished', (e) => {
      const name = (urls[e.requestId] || '').split('/').pop() || '(page)';
      sizes[name] = (sizes[name] || 0) + e.encodedDataLength;
    });
    await page.goto(`${server.origin}/play/`);
    await page.waitForFunction(() => performance.getEntriesByName('qv-first-frame').length > 0,
      { timeout: 60000, polling: 50 });
    times.push(await page.evaluate(() => performance.getEntriesByName('qv-first-frame')[0].startTime));
    if (!transfer) {
      // The first visit ends with the offline copy complete; what the worker fetched
      // for it counts too (its own resource timings: 0 bytes for an HTTP cache hit).
      await page.waitForFunction(async () => {
        const reg = await navigator.serviceWorker.getRegistration();
        return reg?.active?.state === 'activated' && (await caches.keys()).length > 0;
      }, { timeout: 120000, polling: 200 });
      const sw = await browser.waitForTarget((t) => t.type() === 'service_worker' && t.browserContext() === context);
      const worker = await sw.worker();
      for (const e of await worker.evaluate(() => performance.getEntriesByType('resource')
        .map((r) => ({ name: r.name, bytes: r.transferSize })))) {
        const name = `${e.name.split('/').pop()} (worker)`;
        sizes[name] = (sizes[name] || 0) + e.bytes;
      }
      await new Promise((r) => setTimeout(r, 500));  // the last responses' completions
      transfer = sizes;
    }
    await context.close();
  }
  console.log('first visit, compressed as sent:');
  let total = 0;
  for (const [name, bytes] of Object.entries(transfer).sort((a, b) => b[1] - a[1])) {
    console.log(`  ${name.padEnd(24)} ${mb(bytes)}`);
    total += bytes;
  }
  console.log(`  ${'total'.padEnd(24)} ${mb(total)}  (budget 8 MB)`);
  console.log(`navigation to the first splash frame over ${loads} cold loads: p50 ${pct(times, 0.5).toFixed(0)} ms, ` +
    `min ${Math.min(...times).toFixed(0)} ms, max ${Math.max(...times).toFixed(0)} ms  (budget p50 2500 ms)`);

  // Level 1's battle in the page, reached by touch as a player would.
  const page = await lib.openGame(browser, `${server.origin}/play/`, phone);
  const pageMemory = () => page.evaluate(() => ({
    js: performance.memory ? performance.memory.usedJSHeapSize : 0,
    wasm: Module.HEAP8 ? Module.HEAP8.length : 0,
    // Builds from before the heap's figure was exported have only the heap's size.
    inUse: Module._qv_heap_in_use ? Module._qv_heap_in_use() : NaN,
  }));
  await lib.waitFor(page, 'GuideManager/GuidePanel1');
  await page.evaluate(() => new Promise((r) => setTimeout(r, 3000)));  // the menu settled
  const menuMemory = await pageMemory();
  for (const n of [1, 2, 3, 4, 5]) await lib.tap(page, `GuideManager/GuidePanel${n}/QueDingButton`);
  await lib.waitFor(page, 'UIBattle/TeachPanel');
  await page.evaluate(() => new Promise((r) => setTimeout(r, 3000)));  // past the scene's first draws
  await page.evaluate(() => Module._qv_frame_work_reset && Module._qv_frame_work_reset());
  // The page's frame rate over the stretch: the native side is paced to it, so that a
  // frame carries as many of the battle's fixed steps on both.
  // Its frame intervals too: a long one carries more of the battle's fixed steps.
  const pageFrames = await page.evaluate((s) => new Promise((resolve) => {
    const gaps = [];
    const start = performance.now();
    let last = start;
    const tick = (now) => {
      gaps.push(now - last);
      last = now;
      if (now - start < s * 1000) requestAnimationFrame(tick);
      else resolve({ frames: gaps.length, ms: now - start, gaps });
    };
    requestAnimationFrame(tick);
  }), seconds);
  const web = await page.evaluate(() => JSON.parse(Module.ccall('qv_frame_work', 'string', [], [])));
  const battleMemory = await pageMemory();
  await page.close();
  const pageHz = pageFrames.frames / (pageFrames.ms / 1000);

  // The same battle natively, in a window on SDL's dummy driver so that it draws
  // every frame (the work measured leaves the device out either way).
  const native = async (scene, extra, runSeconds) => new Promise((resolve) => {
    const args = ['--scene', scene, '--set-int', 'userID=123456', '--set-int', '123456Mode=0',
      '--set-int', '123456LevelId=1', '--set-int', '123456MaxLevel=1', '--set-int', '123456HeroId=1',
      '--set-int', '123456ArrowId=1', '--size', frameSize, '--data-dir', path.join(work, 'native-' + scene),
      '--log-level', 'debug', ...extra];
    const child = spawn(nativeBin, args, { env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' } });
    let out = '';
    let rss = 0;
    child.stderr.on('data', (d) => { out += d; });
    child.stdout.on('data', (d) => { out += d; });
    setTimeout(() => {
      try { rss = +/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1] * 1024; } catch { /* gone */ }
      child.kill();
    }, runSeconds * 1000);
    child.on('exit', () => resolve({ log: out, rss }));
  });
  const nativeMenu = await native('Start', [], 8);
  const nativeBattle = await native('Battle', ['--frame-rate', pageHz.toFixed(1)], seconds + 6);
  const lines = [...nativeBattle.log.matchAll(/update and draw list over the last (\d+) frames: p50 ([\d.e-]+) ms, p95 ([\d.e-]+) ms; (\d+) frames that loaded: p50 ([\d.e-]+) ms, p95 ([\d.e-]+) ms/g)];
  const last = lines.at(-1);
  const nat = last ? { frames: +last[1], p50Ms: +last[2], p95Ms: +last[3], loadingFrames: +last[4], loadingP95Ms: +last[6] } : null;
  const ms = (x) => (x === undefined ? 'n/a' : x.toFixed(3) + ' ms');
  console.log(`update + draw-list build in level 1's battle at ${frameSize}, steady frames over ${seconds} s at ${pageHz.toFixed(1)} Hz ` +
    `(the page's frame intervals p50 ${pct(pageFrames.gaps, 0.5).toFixed(1)} ms, p95 ${pct(pageFrames.gaps, 0.95).toFixed(1)} ms):`);
  console.log(`  page   p50 ${ms(web.p50Ms)}, p95 ${ms(web.p95Ms)} (${web.frames} frames; ` +
    `${web.loadingFrames} that loaded, p95 ${ms(web.loadingP95Ms)})`);
  if (nat) {
    console.log(`  native p50 ${ms(nat.p50Ms)}, p95 ${ms(nat.p95Ms)} (${nat.frames} frames; ` +
      `${nat.loadingFrames} that loaded, p95 ${ms(nat.loadingP95Ms)})`);
    console.log(`  ratio  p50 ${(web.p50Ms / nat.p50Ms).toFixed(2)}, p95 ${(web.p95Ms / nat.p95Ms).toFixed(2)}  (budget 2x)`);
  } else {
    console.log('  native: no figure (is build/quivra there?)');
  }
  const pageMb = (m) => `JS heap ${mb(m.js)}, wasm heap ${mb(m.wasm)} (${mb(m.inUse)} in use)`;
  console.log(`page memory: menu ${pageMb(menuMemory)}; battle ${pageMb(battleMemory)}`);
  console.log(`native resident memory at ${frameSize}: menu ${mb(nativeMenu.rss)}, battle ${mb(nativeBattle.rss)}`);
} finally {
  await browser.close();
  await server.stop();
  rmSync(work, { recursive: true, force: true });
}
