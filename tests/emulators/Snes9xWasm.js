// Runs the libretro Snes9x core, as npm's @emulatorjs/core-snes9x builds it for WebAssembly,
// headless under Node.js. The package is RetroArch's web frontend (1.21) linked with the
// core: its module exports the frontend's calls, not the core's retro_* functions, so the
// core is driven through them. main() loads the cartridge (retro_init, retro_load_game);
// the frontend's main loop calls retro_run once a frame; save_state_info hands what
// retro_serialize wrote, in RetroArch's RASTATE container; load_state reads a state file
// (a bare core state or RASTATE) and hands it to retro_unserialize.
//
// Usage: node --liftoff-only Snes9xWasm.js CORE-FOLDER ROM FRAMES [--load FORM STATE]
//                                         [--save FORM OUT]...
// Runs ROM for FRAMES frames; loads STATE, held in FORM, and runs FRAMES frames more; saves
// the state once and writes it in each FORM to its OUT. (V8's optimising compiler takes
// seconds over the 6 MB module; its baseline compiler alone starts the core in one.)
// The forms:
//   raw      the core's own serialization (Snes9x's "#!s9xsnp:" and its blocks)
//   gzip     that, gzip-compressed, as standalone Snes9x writes it
//   rastate  the RASTATE container as the frontend hands it
//   rzip1    that container in RetroArch's RZIP, chunks compressed with zlib
//   rzip2    the same with Zstandard (by the zstd program)
// Compressed forms are unpacked here before loading: this frontend reads neither.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const fail = (message) => {
    process.stderr.write(`Snes9xWasm: ${message}\n`);
    process.exit(1);
};

const args = process.argv.slice(2);
const usage = 'usage: Snes9xWasm.js CORE-FOLDER ROM FRAMES [--load FORM STATE] [--save FORM OUT]';
if (args.length < 3) {
    fail(usage);
}
const [coreFolder, romFile, framesText] = args;
const frames = Number(framesText);
const forms = ['raw', 'gzip', 'rastate', 'rzip1', 'rzip2'];
const options = {save: []};
for (let i = 3; i < args.length; i += 3) {
    if (!['--load', '--save'].includes(args[i]) || i + 2 >= args.length || !forms.includes(args[i + 1])) {
        fail(usage);
    }
    const state = {form: args[i + 1], file: args[i + 2]};
    if (args[i] === '--load') {
        options.load = state;
    } else {
        options.save.push(state);
    }
}

// The little of a browser page the frontend touches with null video, audio and input
// drivers: listeners that never fire, a canvas that offers no WebGL, a window that cannot
// be resized.
const ignore = () => {};
const element = () => ({
    addEventListener: ignore,
    removeEventListener: ignore,
    setAttribute: ignore,
    appendChild: ignore,
    getContext: () => null,
    getBoundingClientRect: () => ({left: 0, top: 0, width: 256, height: 224}),
    style: {},
    width: 256,
    height: 224,
});
globalThis.navigator = {userAgent: '', languages: ['en']};
globalThis.document = {
    addEventListener: ignore,
    removeEventListener: ignore,
    visibilityState: 'visible',
    body: element(),
    documentElement: element(),
    querySelector: () => null,
    getElementById: () => null,
    createElement: element,
};
globalThis.window = globalThis;
Object.assign(globalThis, {
    addEventListener: ignore,
    removeEventListener: ignore,
    devicePixelRatio: 1,
    resizeTo: ignore,
});
globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
};

// The frontend's configuration: no video, audio, input or menu.
const configuration = [
    'video_driver = "null"',
    'audio_driver = "null"',
    'input_driver = "null"',
    'menu_driver = "null"',
    'savestate_auto_save = "false"',
    'savestate_auto_load = "false"',
].join('\n') + '\n';

// RetroArch's RASTATE container: "RASTATE", a version byte, then blocks of a four-letter
// tag and a 32-bit little-endian size, each padded to 8 bytes; "MEM " holds the core's
// serialization.
function memBlock(container) {
    if (container.subarray(0, 7).toString('latin1') !== 'RASTATE') {
        fail('save_state_info handed no RASTATE container');
    }
    for (let at = 8; at + 8 <= container.length;) {
        const tag = container.subarray(at, at + 4).toString('latin1');
        const size = container.readUInt32LE(at + 4);
        if (tag === 'MEM ') {
            return container.subarray(at + 8, at + 8 + size);
        }
        if (tag === 'END ') {
            break;
        }
        at += 8 + Math.ceil(size / 8) * 8;
    }
    fail('the RASTATE container has no MEM block');
}

// RetroArch's RZIP: "#RZIPv", the version (1 zlib, 2 Zstandard), "#", the chunk size
// (32 bits) and the whole content's size (64 bits), little-endian; then each chunk of at
// most 128 KiB as its compressed size (32 bits) and its compressed bytes.
const rzipChunkSize = 128 * 1024;
function zstd(flags, bytes) {
    return childProcess.execFileSync('zstd', [...flags, '-c'], {input: bytes, maxBuffer: 1 << 26});
}
function rzip(version, content) {
    const header = Buffer.alloc(20);
    header.write(`#RZIPv${String.fromCharCode(version)}#`, 'latin1');
    header.writeUInt32LE(rzipChunkSize, 8);
    header.writeBigUInt64LE(BigInt(content.length), 12);
    const parts = [header];
    for (let at = 0; at < content.length; at += rzipChunkSize) {
        const chunk = content.subarray(at, at + rzipChunkSize);
        const packed = version === 1 ? zlib.deflateSync(chunk, {level: 6}) : zstd(['-q', '-3'], chunk);
        const size = Buffer.alloc(4);
        size.writeUInt32LE(packed.length);
        parts.push(size, packed);
    }
    return Buffer.concat(parts);
}
function unrzip(version, file) {
    if (file.subarray(0, 8).toString('latin1') !== `#RZIPv${String.fromCharCode(version)}#`) {
        fail(`not an RZIP version ${version} file`);
    }
    const total = Number(file.readBigUInt64LE(12));
    const parts = [];
    for (let at = 20; at < file.length;) {
        const size = file.readUInt32LE(at);
        const packed = file.subarray(at + 4, at + 4 + size);
        parts.push(version === 1 ? zlib.inflateSync(packed) : zstd(['-q', '-d'], packed));
        at += 4 + size;
    }
    const content = Buffer.concat(parts);
    if (content.length !== total) {
        fail(`the RZIP file unpacks to ${content.length} bytes, its header says ${total}`);
    }
    return content;
}

// A state as the frontend takes it, from a file in FORM.
function unpack(form, file) {
    switch (form) {
        case 'gzip': return zlib.gunzipSync(file);
        case 'rzip1': return unrzip(1, file);
        case 'rzip2': return unrzip(2, file);
        default: return file;
    }
}

// The file in FORM, from the RASTATE container the frontend handed.
function pack(form, container) {
    switch (form) {
        case 'raw': return memBlock(container);
        case 'gzip': return zlib.gzipSync(memBlock(container));
        case 'rzip1': return rzip(1, container);
        case 'rzip2': return rzip(2, container);
        default: return container;
    }
}

const source = fs.readFileSync(path.join(coreFolder, 'snes9x_libretro.js'), 'utf8');
// eslint-disable-next-line no-new-func
const createRuntime = new Function('module', 'exports', `${source}\nreturn EJS_Runtime;`)({}, {});
const log = [];
createRuntime({
    wasmBinary: fs.readFileSync(path.join(coreFolder, 'snes9x_libretro.wasm')),
    noInitialRun: true,
    print: (text) => log.push(text),
    printErr: (text) => log.push(text),
    canvas: element(),
}).then(async (runtime) => {
    const {FS} = runtime;
    FS.mkdirTree('/home/web_user/.config/retroarch');
    FS.writeFile('/home/web_user/.config/retroarch/retroarch.cfg', configuration);
    FS.writeFile('/valdrake.sfc', fs.readFileSync(romFile));
    runtime.callMain(['-v', '/valdrake.sfc']);

    const framesRun = () => runtime._get_current_frame_count();
    const runFrames = async (count) => {
        const until = framesRun() + count;
        for (let waited = 0; framesRun() < until; waited += 20) {
            if (waited > 120000) {
                fail(`the core ran ${framesRun()} frames, not ${until}`);
            }
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
    };
    await runFrames(frames);

    if (options.load) {
        FS.writeFile('/loaded.state', unpack(options.load.form, fs.readFileSync(options.load.file)));
        // load_state returns nothing; the frontend logs what became of the state.
        runtime.cwrap('load_state', null, ['string', 'number'])('/loaded.state', 0);
        await runFrames(frames);
        const said = log.join('\n');
        if (!said.includes('[State]: Loading state "/loaded.state"') ||
            said.includes('Failed to load state')) {
            fail(`the frontend did not load ${options.load.file}:\n${log.slice(-3).join('\n')}`);
        }
    }

    if (options.save.length > 0) {
        const [size, address, ok] = runtime.UTF8ToString(runtime._save_state_info()).split('|');
        if (ok !== '1') {
            fail(`save_state_info failed: ${size}`);
        }
        const container = Buffer.from(runtime.HEAPU8.subarray(Number(address), Number(address) + Number(size)));
        for (const {form, file} of options.save) {
            fs.writeFileSync(file, pack(form, container));
        }
    }
    process.exit(0);
}, (error) => fail(`the core did not start: ${error}`));
