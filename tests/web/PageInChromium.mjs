// The editor's page in Debian's Chromium, headless, driven as a user drives it: files
// chosen in the file picker or dropped on the page, values typed, buttons clicked, keys
// pressed. For a state of every form, the bytes the page saves are those
// valdrake-hacker-cli writes for the same state and the same edits. The save in place runs
// in a second Chromium with its window on the X desktop named in VALDRAKE_DESKTOP (started
// by tests/web/OnDesktop.sh); without one those tests are skipped, saying why. Ends with
// "N passed, N failed"; the status is non-zero when anything failed.
//
//   node PageInChromium.mjs SITE CLI MAKE_STATES DRIVER [SCREENSHOTS]
//
// SITE is the built page (build/web/site), DRIVER the folder whose node_modules hold
// puppeteer-core, SCREENSHOTS where the page's picture goes (and the desktop's, where a
// test there failed).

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
let skipped = 0;
const skipMark = Symbol('skipped');
// Inside a test: it cannot run here, for `reason`.
function skip(name, reason) {
  skipped++;
  console.log(`SKIP ${name}: ${reason}`);
  return skipMark;
}
async function test(name, body) {
  // TEST_FILTER=text runs only the tests whose names hold it.
  if (process.env.TEST_FILTER && !name.includes(process.env.TEST_FILTER)) return;
  try {
    if ((await body()) === skipMark) return;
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
  // The file chooser is watched for before the keys are pressed, on a session of the
  // test's own whose watch is known to be on: keys go faster than the driver's own watch
  // is set up, and the chooser opened before it went unseen.
  const client = await page.createCDPSession();
  await client.send('Page.enable');
  await client.send('Page.setInterceptFileChooserDialog', { enabled: true });
  let chooser = null;
  client.once('Page.fileChooserOpened', (event) => { chooser = event; });
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyO');
  await page.keyboard.up('Control');
  await waitFor(() => chooser, 'a file chooser after Ctrl+O', 30000);
  await client.send('DOM.setFileInputFiles', { files: [path.join(states, name)], backendNodeId: chooser.backendNodeId });
  await client.send('Page.setInterceptFileChooserDialog', { enabled: false });
  await client.detach();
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

// ---- Saving in place, in Chromium with its own windows --------------------------------------
//
// The File System Access API writes back to the file chosen in the browser's own file
// chooser, after the browser's own prompt "Save changes to …?": both are real windows, which
// headless Chromium never shows. These tests run a second Chromium with its window on the X
// desktop tests/web/OnDesktop.sh starts (Xvfb with openbox) and answer the chooser and the
// prompt as a user does, with keys sent through the X server (xdotool); the file on disk is
// what they check.

const desktop = process.env.VALDRAKE_DESKTOP;
// Why these tests cannot run here: a failure when a desktop could not be started, a skip
// when its programs are missing (scripts/web.sh says which).
const noDesktop = desktop ? '' : process.env.VALDRAKE_DESKTOP_FAILURE ||
  process.env.VALDRAKE_NO_DESKTOP || 'no X desktop (run through tests/web/OnDesktop.sh)';
// Its own home and runtime folders, and no session bus: the chooser keeps its recent files
// there, and no portal of the person's own desktop answers in its place.
const desktopEnv = { ...process.env, DISPLAY: desktop, HOME: path.join(work, 'desktop-home'),
  XDG_RUNTIME_DIR: path.join(work, 'desktop-runtime') };
for (const name of ['DBUS_SESSION_BUS_ADDRESS', 'WAYLAND_DISPLAY', 'XDG_CURRENT_DESKTOP', 'DESKTOP_SESSION',
  'XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME']) {
  delete desktopEnv[name];
}

// xdotool on the test's desktop; its output, trimmed ('' when it found nothing).
function xdotool(...args) {
  const run = spawnSync('xdotool', args, { env: desktopEnv, encoding: 'utf8' });
  return run.status === 0 ? run.stdout.trim() : '';
}
const activeWindow = () => xdotool('getactivewindow');
const visibleWindow = (title) => xdotool('search', '--onlyvisible', '--name', title).split('\n')[0];

// A picture of the whole desktop, where the test ran into trouble.
function desktopShot(name) {
  if (!screenshots) return;
  fs.mkdirSync(screenshots, { recursive: true });
  spawnSync('import', ['-window', 'root', path.join(screenshots, `desktop-${name}.png`)], { env: desktopEnv });
}

let onDesktop = null;
// The Chromium on the desktop, started once: its tab, its window, the downloads it began.
async function desktopChromium() {
  if (onDesktop) return onDesktop;
  for (const folder of [desktopEnv.HOME, desktopEnv.XDG_RUNTIME_DIR]) fs.mkdirSync(folder, { mode: 0o700 });
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: false,
    args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
      '--lang=en-GB', '--ozone-platform=x11', '--window-position=0,0', '--window-size=800,600'],
    userDataDir: path.join(work, 'desktop-profile'),
    defaultViewport: null,
    env: desktopEnv,
  });
  const session = await browser.target().createCDPSession();
  const folder = path.join(work, 'desktop-downloads');
  fs.mkdirSync(folder);
  await session.send('Browser.setDownloadBehavior', {
    behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true,
  });
  const begun = [];
  session.on('Browser.downloadWillBegin', (event) => begun.push(event.suggestedFilename));
  const [page] = await browser.pages();
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForSelector('html[data-ready="true"]', { timeout: 20000 });
  const window = await waitFor(() => visibleWindow('^Valdrake Hacker - Chromium$'), 'Chromium\'s window', 30000);
  onDesktop = { browser, page, window, begun };
  return onDesktop;
}

// The desktop's Chromium with the page in a fresh tab (the last one closed), its window with
// the keyboard.
async function freshDesktopPage() {
  const there = await desktopChromium();
  const last = there.page;
  there.page = await there.browser.newPage();
  await last.close();
  await there.page.goto(origin + '/', { waitUntil: 'load' });
  await there.page.waitForSelector('html[data-ready="true"]', { timeout: 20000 });
  await waitFor(() => activeWindow() === there.window, 'Chromium\'s window to have the keyboard', 20000);
  return there;
}

// The real pointer on the element's middle, pressed there: the page's point on the screen is
// the window's, past Chromium's tabs, bar and edges (none below the page).
async function clickOnScreen(page, selector) {
  const [x, y] = await page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return [window.screenX + (window.outerWidth - window.innerWidth) / 2 + r.left + r.width / 2,
      window.screenY + window.outerHeight - window.innerHeight + r.top + r.height / 2].map(Math.round);
  });
  // Moved onto it from beside it (the pointer may rest there from an earlier test), and
  // pressed once the page has it under the pointer.
  xdotool('mousemove', String(x - 20), String(y));
  xdotool('mousemove', String(x), String(y));
  await waitFor(() => page.$eval(selector, (e) => e.matches(':hover')), 'the pointer over ' + selector, 20000);
  xdotool('click', '1');
}

// Load clicked, and `file` chosen in Chromium's file chooser: its path typed (the first "/"
// opens the chooser's location field) and Alt+O for its Open button. (Return there cancels
// the choice in this Chromium under X: the page's picker then ends as cancelled.)
async function openInChooser({ page, window }, file) {
  await clickOnScreen(page, '#main-cmdLoad');
  const chooser = await waitFor(async () => {
    const said = await page.$eval('dialog.message[open] .message-text', (p) => p.textContent).catch(() => '');
    if (said) throw new Error(`the page said "${said}" where the file chooser was awaited`);
    return visibleWindow('^Select a file this site can read$');
  }, 'the file chooser', 30000);
  await waitFor(() => activeWindow() === chooser, 'the file chooser to have the keyboard', 20000);
  xdotool('type', '--delay', '20', file);
  xdotool('key', 'alt+o');
  await waitFor(() => !visibleWindow('^Select a file this site can read$'), 'the file chooser to close', 20000);
  await waitFor(async () => (await page.title()) === `${path.basename(file)} \u2014 Valdrake Hacker`, 'the chosen state');
  await waitFor(() => activeWindow() === window, 'Chromium\'s window to have the keyboard again', 20000);
}

// Ctrl+S; Chromium's prompt for writing takes the keyboard from the page (its Cancel has
// the focus), and nothing is written while it is open. Chromium ignores a press on the
// prompt's buttons that comes too soon after it shows (so that no click meant for the page
// answers it): this waits as long as a person takes to read it.
async function saveUntilAsked({ page, window }, file, bytes) {
  assert.equal(activeWindow(), window, 'Chromium\'s window has no keyboard before Ctrl+S');
  assert.equal(await page.evaluate(() => document.hasFocus()), true, 'the page has no focus before Ctrl+S');
  xdotool('key', 'ctrl+s');
  await waitFor(async () => !(await page.evaluate(() => document.hasFocus())), 'Chromium\'s prompt for writing', 30000);
  await new Promise((resolve) => setTimeout(resolve, 2000));
  assert.ok(fs.readFileSync(file).equals(bytes), 'the file changed before the prompt was answered');
}

// The file's folder holds the file alone (no copy left beside it while it was written).
const folderHolds = (file) => assert.deepEqual(fs.readdirSync(path.dirname(file)), [path.basename(file)]);

// Chromium's own windows on the desktop, answered as a user does; on failure, a picture.
async function desktopTest(name, body) {
  await test(name, async () => {
    if (noDesktop && !process.env.VALDRAKE_DESKTOP_FAILURE) return skip(name, noDesktop);
    assert.ok(!noDesktop, noDesktop);
    try {
      await body();
    } catch (error) {
      desktopShot(name.replace(/[^A-Za-z0-9.]+/g, '-').slice(0, 60));
      throw error;
    }
  });
}

// A copy of the state `name` in a folder of its own (`label`), opened in a fresh page
// through Chromium's file chooser; the page, its downloads so far, the file and its bytes.
async function openCopyInPlace(label, name) {
  const folder = path.join(work, `in-place-${label}`);
  fs.mkdirSync(folder);
  const file = path.join(folder, name);
  fs.copyFileSync(path.join(states, name), file);
  const original = fs.readFileSync(file);
  const there = await freshDesktopPage();
  const { page, begun } = there;
  const downloadsBefore = begun.length;
  await openInChooser(there, file);
  await waitFor(async () => (await fieldValues(page))[0] === '1234', 'the values');
  return { file, original, there, page, begun, downloadsBefore };
}

for (const name of ['valdrake.state2', 'valdrake.000']) {
  await desktopTest(`${name}: saved in place after Chromium's prompt, recharged with no second prompt`, async () => {
    const { file, original, there, page, begun, downloadsBefore } = await openCopyInPlace(name, name);
    assert.deepEqual(await fieldValues(page), ['1234', '3', '500', '2']);

    await typeInto(page, fieldIds[0], '4321');
    await typeInto(page, fieldIds[1], '7');
    await typeInto(page, fieldIds[2], '12345');
    await typeInto(page, fieldIds[3], '5');
    await saveUntilAsked(there, file, original);
    // "Save changes" is the prompt's second button.
    xdotool('key', 'Tab');
    xdotool('key', 'space');
    const expected = cliCopy(name, 'tool');
    const warned = runCli('set', expected, '--p1-score', '4321', '--p1-lives', '7', '--p2-score', '9999', '--p2-lives', '5');
    const wanted = fs.readFileSync(expected);
    await waitFor(() => fs.readFileSync(file).equals(wanted), 'the tool\'s bytes in the file', 30000);
    const asThePage = (texts) => texts.map((t) => t.replaceAll(expected, name).replace(/\.$/, ''));
    assert.deepEqual((await warningsShown(page)).map((t) => t.replace(/\.$/, '')), asThePage(warned));
    assert.equal(fs.statSync(file).size, wanted.length);
    folderHolds(file);
    assert.deepEqual(await fieldValues(page), shownByCli(expected));

    // The permission holds for the file: Recharge writes it with no prompt.
    await page.click('#main-cmdRestorePlayer2');
    assert.equal(await answerMessage(page), 'Player twos health has been restored.');
    const rechargeWarned = runCli('recharge', expected, '2');
    assert.deepEqual((await warningsShown(page)).map((t) => t.replace(/\.$/, '')), asThePage(rechargeWarned));
    assert.ok(fs.readFileSync(file).equals(fs.readFileSync(expected)), 'the recharged file differs from the tool\'s');
    folderHolds(file);
    assert.deepEqual(begun.slice(downloadsBefore), []);
    assert.equal(await page.$eval('#note', (p) => p.textContent), '');
  });
}

await desktopTest('Cancel in Chromium\'s prompt leaves the file as it was, and the page says so', async () => {
  const name = 'valdrake.zst';
  const { file, original, there, page, begun, downloadsBefore } = await openCopyInPlace('cancelled', name);
  await typeInto(page, fieldIds[0], '4321');
  await saveUntilAsked(there, file, original);
  xdotool('key', 'space');
  // The browser's refusal, in the page's error box, worded as the windows word a write
  // the system refused.
  await page.waitForSelector('dialog.message.error[open]', { timeout: 30000 });
  assert.equal(await answerMessage(page),
    `Cannot write file ${name}: the new content cannot be written.\nPermission denied.`);
  assert.ok(fs.readFileSync(file).equals(original), 'the file changed');
  folderHolds(file);
  assert.deepEqual(begun.slice(downloadsBefore), []);
  // The edit is still there to save, and the page answers.
  assert.equal((await fieldValues(page))[0], '4321');
  await page.keyboard.press('F1');
  await page.waitForSelector('#about');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#about', { hidden: true });
});

if (onDesktop) await onDesktop.browser.close();
await browser.close();
server.close();
fs.rmSync(work, { recursive: true, force: true });
if (skipped) console.log(`${skipped} skipped`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
