// The editor's page in Debian's Chromium, headless, driven as a user drives it: files
// chosen in the file picker or dropped on the page, values typed, buttons clicked, keys
// pressed. For a state of every form, the bytes the page saves are those
// valdrake-hacker-cli writes for the same state and the same edits. Ends with
// "N passed, N failed"; the status is non-zero when anything failed.
//
//   node PageInChromium.mjs SITE CLI MAKE_STATES DRIVER [SCREENSHOTS]
//
// SITE is the built page (build/web/site), DRIVER the folder whose node_modules hold
// puppeteer-core, SCREENSHOTS where the page's picture goes.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [site, cli, makeStates, driver, screenshots] = process.argv.slice(2);
if (!driver) {
  console.error('usage: node PageInChromium.mjs SITE CLI MAKE_STATES DRIVER [SCREENSHOTS]');
  process.exit(2);
}
const { serveSite } = await import(path.join(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/serve-web.mjs'));
const puppeteer = createRequire(path.join(path.resolve(driver), 'package.json'))('puppeteer-core');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'valdrake-page-'));
const states = path.join(work, 'states');
fs.mkdirSync(states);
execFileSync(makeStates, [states]);
// The states of every form; those named bad-* are refused, for the test of bad inputs.
const stateNames = fs.readdirSync(states).filter((n) => !n.startsWith('bad-')).sort();
// The command-line tool keeps its versions here, never among the user's.
const cliEnv = { ...process.env, XDG_STATE_HOME: path.join(work, 'cli-versions') };

// ---- The site, served on 127.0.0.1 as scripts/web.sh serves it ---------------------------

const { server, origin } = await serveSite(site);

// ---- The browser -------------------------------------------------------------------------

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  // Chromium's sandbox cannot run as root (CI machines); elsewhere it stays on.
  args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
    '--lang=en-GB', '--window-size=800,600'],
  userDataDir: path.join(work, 'profile'),
});

// Every request the pages make, and every download, with its suggested name and bytes.
const requests = [];
const downloadFolder = path.join(work, 'downloads');
fs.mkdirSync(downloadFolder);
const browserSession = await browser.target().createCDPSession();
await browserSession.send('Browser.setDownloadBehavior', {
  behavior: 'allowAndName', downloadPath: downloadFolder, eventsEnabled: true,
});
const downloads = [];
const begun = new Map();
browserSession.on('Browser.downloadWillBegin', (event) => begun.set(event.guid, event.suggestedFilename));
browserSession.on('Browser.downloadProgress', (event) => {
  if (event.state === 'completed') {
    downloads.push({ name: begun.get(event.guid), bytes: fs.readFileSync(path.join(downloadFolder, event.guid)) });
  }
});

async function waitFor(predicate, what, timeout = 10000) {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > until) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function nextDownload(count) {
  await waitFor(() => downloads.length > count, 'a download');
  return downloads[count];
}

// A fresh tab on the page, ready; `picker` false makes it a browser without the File
// System Access API (as Firefox and Safari), whose Save downloads.
async function openPage({ picker = false } = {}) {
  const page = await browser.newPage();
  page.on('request', (request) => requests.push({ url: request.url(), at: Date.now(), page }));
  if (!picker) {
    await page.evaluateOnNewDocument(() => {
      delete window.showOpenFilePicker;
    });
  }
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForSelector('html[data-ready="true"]', { timeout: 20000 });
  return page;
}

const fieldIds = ['#main-txtPlayer1Score', '#main-txtPlayer1Lives', '#main-txtPlayer2Score', '#main-txtPlayer2Lives'];
const fieldValues = (page) => page.$$eval(fieldIds.join(','), (fields) => fields.map((f) => f.value));

// Clicks Load and chooses `file` in the file picker, as a user does.
async function chooseInPicker(page, file) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#main-cmdLoad')]);
  await chooser.accept([file]);
}

// Types `text` over the field's value, as a user selecting it all and typing.
async function typeInto(page, selector, text) {
  await page.click(selector, { count: 3 });
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.type(text);
}

// The text of the message box now open, once it is; its first button pressed.
async function answerMessage(page, button = 0) {
  const box = await page.waitForSelector('dialog.message[open]');
  const text = await box.$eval('.message-text', (p) => p.textContent);
  const buttons = await box.$$('.message-buttons button');
  await buttons[button].click();
  // This box gone; another may follow it.
  await page.waitForFunction((shown) => !shown.isConnected, {}, box);
  return text;
}

function cliCopy(name, label) {
  const file = path.join(work, `${label}-${name}`);
  fs.copyFileSync(path.join(states, name), file);
  return file;
}

// Runs the tool; its warnings, without its name, as the page shows them.
function runCli(...args) {
  const run = spawnSync(cli, args, { env: cliEnv, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return run.stderr.split('\n').filter((l) => l.startsWith('valdrake-hacker-cli: warning: '))
    .map((l) => l.slice('valdrake-hacker-cli: warning: '.length));
}

// The four values the tool reads from `file`, as the fields show them.
function shownByCli(file) {
  const run = spawnSync(cli, ['show', '--json', file], { env: cliEnv, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  const [read] = JSON.parse(run.stdout);
  return [read.p1_score, read.p1_lives, read.p2_score, read.p2_lives].map(String);
}

// The texts of the warning boxes the page shows now, each closed with OK; none within a
// moment means none.
async function warningsShown(page) {
  const texts = [];
  while (await page.waitForSelector('dialog.message.warning[open]', { timeout: 1000 }).catch(() => null)) {
    texts.push(await answerMessage(page));
  }
  return texts;
}

// ---- The tests ---------------------------------------------------------------------------

let passed = 0;
let failed = 0;
async function test(name, body) {
  // TEST_FILTER=text runs only the tests whose names hold it.
  if (process.env.TEST_FILTER && !name.includes(process.env.TEST_FILTER)) return;
  try {
    await body();
    passed++;
    console.log(`PASS ${name}`);
  } catch (error) {
    failed++;
    console.log(`FAIL ${name}: ${error.stack || error}`);
  }
}

await test('the page shows the main window, its controls as the form places them', async () => {
  const page = await openPage();
  assert.equal(await page.title(), 'Valdrake Hacker');
  assert.equal(await page.$eval('#main .caption-text', (e) => e.textContent), 'Valdrake Hacker');
  const box = await page.$eval('#main-cmdAbout', (e) => {
    const r = e.getBoundingClientRect();
    const c = e.parentElement.getBoundingClientRect();
    return [r.left - c.left, r.top - c.top, r.width, r.height];
  });
  assert.deepEqual(box, [312, 104, 105, 25]);
  // Before a Load only Load, Close and About answer.
  const enabled = await page.$$eval('#main .control', (all) =>
    all.filter((e) => !e.disabled && e.tagName !== 'LABEL').map((e) => e.dataset.name));
  assert.deepEqual(enabled.sort(), ['cmdAbout', 'cmdClose', 'cmdLoad']);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'main-cmdLoad');
  await page.close();
});

for (const name of stateNames) {
  await test(`${name}: opened in the picker, saved and recharged to the bytes the command-line tool writes`, async () => {
    const page = await openPage();
    await chooseInPicker(page, path.join(states, name));
    await waitFor(async () => (await fieldValues(page))[0] === '1234', 'the values');
    assert.deepEqual(await fieldValues(page), ['1234', '3', '500', '2']);

    // Typed as a user types: 12345 is out of range and counts as 9999.
    await typeInto(page, fieldIds[0], '4321');
    await typeInto(page, fieldIds[1], '7');
    await typeInto(page, fieldIds[2], '12345');
    await typeInto(page, fieldIds[3], '5');
    const before = downloads.length;
    await page.click('#main-cmdSave');
    const saved = await nextDownload(before);
    const expected = cliCopy(name, 'set');
    const warned = runCli('set', expected, '--p1-score', '4321', '--p1-lives', '7', '--p2-score', '9999', '--p2-lives', '5');
    // The page names the state by its name where the tool gives its path.
    const asThePage = (texts) => texts.map((t) => t.replaceAll(expected, name));
    assert.deepEqual((await warningsShown(page)).map((t) => t.replace(/\.$/, '')), asThePage(warned));
    assert.equal(saved.name, name);
    assert.ok(saved.bytes.equals(fs.readFileSync(expected)), 'the saved bytes differ from the tool\'s');
    // The fields then show what the state holds, as the tool reads it.
    assert.deepEqual(await fieldValues(page), shownByCli(expected));

    await page.click('#main-cmdRestorePlayer2');
    assert.equal(await answerMessage(page), 'Player twos health has been restored.');
    const recharged = await nextDownload(before + 1);
    const rechargeWarned = runCli('recharge', expected, '2');
    assert.deepEqual((await warningsShown(page)).map((t) => t.replace(/\.$/, '')), asThePage(rechargeWarned));
    assert.ok(recharged.bytes.equals(fs.readFileSync(expected)), 'the recharged bytes differ from the tool\'s');
    await page.close();
  });
}

await test('every form dropped on the page opens as a Load of it would', async () => {
  const page = await openPage();
  const client = await page.createCDPSession();
  const point = { x: 400, y: 300 };
  for (const name of stateNames) {
    const file = path.join(states, name);
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await client.send('Input.dispatchDragEvent', {
        type, ...point, data: { items: [], files: [file], dragOperationsMask: 1 },
      });
    }
    // The title names the state once its values are in the fields.
    await waitFor(async () => (await page.title()) === `${name} \u2014 Valdrake Hacker`, `${name} opened`);
    assert.deepEqual(await fieldValues(page), shownByCli(file), name);
    assert.equal(await page.$eval('#main-cmdSave', (b) => b.disabled), false);
  }
  await page.close();
});

await test('bad inputs: the message the tool gives, nothing downloaded, the page still answers', async () => {
  const bad = path.join(work, 'bad');
  fs.mkdirSync(bad);
  const cases = {
    'notes.txt': Buffer.from('These are not the states you are looking for.\n'),
    'truncated.zst': fs.readFileSync(path.join(states, 'valdrake.zst')).subarray(0, 5000),
    'bomb.000': spawnSync('gzip', ['-c'], { input: Buffer.alloc(96 << 20) }).stdout,
  };
  for (const [file, bytes] of Object.entries(cases)) fs.writeFileSync(path.join(bad, file), bytes);
  // A gigabyte that is never read: the page refuses it by its length.
  const huge = path.join(bad, 'huge.zst');
  fs.closeSync(fs.openSync(huge, 'w'));
  fs.truncateSync(huge, 1 << 30);
  const page = await openPage();
  const before = downloads.length;
  for (const file of [...Object.keys(cases), 'huge.zst']) {
    const full = path.join(bad, file);
    const said = spawnSync(cli, ['show', full], { env: cliEnv, encoding: 'utf8' });
    assert.equal(said.status, 1, `${file}: ${said.stdout}`);
    // The page has the file's name where the tool has its path.
    const cliMessage = said.stderr.trim().replace(/^valdrake-hacker-cli: /, '').replaceAll(full, file);
    await chooseInPicker(page, full);
    const shown = await answerMessage(page);
    assert.ok(shown.startsWith(cliMessage), `${file}: the page said "${shown}", the tool "${cliMessage}"`);
    assert.equal(await page.$eval('#main-cmdSave', (b) => b.disabled), true, file);
  }
  assert.equal(downloads.length, before);
  // Still answering: About opens and closes.
  await page.keyboard.press('F1');
  await page.waitForSelector('#about');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#about', { hidden: true });
  await page.close();
});

await test('Undo Save and Restore put earlier bytes back, and the versions outlive a reload', async () => {
  const name = 'valdrake.state2';  // RZIP with Zstandard
  const original = fs.readFileSync(path.join(states, name));
  let page = await openPage();
  await chooseInPicker(page, path.join(states, name));
  await waitFor(async () => (await fieldValues(page))[0] === '1234', 'the values');
  let count = downloads.length;
  await typeInto(page, fieldIds[0], '1111');
  await page.click('#main-cmdSave');
  const first = await nextDownload(count++);
  await typeInto(page, fieldIds[0], '2222');
  await page.click('#main-cmdSave');
  await nextDownload(count++);
  // Ctrl+Z puts back what the last Save replaced.
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyZ');
  await page.keyboard.up('Control');
  const undone = await nextDownload(count++);
  assert.ok(undone.bytes.equals(first.bytes), 'Undo did not put back the first Save\'s bytes');
  assert.equal((await fieldValues(page))[0], '1111');
  await page.close();

  // After a reload, the versions are still there: the oldest is the state as opened.
  page = await openPage();
  await chooseInPicker(page, path.join(states, name));
  await waitFor(async () => (await fieldValues(page))[0] === '1234', 'the values');
  await page.click('#main', { button: 'right', offset: { x: 200, y: 60 } });
  await page.waitForSelector('.menu');
  // Each command's shortcut follows its caption, as in the windows' menus.
  assert.deepEqual(await page.$$eval('.menu button', (b) => b.map((x) => [...x.children].map((c) => c.textContent))),
    [['Undo Save', 'Ctrl+Z'], ['Restore an earlier version…'], ['Attach to running RetroArch', 'Ctrl+L']]);
  const items = await page.$$('.menu button');
  await items[1].click();
  await page.waitForSelector('#versions-lstVersions');
  const lines = await page.$$eval('#versions-lstVersions option',
    (o) => o.map((x) => x.textContent.replaceAll('\u00a0', ' ')));
  assert.ok(lines.length >= 3, lines.join('\n'));
  assert.match(lines[0], /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d   Player 1: score 2222, lives 3   Player 2: score 500, lives 2$/);
  assert.match(lines.at(-1), /Player 1: score 1234, lives 3   Player 2: score 500, lives 2$/);
  await page.select('#versions-lstVersions', String(lines.length - 1));
  await page.click('#versions-cmdRestore');
  const restored = await nextDownload(count++);
  assert.ok(restored.bytes.equals(original), 'Restore did not put back the state as first opened');
  assert.equal((await fieldValues(page))[0], '1234');
  await page.close();
});

await test('keyboard only: Ctrl+O, Tab between the fields, Ctrl+S; fields named with their values', async () => {
  const page = await openPage();
  const name = 'valdrake.000';
  const [chooser] = await Promise.all([
    page.waitForFileChooser(),
    (async () => {
      await page.keyboard.down('Control');
      await page.keyboard.press('KeyO');
      await page.keyboard.up('Control');
    })(),
  ]);
  await chooser.accept([path.join(states, name)]);
  await waitFor(async () => (await fieldValues(page))[0] === '1234', 'the values');
  const tree = await page.accessibility.snapshot({ interestingOnly: true });
  const named = [];
  const walk = (node) => {
    if (node.role === 'spinbutton') named.push(`${node.name}, ${node.value}`);
    (node.children || []).forEach(walk);
  };
  walk(tree);
  assert.deepEqual(named, ['Player 1 Score, 1234', 'Player 1 Lives, 3', 'Player 2 Score, 500', 'Player 2 Lives, 2']);
  // From Load, Tab goes on through Close, About, the recharges, to the fields.
  const focusOrder = [];
  for (let i = 0; i < 6; ++i) {
    await page.keyboard.press('Tab');
    focusOrder.push(await page.evaluate(() => document.activeElement.dataset.name));
  }
  assert.deepEqual(focusOrder, ['cmdClose', 'cmdAbout', 'cmdRestorePlayer1', 'cmdRestorePlayer2', 'txtPlayer1Score', 'txtPlayer1Lives']);
  await page.keyboard.press('Tab');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.type('777');
  const before = downloads.length;
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyS');
  await page.keyboard.up('Control');
  const saved = await nextDownload(before);
  const expected = cliCopy(name, 'keys');
  runCli('set', expected, '--p2-score', '777');
  assert.ok(saved.bytes.equals(fs.readFileSync(expected)), 'the bytes saved by the keyboard differ');
  if (screenshots) {
    fs.mkdirSync(screenshots, { recursive: true });
    // The window alone, as the pictures of the desktop windows show them.
    await (await page.$('#main')).screenshot({ path: path.join(screenshots, 'page.png') });
  }
  await page.close();
});

await test('after its files are loaded the page asks the network for nothing, opens offline and can be installed', async () => {
  const page = await openPage();
  // The service worker controls the page once it is active: a reload is then served by it.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null ||
    navigator.serviceWorker.ready.then(() => true), { timeout: 20000 });
  await page.reload({ waitUntil: 'load' });
  await page.waitForSelector('html[data-ready="true"]');
  // The browser asks for the page's icon on its own, some time after the load: that is the
  // last of the page's files.
  await waitFor(() => requests.some((r) => r.page === page && r.url.endsWith('/valdrake-32.png')),
    'the page\'s icon', 5000).catch(() => {});
  await new Promise((resolve) => setTimeout(resolve, 200));
  const ready = Date.now();
  await chooseInPicker(page, path.join(states, 'valdrake.zst'));
  await waitFor(async () => (await fieldValues(page))[0] === '1234', 'the values');
  await page.click('#main-cmdSave');
  await page.keyboard.press('F1');
  await page.waitForSelector('#about');
  await page.keyboard.press('Escape');
  const after = requests.filter((r) => r.page === page && r.at >= ready && !/^(blob|data):/.test(r.url));
  if (process.env.DEBUG_REQUESTS) console.log(requests.filter((r) => r.page === page).map((r) => `${r.at - ready} ${r.url}`).join('\n'));
  assert.deepEqual(after.map((r) => r.url), []);
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: 'load' });
  await page.waitForSelector('html[data-ready="true"]', { timeout: 20000 });
  // Chromium finds nothing missing for installing the page as an app (its manifest, its
  // icons, its service worker).
  const client = await page.createCDPSession();
  assert.deepEqual((await client.send('Page.getInstallabilityErrors')).installabilityErrors, []);
  await page.close();
});

await browser.close();
server.close();
fs.rmSync(work, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
