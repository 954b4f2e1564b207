// The web build in a real browser: Debian's chromium (or $CHROMIUM, or the chromium on PATH)
// driven by playwright-core over a page served on 127.0.0.1. Run by scripts/web-test after
// scripts/web-build; SKY_WEB_SHOTS=1 also writes docs/web-menu.png and docs/web-level.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '..', '..');
const shots = process.env.SKY_WEB_SHOTS === '1' ? path.join(root, 'docs') : null;
let server, browser, base;

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch (e) { /* not this one */ }
  }
  throw new Error('no chromium on PATH: run scripts/web-build (it installs it) or set CHROMIUM');
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

before(async () => {
  assert.ok(fs.existsSync(path.join(root, 'build-web', 'index.html')), 'run scripts/web-build first');
  const port = await freePort();
  server = spawn(path.join(root, 'scripts', 'web-serve'), [String(port)], { stdio: 'ignore' });
  base = `http://127.0.0.1:${port}/index.html`;
  for (let i = 0; i < 50; ++i) {  // until the server answers
    try { if ((await fetch(base)).ok) break; } catch (e) { /* not yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  // This machine's network is closed: no background connections, no component updates.
  browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-background-networking', '--disable-component-update', '--no-first-run',
      '--disable-sync', '--disable-quic', '--enable-unsafe-swiftshader'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
});

// A page of its own storage, with its console lines kept; 1280x720 and touch unless asked.
async function open(query, options = {}) {
  const context = options.context || await browser.newContext({
    viewport: { width: 1280, height: 720 }, hasTouch: true, isMobile: false });
  const page = await context.newPage();
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('page error: ' + e.message));
  const started = Date.now();
  await page.goto(base + (query || ''));
  return { context, page, lines, started };
}

async function waitForLine(lines, pattern, ms) {
  const until = Date.now() + ms;
  for (;;) {
    const found = lines.find((l) => pattern.test(l));
    if (found) return found;
    if (Date.now() > until)
      throw new Error(`no console line ${pattern} in ${ms} ms; the last lines:\n` +
        lines.slice(-15).join('\n'));
    await new Promise((r) => setTimeout(r, 100));
  }
}

const probe = (page, question) => page.evaluate(
  (q) => Module.ccall('skyrescue_probe', 'string', ['string'], [q]), question);

// Waits until the question has an answer (the button is drawn), then gives it.
async function waitForAnswer(page, question, ms) {
  const until = Date.now() + ms;
  for (;;) {
    const a = await probe(page, question);
    if (a) return a;
    if (Date.now() > until) throw new Error(`'${question}' had no answer in ${ms} ms`);
    await page.waitForTimeout(100);
  }
}

// Fingers as the page's own touch events on the canvas (touchstart, touchmove, touchend with
// their touch lists), in CSS pixels.
async function fingers(page) {
  const send = (type, id, x, y) => page.evaluate(([type, id, x, y]) => {
    const canvas = document.getElementById('canvas');
    const down = window.skyFingers || (window.skyFingers = new Map());
    const touch = (i, p) => new Touch({ identifier: i, target: canvas, clientX: p.x, clientY: p.y,
      pageX: p.x, pageY: p.y, screenX: p.x, screenY: p.y, radiusX: 4, radiusY: 4, force: 1 });
    if (type === 'touchend') {
      const p = down.get(id);
      down.delete(id);
      canvas.dispatchEvent(new TouchEvent('touchend', { bubbles: true, cancelable: true,
        changedTouches: [touch(id, p)], touches: [...down].map(([i, q]) => touch(i, q)),
        targetTouches: [...down].map(([i, q]) => touch(i, q)) }));
      return;
    }
    down.set(id, { x, y });
    const all = [...down].map(([i, q]) => touch(i, q));
    canvas.dispatchEvent(new TouchEvent(type, { bubbles: true, cancelable: true,
      changedTouches: [touch(id, { x, y })], touches: all, targetTouches: all }));
  }, [type, id, x, y]);
  return {
    start: (id, x, y) => send('touchstart', id, x, y),
    move: (id, x, y) => send('touchmove', id, x, y),
    end: (id) => send('touchend', id, 0, 0),
    async tap(x, y) { await this.start(99, x, y); await page.waitForTimeout(80); await this.end(99); },
  };
}

// Canvas pixels (the probe's) to the page's CSS pixels.
async function toPage(page, answer) {
  const [x, y] = answer.split(' ').map(Number);
  const ratio = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return c.width / c.clientWidth;
  });
  return { x: x / ratio, y: y / ratio };
}

async function tapButton(page, touch, question) {
  // A person waits for a full-screen ad to end rather than tap into it.
  for (let i = 0; i < 600 && await probe(page, 'ad'); ++i) await page.waitForTimeout(100);
  const at = await toPage(page, await waitForAnswer(page, question, 20000));
  await touch.tap(at.x, at.y);
}

// Taps a button until what it leads to comes (a person taps again when an ad or a panel's
// fade took the first tap).
async function tapUntil(page, touch, question, isDone) {
  for (let tries = 0; tries < 6; ++tries) {
    await tapButton(page, touch, question);
    for (let i = 0; i < 30; ++i) {
      if (await isDone()) return;
      await page.waitForTimeout(100);
    }
  }
  throw new Error(`tapping '${question}' led nowhere`);
}
const drawn = (page, question) => async () => (await probe(page, question)) !== '';

// The consent form the first start shows: its first button gives consent.
async function giveConsent(page, touch) {
  await page.waitForFunction(() => document.body.classList.contains('playing'));
  await page.waitForTimeout(1500);  // the form comes up over the splash
  await touch.tap(460, 503);
}

// Frames the page draws a second over 3 s, by the browser's own clock (a figure for
// bench/README.md, not a check).
const frameRate = (page) => page.evaluate(() => new Promise((resolve) => {
  let n = 0;
  const t0 = performance.now();
  const count = () => (performance.now() - t0 < 3000 ? (++n, requestAnimationFrame(count))
    : resolve(n / ((performance.now() - t0) / 1000)));
  requestAnimationFrame(count);
}));

test('the page loads and reaches the main menu', async () => {
  const { page, lines, started, context } = await open('?trace=scene');
  const touch = await fingers(page);
  await waitForLine(lines, /^\d+ scene Splash$/, 30000);
  await giveConsent(page, touch);
  await waitForLine(lines, /^\d+ scene Main_Menu$/, 30000);
  console.log(`# page load to the menu: ${((Date.now() - started) / 1000).toFixed(1)} s`);
  await tapButton(page, touch, 'button PrivicyAccept');
  await waitForAnswer(page, 'button Play', 10000);
  assert.ok(!lines.some((l) => /page error|skyrescue: no WebGL2/.test(l)), lines.join('\n'));
  if (shots) {
    await page.waitForTimeout(1000);
    await page.screenshot({ path: path.join(shots, 'web-menu.png') });
  }
  console.log(`# menu frame rate at 1280x720: ${(await frameRate(page)).toFixed(1)} fps`);
  await context.close();
});

test('the autoplayer wins level 0 in the page, and its progress outlives a reload', async () => {
  const { page, lines, context } = await open('?autoplay=levels&levels=0-0&steps=8');
  await waitForLine(lines, /^autoplay \d+: every level of 0-0 won with Secore 300, Coins 150$/, 120000);
  await waitForLine(lines, /^skyrescue: the game ended \(exit code 0\)$/, 10000);
  await page.waitForFunction(() => (Module.skyFlushes || 0) > 0);
  await page.reload();
  await page.waitForFunction(() => document.body.classList.contains('playing'));
  assert.equal(await probe(page, 'saved Coins'), '150');
  assert.equal(await probe(page, 'saved Secore'), '300');
  await context.close();
});

test('a replay the desktop build recorded plays to its recorded end state in the page', async () => {
  const native = process.env.SKY_NATIVE || path.join(root, 'build', 'skyrescue');
  assert.ok(fs.existsSync(native), `no desktop build at ${native}: run scripts/build`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skyrescue-replay-'));
  const file = path.join(dir, 'desktop.replay');
  execFileSync(native, ['--headless', '--save', path.join(dir, 'save.db'), '--config', dir,
    '--autoplay', 'levels', '--levels', '0-0', '--record', file], { stdio: 'ignore' });
  const recording = fs.readFileSync(file);
  fs.rmSync(dir, { recursive: true, force: true });
  // It ends in the frame the level is won: the hero and the physics still in play.
  const [, frames, hash] = recording.toString().match(/^end (\d+) ([0-9a-f]{16})$/m);
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  await context.route('**/desktop.replay', (route) => route.fulfill({ body: recording }));
  const { lines } = await open('?replay=desktop.replay', { context });
  const end = await waitForLine(lines, /^skyrescue: replay .*: \d+ frames, end state /, 120000);
  assert.equal(end, `skyrescue: replay /replays/desktop.replay: ${frames} frames, end state ${hash} as recorded`);
  await context.close();
});

test('a level entered and the hero steered by touch alone, a power held with another finger', async () => {
  const { page, lines, context } = await open('?trace=scene');
  const touch = await fingers(page);
  await waitForLine(lines, /^\d+ scene Splash$/, 30000);
  await giveConsent(page, touch);
  await waitForLine(lines, /^\d+ scene Main_Menu$/, 30000);
  await tapUntil(page, touch, 'button PrivicyAccept', async () => !(await drawn(page, 'button PrivicyAccept')()));
  await tapUntil(page, touch, 'button Play', drawn(page, 'button Mode SpiderRescue'));
  await tapUntil(page, touch, 'button Mode SpiderRescue', drawn(page, 'level SpiderRescueSelelctLevel 0'));
  await tapUntil(page, touch, 'level SpiderRescueSelelctLevel 0', drawn(page, 'button LevelSlect'));
  await tapUntil(page, touch, 'button LevelSlect', drawn(page, 'button played_fn'));
  await tapUntil(page, touch, 'button played_fn',
    async () => lines.some((l) => / scene Gameplay$/.test(l)) || !(await drawn(page, 'button played_fn')()));
  await waitForLine(lines, /^\d+ scene Gameplay$/, 60000);
  await tapUntil(page, touch, 'button SkipScene', drawn(page, 'button InstructionOk'));
  await tapUntil(page, touch, 'button InstructionOk', async () => !(await drawn(page, 'button InstructionOk')()));
  const stick = await toPage(page, await waitForAnswer(page, 'stick', 10000));
  const where = async () => (await probe(page, 'hero')).split(' ').map(Number);
  const from = await where();
  // One thumb pushes the stick forward and holds it.
  await touch.start(1, stick.x, stick.y);
  for (let i = 1; i <= 5; ++i) await touch.move(1, stick.x, stick.y - 12 * i);
  await page.waitForTimeout(2500);
  const walked = await where();
  const moved = Math.hypot(walked[0] - from[0], walked[2] - from[2]);
  assert.ok(moved > 1, `the hero moved ${moved.toFixed(2)} m on the stick`);
  // The other thumb holds a power while the first still holds the stick forward.
  const kick = await toPage(page, await waitForAnswer(page, 'button kick', 5000));
  await touch.start(2, kick.x, kick.y);
  await page.waitForTimeout(400);
  assert.equal(await probe(page, 'held kick'), 'held');
  const both = (await probe(page, 'stick value')).split(' ').map(Number);
  assert.ok(both[1] > 0.5, `the stick stood at ${both} while the power was held`);
  await touch.end(2);
  await page.waitForTimeout(400);
  assert.equal(await probe(page, 'held kick'), 'up');
  const after = (await probe(page, 'stick value')).split(' ').map(Number);
  assert.ok(after[1] > 0.5, `the stick stood at ${after} after the power was let go`);
  // And takes off with a tap, the first thumb still down.
  const fly = await toPage(page, await waitForAnswer(page, 'button FlyBtn', 5000));
  await touch.tap(fly.x, fly.y);
  await page.waitForTimeout(2000);
  const flown = await where();
  assert.ok(flown[1] > walked[1] + 0.5, `the hero rose from ${walked[1]} to ${flown[1]}`);
  if (shots) await page.screenshot({ path: path.join(shots, 'web-level.png') });
  console.log(`# level frame rate at 1280x720: ${(await frameRate(page)).toFixed(1)} fps`);
  await touch.end(1);
  await context.close();
});
