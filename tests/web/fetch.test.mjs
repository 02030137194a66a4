// WebRequest's fetch backend in Chromium, with the curl backend's cases: a body and
// its status, a form's encoding, an error status that is no transport error, a closed
// port, the total and connect time limits, an abort, replies cut short, the body cap
// and the shutdown. The page and the replies come from a loopback stand-in that
// writes exactly the bytes a case needs (a correct server never cuts a reply short).
// Not here: a reply cut inside its headers, which Chromium takes as whole headers (the
// page cannot tell).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser } from './lib.mjs';

const checkDir = path.join(process.env.QV_PLAY_DIR, '..', 'fetch-check');
const received = [];
const raw = {
  '/cut-body': 'HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc',
  '/empty': 'HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n',
  '/until-close': 'HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it',
};

function reply(socket, status, type, body) {
  const bytes = Buffer.isBuffer(body) ? body : Buffer.from(body);
  socket.end(Buffer.concat([Buffer.from(`HTTP/1.1 ${status} X\r\nContent-Type: ${type}\r\n` +
    `Content-Length: ${bytes.length}\r\nConnection: close\r\n\r\n`), bytes]));
}

// One request a connection: its head, then its body by Content-Length.
const stand = net.createServer((socket) => {
  let data = Buffer.alloc(0);
  socket.on('error', () => {});
  socket.on('data', (d) => {
    data = Buffer.concat([data, d]);
    const end = data.indexOf('\r\n\r\n');
    if (end < 0) return;
    const head = data.subarray(0, end).toString();
    const [method, target] = head.split(' ');
    const length = +(/content-length: *(\d+)/i.exec(head)?.[1] ?? 0);
    if (data.length < end + 4 + length) return;
    socket.removeAllListeners('data');
    received.push({ method, target, head, body: data.subarray(end + 4, end + 4 + length).toString() });
    const file = { '/': 'index.html', '/qv_fetch_check.js': 'qv_fetch_check.js', '/qv_fetch_check.wasm': 'qv_fetch_check.wasm' }[target];
    if (file) {
      const type = file.endsWith('.wasm') ? 'application/wasm' : file.endsWith('.js') ? 'text/javascript' : 'text/html';
      return reply(socket, 200, type, readFileSync(path.join(checkDir, file)));
    }
    if (raw[target]) return socket.end(raw[target]);
    if (target === '/wait') return;  // read, never answered
    if (target === '/hello') return reply(socket, 200, 'text/plain; charset=utf-8', 'hello 世界');
    if (target === '/form') return reply(socket, 200, 'application/json', '{"code":200}');
    if (target === '/big' || target === '/fits') return reply(socket, 200, 'text/plain', 'b'.repeat(target === '/big' ? 5000 : 1000));
    reply(socket, 404, 'text/plain', 'not here');
  });
});

let browser, page, origin, closedPort;
before(async () => {
  await new Promise((r) => stand.listen(0, '127.0.0.1', r));
  origin = `http://127.0.0.1:${stand.address().port}`;
  // A port that was bound and let go: nothing listens there.
  const probe = net.createServer();
  await new Promise((r) => probe.listen(0, '127.0.0.1', r));
  closedPort = probe.address().port;
  await new Promise((r) => probe.close(r));
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun);
});
after(async () => {
  await browser?.close();
  stand.close();
});

/** Starts each spec's transfer at once, then waits for all of them (or calls `between` first). */
async function fetchAll(specs, between = null) {
  const ids = await page.evaluate((list) => list.map((s) =>
    Module.ccall('qv_fetch_start', 'number', ['string'], [JSON.stringify(s)])), specs);
  if (between) await between();
  const handle = await page.waitForFunction((list) => {
    const out = list.map((id) => JSON.parse(Module.ccall('qv_fetch_result', 'string', ['number'], [id])));
    return out.every((r) => r.done) && out;
  }, { timeout: 30000, polling: 50 }, ids);
  return handle.jsonValue();
}

test('a body and its status; an error status is no transport error; a form as curl encodes it', async () => {
  const [hello, nowhere, form] = await fetchAll([
    { url: `${origin}/hello` },
    { url: `${origin}/nowhere` },
    { url: `${origin}/form`, method: 'POST',
      form: [['clientId', '1234'], ['nickname', '神射手&Co'], ['a b', 'x=y+z'], ['empty', '']] },
  ]);
  assert.deepEqual(hello, { done: true, error: '', status: 200, body: 'hello 世界' });
  assert.deepEqual(nowhere, { done: true, error: '', status: 404, body: 'not here' });
  assert.deepEqual(form, { done: true, error: '', status: 200, body: '{"code":200}' });
  const sent = received.find((r) => r.target === '/form');
  assert.equal(sent.method, 'POST');
  assert.match(sent.head, /\r\ncontent-type: application\/x-www-form-urlencoded\r\n/i);
  assert.equal(sent.body, 'clientId=1234&nickname=%E7%A5%9E%E5%B0%84%E6%89%8B%26Co&a%20b=x%3Dy%2Bz&empty=');
});

test('transport errors: a closed port, the time limits, an abort, replies cut short', async () => {
  const cases = [
    [{ url: `http://127.0.0.1:${closedPort}/hello` }, /^Cannot reach http:\/\/127\.0\.0\.1:\d+\/hello$/],
    [{ url: `${origin}/wait`, timeout: 0.3 }, /^Operation timed out after 300 milliseconds$/],
    [{ url: `${origin}/wait`, connectTimeout: 0.3 }, /Connection timed out after 300 milliseconds/],
    [{ url: `${origin}/wait`, abort: true }, /./],
    [{ url: `${origin}/cut-body` }, /./],
  ];
  const results = await fetchAll(cases.map(([spec]) => spec));
  results.forEach((r, i) => {
    const [spec, error] = cases[i];
    assert.match(r.error, error, JSON.stringify(spec));
    assert.equal(r.status, 0, JSON.stringify(spec));
    assert.equal(r.body, '', JSON.stringify(spec));
  });
  // Whole replies, however they end, are no errors.
  const [empty, untilClose] = await fetchAll([{ url: `${origin}/empty` }, { url: `${origin}/until-close` }]);
  assert.deepEqual(empty, { done: true, error: '', status: 200, body: '' });
  assert.deepEqual(untilClose, { done: true, error: '', status: 200, body: 'all of it' });
});

test('a transfer given up lets go of its connection: the browser has six to a host', async () => {
  const givenUp = await fetchAll([
    ...Array.from({ length: 4 }, () => ({ url: `${origin}/wait`, timeout: 0.2 })),
    ...Array.from({ length: 4 }, () => ({ url: `${origin}/wait`, abort: true })),
  ]);
  assert.ok(givenUp.every((r) => r.error !== ''), JSON.stringify(givenUp));
  const [hello] = await fetchAll([{ url: `${origin}/hello`, timeout: 5 }]);
  assert.deepEqual(hello, { done: true, error: '', status: 200, body: 'hello 世界' });
});

test('the body cap: over it an error without the body, at it or raised the whole body', async () => {
  const [big, fits, raised] = await fetchAll([
    { url: `${origin}/big`, maxBody: 1000 },
    { url: `${origin}/fits`, maxBody: 1000 },
    { url: `${origin}/big`, maxBody: 5000 },
  ]);
  assert.match(big.error, /larger than 1000 bytes/);
  assert.equal(big.body, '');
  assert.equal(fits.error, '');
  assert.equal(fits.body.length, 1000);
  assert.equal(raised.error, '');
  assert.equal(raised.body.length, 5000);
});

test('the shutdown ends what is still running; the next request runs again', async () => {
  const [pending] = await fetchAll([{ url: `${origin}/wait`, method: 'POST', form: [['k', 'v']] }],
    () => page.evaluate(() => Module.ccall('qv_fetch_shutdown', null, [], [])));
  assert.notEqual(pending.error, '');
  assert.equal(pending.status, 0);
  const [again] = await fetchAll([{ url: `${origin}/hello` }]);
  assert.equal(again.status, 200);
});
