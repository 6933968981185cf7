// The WebAssembly module against valdrake-hacker-cli: for a state of every form, the
// form and values it reads, and the bytes and warnings of a Save and of a Recharge, must
// be those the command-line tool reads and writes for the same state and the same edit;
// a state it refuses, refused with the same words. Real files in a temporary folder;
// ends with "N passed, N failed" and a non-zero status when anything failed.
//
//   node ModuleMatchesCli.js build/web/valdrake-core.js valdrake-hacker-cli make_web_states
'use strict';

const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const [modulePath, cli, makeStates] = process.argv.slice(2);
if (!makeStates) {
    console.error('usage: node ModuleMatchesCli.js MODULE.js CLI MAKE_STATES');
    process.exit(2);
}

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'valdrake-web-'));
// The command-line tool keeps its versions here, never among the user's.
const env = { ...process.env, XDG_STATE_HOME: path.join(folder, 'versions') };

function runCli(args) {
    const run = childProcess.spawnSync(cli, args, { env, encoding: 'utf8' });
    return { status: run.status, out: run.stdout, err: run.stderr };
}

// What the tool says on its error stream, without its name: "valdrake-hacker-cli: X".
function cliLines(err, prefix = '') {
    return err.split('\n').filter((line) => line.startsWith('valdrake-hacker-cli: ' + prefix))
        .map((line) => line.slice(('valdrake-hacker-cli: ' + prefix).length));
}

let passed = 0;
let failed = 0;
function check(name, body) {
    try {
        body();
        passed++;
    } catch (error) {
        failed++;
        console.log(`FAIL ${name}: ${error.message}`);
    }
}

(async () => {
    // The .wasm handed over read: this Emscripten's loader would fetch() a path under a
    // Node.js that has fetch, which takes no paths.
    const core = await require(path.resolve(modulePath))({
        wasmBinary: fs.readFileSync(modulePath.replace(/\.js$/, '.wasm')),
    });
    childProcess.execFileSync(makeStates, [folder]);
    const states = fs.readdirSync(folder).filter((name) => name !== 'versions').sort();

    const edits = [
        { label: 'set', cli: ['--p1-score', '4321', '--p1-lives', '7', '--p2-score', '99',
                               '--p2-lives', '5'],
          web: (bytes, name) => core.setValues(bytes, name, [4321, 7, 99, 5]), command: 'set' },
        { label: 'recharge 1', cli: ['1'], web: (bytes, name) => core.recharge(bytes, name, 1),
          command: 'recharge' },
        { label: 'recharge 2', cli: ['2'], web: (bytes, name) => core.recharge(bytes, name, 2),
          command: 'recharge' },
    ];

    for (const name of states) {
        const original = fs.readFileSync(path.join(folder, name));
        const file = path.join(folder, 'edited-' + name);
        const refused = name.startsWith('bad-');

        check(`${name}: read`, () => {
            fs.writeFileSync(file, original);
            const shown = runCli(['show', '--json', file]);
            const read = core.recognise(original, file);
            if (refused) {
                assert.strictEqual(shown.status, 1);
                const said = cliLines(shown.err);
                assert.strictEqual(said.length, 1, shown.err);
                // The window's text: the tool's message, a full stop where it ends in a letter.
                assert.ok(read.failure.startsWith(said[0]), `${read.failure} / ${said[0]}`);
                return;
            }
            assert.strictEqual(shown.status, 0, shown.err);
            const [entry] = JSON.parse(shown.out);
            assert.strictEqual(read.failure, '');
            assert.strictEqual(read.format, entry.format);
            assert.deepStrictEqual(
                [read.player1Score, read.player1Lives, read.player2Score, read.player2Lives],
                [entry.p1_score, entry.p1_lives, entry.p2_score, entry.p2_lives]);
        });

        for (const edit of edits) {
            check(`${name}: ${edit.label}`, () => {
                fs.writeFileSync(file, original);
                const run = runCli([edit.command, file, ...edit.cli, '--no-backup']);
                const result = edit.web(original, file);
                if (refused) {
                    assert.strictEqual(run.status, 1);
                    const said = cliLines(run.err);
                    assert.ok(said.length >= 1 && result.failure.startsWith(said[0]),
                              `${result.failure} / ${run.err}`);
                    assert.strictEqual(result.bytes.length, 0);
                    assert.ok(fs.readFileSync(file).equals(original), 'the file was changed');
                    return;
                }
                assert.strictEqual(run.status, 0, run.err);
                assert.strictEqual(result.failure, '');
                assert.ok(!fs.readFileSync(file).equals(original), 'the tool changed nothing');
                assert.ok(Buffer.from(result.bytes).equals(fs.readFileSync(file)),
                          'the bytes differ from the tool\'s');
                const warned = cliLines(run.err, 'warning: ');
                assert.strictEqual(result.warnings.length, warned.length, run.err);
                warned.forEach((warning, i) => assert.ok(result.warnings[i].startsWith(warning)));
                assert.strictEqual(warned.length, name === 'replay.state' ? 1 : 0);
            });
        }
    }

    check('a file of 1 GiB is refused by its length', () => {
        const large = path.join(folder, 'large.state');
        fs.writeFileSync(large, fs.readFileSync(path.join(folder, 'valdrake.state1')));
        fs.truncateSync(large, 1024 * 1024 * 1024);
        const shown = runCli(['show', large]);
        assert.strictEqual(shown.status, 1);
        const failure = core.sizeFailure(1024 * 1024 * 1024, large);
        assert.ok(failure !== '' && failure.startsWith(cliLines(shown.err)[0]), failure);
        assert.strictEqual(core.sizeFailure(1000, large), '');
        fs.rmSync(large);
    });

    fs.rmSync(folder, { recursive: true, force: true });
    console.log(`${passed} passed, ${failed} failed`);
    process.exit(failed === 0 ? 0 : 1);
})().catch((error) => {
    console.error(error);
    process.exit(1);
});
