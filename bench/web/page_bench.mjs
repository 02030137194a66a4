// The web build's figures, measured against a real quivra-server serving build-web/play
// in Debian's headless Chromium over loopback:
//   - the first visit's transfer, compressed as the server sends it, file by file,
//     the offline worker's copy of the build included;
//   - navigation to the first splash frame over cold loads (p50, each in a fresh
//     browser context with an empty cache);
//   - update + draw-list build per frame in level 1's battle (the device's drawing and
//     presenting left out), p50/p95, beside the native game's for the same battle;
//   - the page's memory (the JS heap and the wasm heap).
//
//   node bench/web/page_bench.mjs [--loads 10] [--server build/quivra-server]
//        [--play build-web/play] [--native build/quivra]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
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
  const page = await lib.openGame(browser, `${server.origin}/play/`);
  await lib.waitFor(page, 'GuideManager/GuidePanel1');
  for (const n of [1, 2, 3, 4, 5]) await lib.tap(page, `GuideManager/GuidePanel${n}/QueDingButton`);
  await lib.waitFor(page, 'UIBattle/TeachPanel');
  await page.evaluate(() => new Promise((r) => setTimeout(r, 10000)));  // 600 frames of the battle
  const web = await page.evaluate(() => JSON.parse(Module.ccall('qv_frame_work', 'string', [], [])));
  const memory = await page.evaluate(() => ({
    js: performance.memory ? performance.memory.usedJSHeapSize : 0,
    wasm: Module.HEAP8 ? Module.HEAP8.length : (wasmMemory ? wasmMemory.buffer.byteLength : 0),
  }));
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  await page.close();

  // The same battle natively, in a window on SDL's dummy driver so that it draws
  // every frame (the work measured leaves the device out either way).
  const nativeLog = await new Promise((resolve) => {
    const args = ['--scene', 'Battle', '--set-int', 'userID=123456', '--set-int', '123456Mode=0',
      '--set-int', '123456LevelId=1', '--set-int', '123456MaxLevel=1', '--set-int', '123456HeroId=1',
      '--set-int', '123456ArrowId=1', '--size', '2532x1170', '--data-dir', path.join(work, 'native'),
      '--log-level', 'debug'];
    const child = spawn(nativeBin, args, { env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' } });
    let out = '';
    child.stderr.on('data', (d) => { out += d; });
    child.stdout.on('data', (d) => { out += d; });
    setTimeout(() => child.kill(), 16000);
    child.on('exit', () => resolve(out));
  });
  const lines = [...nativeLog.matchAll(/update and draw list over the last (\d+) frames: p50 ([\d.e-]+) ms, p95 ([\d.e-]+) ms/g)];
  const native = lines.length ? { frames: +lines.at(-1)[1], p50Ms: +lines.at(-1)[2], p95Ms: +lines.at(-1)[3] } : null;
  console.log(`update + draw-list build in level 1's battle (${web.frames} frames): ` +
    `page p50 ${web.p50Ms.toFixed(3)} ms, p95 ${web.p95Ms.toFixed(3)} ms; ` +
    (native ? `native p50 ${native.p50Ms.toFixed(3)} ms, p95 ${native.p95Ms.toFixed(3)} ms; ` +
      `ratio p50 ${(web.p50Ms / native.p50Ms).toFixed(2)}, p95 ${(web.p95Ms / native.p95Ms).toFixed(2)}  (budget 2x)`
      : 'native: no figure (is build/quivra there?)'));
  console.log(`page memory in battle: JS heap ${mb(memory.js)}, wasm heap ${mb(memory.wasm)}, ` +
    `Chromium's JSHeapTotalSize ${mb(metrics.JSHeapTotalSize || 0)}`);
} finally {
  await browser.close();
  await server.stop();
  rmSync(work, { recursive: true, force: true });
}
