// The page's speed and size against its floors, side by side in one run, in Debian's
// Chromium, headless:
//   - ready: from the navigation's start until the page can take a file (its WebAssembly
//     compiled, its window built), against the same Chromium loading an empty page from the
//     same server; goal at most 2x. Two kinds of visit: a first one (a fresh browser profile:
//     no cache, no service worker) and a later one (the page's service worker serves its
//     files, as it does for everyone who has opened the page once). The server runs in a
//     process of its own, as a real one would, not on the driver's event loop;
//   - edit: one field set in an 800 KiB RetroArch RZIP Zstandard state by the page's core in
//     WebAssembly, against the native core's time for the same edit in one process
//     (web_edit_benchmark); goal at most 2x;
//   - size: the page's files gzip-compressed, in all; goal at most 400 KiB.
// Medians of ROUNDS interleaved rounds.
//
//   node bench/web-benchmark.mjs SITE DRIVER WEB_EDIT_BENCHMARK [ROUNDS]

import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const [site, driver, nativeBenchmark, roundsText] = process.argv.slice(2);
if (!nativeBenchmark) {
  console.error('usage: node web-benchmark.mjs SITE DRIVER WEB_EDIT_BENCHMARK [ROUNDS]');
  process.exit(2);
}
const rounds = Number(roundsText || 21);
const here = path.dirname(fileURLToPath(import.meta.url));
const puppeteer = createRequire(path.join(path.resolve(driver), 'package.json'))('puppeteer-core');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The site as built, and beside it the floor: an empty page.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'valdrake-web-bench-'));
const served = path.join(work, 'site');
fs.cpSync(site, served, { recursive: true });
fs.writeFileSync(path.join(served, 'empty.html'), '<!doctype html><title>empty</title>');
// For scale, not a goal: the page's own document and stylesheet with no script and no
// core, what any page drawn with a stylesheet costs beyond an empty one.
fs.writeFileSync(path.join(served, 'static.html'), fs.readFileSync(path.join(site, 'index.html'), 'utf8')
  .split('\n').filter((line) => !/<script|rel="preload"/.test(line)).join('\n'));
// For scale, not a goal: the same document and stylesheet with a script that compiles a
// WebAssembly module of one empty function and then counts as ready, as the page does once
// its core is compiled: what compiling any module at all costs a page here.
fs.writeFileSync(path.join(served, 'floor.wasm'), Uint8Array.from([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // the magic number, version 1
  0x01, 0x04, 0x01, 0x60, 0x00, 0x00, // a type: () -> ()
  0x03, 0x02, 0x01, 0x00, // a function of that type
  0x0a, 0x04, 0x01, 0x02, 0x00, 0x0b, // its body: nothing
]));
fs.writeFileSync(path.join(served, 'floor.js'),
  "WebAssembly.compileStreaming(fetch('floor.wasm')).then(() => performance.mark('valdrake-ready'));\n");
fs.writeFileSync(path.join(served, 'floor.html'), fs.readFileSync(path.join(served, 'static.html'), 'utf8')
  .replace('</head>', '<script src="floor.js" defer></script>\n</head>'));
const server = spawn(process.execPath, [path.join(here, '../scripts/serve-web.mjs'), served, '0'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const origin = await new Promise((resolve, reject) => {
  server.once('error', reject);
  server.stdout.once('data', (line) => resolve(String(line).match(/http:\/\/127\.0\.0\.1:\d+/)[0]));
});

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});

const loaded = () => performance.getEntriesByType('navigation')[0].loadEventEnd;
const ready = async () => {
  while (performance.getEntriesByName('valdrake-ready').length === 0) {
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  return performance.getEntriesByName('valdrake-ready')[0].startTime;
};

// A first visit: a profile of its own, with nothing kept from an earlier one.
async function firstVisit(url, readyAt) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(url, { waitUntil: 'load' });
  const ms = await page.evaluate(readyAt);
  await context.close();
  return ms;
}

// A later visit: the profile has opened the page once and its service worker keeps the files.
const returning = await browser.createBrowserContext();
{
  const page = await returning.newPage();
  await page.goto(`${origin}/`, { waitUntil: 'load' });
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
  });
  await page.close();
}
async function laterVisit() {
  const page = await returning.newPage();
  await page.goto(`${origin}/`, { waitUntil: 'load' });
  const ms = await page.evaluate(ready);
  if (!(await page.evaluate(() => navigator.serviceWorker.controller !== null))) {
    throw new Error('the later visit was not served by the page\'s service worker');
  }
  await page.close();
  return ms;
}

const emptyTimes = [];
const staticTimes = [];
const floorTimes = [];
const firstTimes = [];
const laterTimes = [];
for (let i = 0; i < rounds; ++i) {
  emptyTimes.push(await firstVisit(`${origin}/empty.html`, loaded));
  staticTimes.push(await firstVisit(`${origin}/static.html`, loaded));
  floorTimes.push(await firstVisit(`${origin}/floor.html`, ready));
  firstTimes.push(await firstVisit(`${origin}/`, ready));
  laterTimes.push(await laterVisit());
}

// The edit: the state the native side writes, edited by the page's core in the page.
const statePath = path.join(work, 'valdrake.state');
const nativeTimes = [];
const pageTimes = [];
const page = await browser.newPage();
await page.goto(`${origin}/`, { waitUntil: 'load' });
await page.waitForSelector('html[data-ready="true"]');
for (let i = 0; i < rounds; ++i) {
  // Five edits in the native process, its median: warm, as the page's core is by then.
  nativeTimes.push(Number(execFileSync(nativeBenchmark, [statePath, '5'], { encoding: 'utf8' })));
  const bytes = fs.readFileSync(statePath).toString('base64');
  pageTimes.push(await page.evaluate(async (base64) => {
    const core = window.benchmarkCore || (window.benchmarkCore = await ValdrakeCore());
    const state = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const start = performance.now();
    const change = core.setValues(state, 'valdrake.state', [4321, null, null, null]);
    const ms = performance.now() - start;
    if (change.failure) throw new Error(change.failure);
    return ms;
  }, bytes));
}
await browser.close();
server.kill();

const stateKiB = fs.statSync(statePath).size / 1024;
let compressed = 0;
for (const file of fs.readdirSync(site)) {
  compressed += zlib.gzipSync(fs.readFileSync(path.join(site, file)), { level: 9 }).length;
}
fs.rmSync(work, { recursive: true, force: true });

const row = (label, value, floor, goal) =>
  console.log(`${label.padEnd(52)} ${value.toFixed(1).padStart(8)} ms ${floor.toFixed(1).padStart(8)} ms ` +
    `${(value / floor).toFixed(2).padStart(6)}x${goal ? `   (goal at most ${goal})` : ''}`);
console.log(`${`The page in Chromium, medians of ${rounds} interleaved rounds`.padEnd(52)}        page       floor  ratio`);
row('ready, a first visit / an empty page', median(firstTimes), median(emptyTimes), '2x');
row('ready, a later visit / an empty page', median(laterTimes), median(emptyTimes), '2x');
row('for scale: its document and stylesheet alone / empty', median(staticTimes), median(emptyTimes));
row('for scale: those, compiling an empty module / empty', median(floorTimes), median(emptyTimes));
row(`edit of a ${stateKiB.toFixed(0)} KiB RZIP Zstandard state / native`, median(pageTimes), median(nativeTimes), '2x');
console.log(`the page's files, gzip-compressed: ${(compressed / 1024).toFixed(0)} KiB (goal at most 400 KiB)`);
