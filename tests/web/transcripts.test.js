// One game in both builds: the autoplayer's transcripts from the web build under node
// (build-web-node/, scripts/web-build --node) equal the desktop build's (build/skyrescue, or
// $SKY_NATIVE) line for line, each run on a fresh save, both run now, so that a change of
// content or code is played by both. Run by scripts/web-test.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const native = process.env.SKY_NATIVE || path.join(root, 'build', 'skyrescue');
const web = path.join(root, 'build-web-node', 'skyrescue-node');

// The transcript of one autoplay of the tree's content, on a save and settings of its own.
function transcript(binary, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skyrescue-transcript-'));
  const all = ['--headless', '--content', path.join(root, 'content'),
    '--save', path.join(dir, 'save.db'), '--config', dir, ...args];
  return new Promise((resolve, reject) => {
    execFile(binary, all, { maxBuffer: 64 << 20 }, (error, stdout) => {
      fs.rmSync(dir, { recursive: true, force: true });
      if (error) reject(new Error(`${binary} ${args.join(' ')}: ${error.message}\n${stdout}`));
      else resolve(stdout.split('\n'));
    });
  });
}

const goals = [
  ['levels', '--autoplay', 'levels'],
  ['levels with vehicle 1', '--autoplay', 'levels', '--vehicle', '1'],
  ['levels with vehicle 2', '--autoplay', 'levels', '--vehicle', '2'],
  ['levels as a novice', '--autoplay', 'levels', '--skill', 'novice'],
  ['ambulance', '--autoplay', 'ambulance'],
  ['runner, ten runs', '--autoplay', 'runner', '--runs', '10'],
];

for (const [name, ...args] of goals) {
  test(`the web build plays the ${name} as the desktop build does`, async () => {
    assert.ok(fs.existsSync(native), `no desktop build at ${native}: run scripts/build`);
    assert.ok(fs.existsSync(web), `no ${web}: run scripts/web-build --node`);
    const [mine, theirs] = await Promise.all([transcript(native, args), transcript(web, args)]);
    const at = mine.findIndex((line, i) => line !== theirs[i]);
    const first = at < 0 && theirs.length > mine.length ? mine.length : at;
    assert.ok(first < 0, first < 0 ? '' : `line ${first + 1} differs:\n  desktop: ` +
      `${mine[first] ?? '(the end)'}\n  web:     ${theirs[first] ?? '(the end)'}`);
    assert.match(mine.filter((l) => l).pop(), /^autoplay \d+: /);
  });
}
