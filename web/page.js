// The editor's page: the main window, its About box, its message boxes and the dialog of
// kept versions, built from the same form table and texts as the desktop windows (they
// come from the core, built to WebAssembly, as valdrake-core.js). The state is read and
// edited by the core in memory; the page only moves bytes between the core, the file and
// the versions it keeps in the browser (IndexedDB). Nothing is ever sent anywhere.
'use strict';

(() => {
  const kVersionsPerFile = 20;
  const desk = document.getElementById('desk');
  const picker = document.getElementById('picker');
  const note = document.getElementById('note');

  let core = null;
  let texts = null;
  let pictures = [];
  // The open state: its name, the bytes it holds, the handle it was opened through (null
  // where the browser cannot write to files: Save then downloads), and the values shown.
  let open = null;
  // The version kept before this page's last write to the open state: what Undo puts back.
  let undoKey = null;
  let downloadNoteShown = false;
  const controls = new Map();
  let mainForm = null;
  let shortcuts = [];

  // ---- Messages -----------------------------------------------------------------------

  // A modal box over the page: `kind` '' (plain), 'warning' or 'error'; `buttons` the
  // answers, the first the default. Resolves with the answer chosen; Escape and the
  // close box choose the last.
  function messageBox(text, kind = '', buttons = ['OK']) {
    return new Promise((resolve) => {
      const box = document.createElement('dialog');
      box.className = 'message ' + kind;
      box.setAttribute('aria-label', texts ? texts.programTitle : 'Valdrake Hacker');
      const caption = document.createElement('div');
      caption.className = 'message-caption';
      caption.textContent = texts ? texts.programTitle : 'Valdrake Hacker';
      const body = document.createElement('p');
      body.className = 'message-text';
      body.textContent = text;
      body.id = 'message-text-' + Date.now();
      box.setAttribute('aria-describedby', body.id);
      const row = document.createElement('div');
      row.className = 'message-buttons';
      let answered = false;
      const answer = (value) => {
        if (answered) return;
        answered = true;
        box.close();
        box.remove();
        resolve(value);
      };
      for (const label of buttons) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = label;
        button.addEventListener('click', () => answer(label));
        row.append(button);
      }
      box.addEventListener('cancel', (event) => {
        event.preventDefault();
        answer(buttons[buttons.length - 1]);
      });
      box.append(caption, body, row);
      document.body.append(box);
      box.showModal();
      row.firstChild.focus();
    });
  }

  const showError = (text) => messageBox(text, 'error');
  const askYesNo = async (text, kind = '') => (await messageBox(text, kind, ['Yes', 'No'])) === 'Yes';

  // Runs one command; a failure, even one the core did not foresee, ends it with the
  // error box and leaves the page answering.
  function command(run) {
    return async (...args) => {
      try {
        await run(...args);
      } catch (error) {
        await showError(failureText(error));
      }
    };
  }

  function failureText(error) {
    if (error && typeof error.message === 'string' && error.message !== '') {
      return error.message;
    }
    return texts ? texts.unexpectedFailure : 'Unexpected failure.';
  }

  // ---- The form ---------------------------------------------------------------------

  const rgb = (c) => `rgb(${c[0]}, ${c[1]}, ${c[2]})`;

  // The title bar's bands from the form's start colour to the caption colour, as the
  // windows paint them.
  function gradient(start, steps) {
    const end = [48, 140, 198];
    const stops = [];
    for (let i = 0; i < steps; ++i) {
      const mix = (k) => Math.round(start[k] + ((end[k] - start[k]) * i) / (steps - 1));
      const colour = rgb([mix(0), mix(1), mix(2)]);
      stops.push(`${colour} ${((100 * i) / steps).toFixed(3)}%`);
      stops.push(`${colour} ${((100 * (i + 1)) / steps).toFixed(3)}%`);
    }
    return `linear-gradient(to right, ${stops.join(', ')})`;
  }

  // The controls of `form` in the order Tab visits them: the stops in their tab order,
  // then the others in the form's order.
  function inCreationOrder(form) {
    const rank = (c) => (c.tabOrder < 0 ? Number.MAX_SAFE_INTEGER : c.tabOrder);
    return form.controls.map((c, i) => [c, i]).sort((a, b) => rank(a[0]) - rank(b[0]) || a[1] - b[1])
      .map(([c]) => c);
  }

  // A window of `form`: its painted title bar and its client area, every control at its
  // place at 96 DPI (CSS pixels). Returns the window and its controls by name.
  function buildWindow(form, id, closeLabel) {
    const frame = document.createElement('section');
    frame.className = 'window';
    frame.id = id;
    frame.setAttribute('aria-label', form.caption);
    const caption = document.createElement('div');
    caption.className = 'caption';
    caption.style.backgroundImage = gradient(form.gradientStart, form.gradientSteps);
    const icon = document.createElement('img');
    icon.src = 'valdrake-16.png';
    icon.alt = '';
    const title = document.createElement('span');
    title.className = 'caption-text';
    title.textContent = form.caption;
    const close = document.createElement('button');
    close.type = 'button';
    close.className = 'caption-close';
    close.textContent = '\u2715';
    close.setAttribute('aria-label', closeLabel);
    close.tabIndex = -1;
    caption.append(icon, title, close);
    const client = document.createElement('div');
    client.className = 'client';
    client.style.width = form.clientWidth + 'px';
    client.style.height = form.clientHeight + 'px';
    client.style.font = `${form.font.bold ? 'bold ' : ''}${form.font.points}pt "${form.font.family}", sans-serif`;
    const made = new Map();
    for (const control of inCreationOrder(form)) {
      const element = makeControl(control, id);
      const [left, top, width, height] = control.rect;
      Object.assign(element.style, {
        left: left + 'px', top: top + 'px', width: width + 'px', height: height + 'px',
      });
      element.classList.add('control', control.kind);
      client.append(element);
      made.set(control.name, element);
    }
    // Each label names the field or list after its prefix ("lblPlayer1Score" names
    // "txtPlayer1Score"), as a screen reader and a click on it should know.
    for (const [name, element] of made) {
      if (element.tagName !== 'LABEL') continue;
      const suffix = name.slice(3);
      for (const [otherName, other] of made) {
        if (other !== element && otherName.slice(3) === suffix) element.htmlFor = other.id;
      }
    }
    frame.append(caption, client);
    return { frame, controls: made, close };
  }

  function makeControl(control, windowId) {
    const elementId = `${windowId}-${control.name}`;
    let element;
    switch (control.kind) {
      case 'label':
        element = document.createElement('label');
        element.textContent = control.text;
        break;
      case 'spinField':
        element = document.createElement('input');
        element.type = 'number';
        element.min = '0';
        element.max = String(control.maximum);
        element.step = '1';
        element.value = '0';
        element.inputMode = 'numeric';
        break;
      case 'flatButton':
      case 'button':
        element = document.createElement('button');
        element.type = 'button';
        element.textContent = control.text;
        break;
      case 'picture':
        // The picture fetched at the start, itself: a new one would be asked for again.
        element = pictures[1];
        element.alt = '';
        break;
      case 'linkLabel':
        element = document.createElement('a');
        break;
      case 'list':
        element = document.createElement('select');
        element.size = 10;
        break;
      default:
        throw new Error(`A control of an unknown kind: ${control.kind}`);
    }
    element.id = elementId;
    element.dataset.name = control.name;
    if (!control.enabled) {
      element.disabled = true;
      element.classList.add('disabled');
    }
    if (control.tabOrder < 0 && element.tabIndex >= 0 && control.kind !== 'label') {
      element.tabIndex = -1;
    }
    return element;
  }

  function setEnabled(name, enabled) {
    const element = controls.get(name);
    element.disabled = !enabled;
    element.classList.toggle('disabled', !enabled);
  }

  // ---- Fields -----------------------------------------------------------------------

  const fieldNames = ['txtPlayer1Score', 'txtPlayer1Lives', 'txtPlayer2Score', 'txtPlayer2Lives'];
  const maximumOf = (name) => mainForm.controls.find((c) => c.name === name).maximum;

  function showValues(values) {
    fieldNames.forEach((name, i) => {
      controls.get(name).value = String(values[i]);
    });
  }

  // The fields as they read now; a text out of range counts as its nearest bound, as in
  // the windows.
  function readValues() {
    return fieldNames.map((name) => core.fieldValue(controls.get(name).value, maximumOf(name)));
  }

  function bindField(name) {
    const field = controls.get(name);
    // Only what may be typed into an integer field reaches it.
    field.addEventListener('beforeinput', (event) => {
      if (event.data && [...event.data].some((c) => !core.mayBeTyped(c.codePointAt(0)))) {
        event.preventDefault();
      }
    });
    // Leaving the field brings its text within range.
    field.addEventListener('change', () => {
      const text = core.textOnLeaving(field.value, maximumOf(name));
      if (text !== null && text !== undefined) {
        field.value = text;
      }
    });
  }

  // ---- Versions kept in the browser ---------------------------------------------------

  let database = null;

  function versionsDatabase() {
    if (database) return Promise.resolve(database);
    return new Promise((resolve, reject) => {
      const request = indexedDB.open('valdrake-hacker', 1);
      request.onupgradeneeded = () => {
        const store = request.result.createObjectStore('versions', { keyPath: 'id', autoIncrement: true });
        store.createIndex('file', 'file');
      };
      request.onsuccess = () => {
        database = request.result;
        resolve(database);
      };
      request.onerror = () => reject(request.error);
    });
  }

  function finished(transaction) {
    return new Promise((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error || new Error('The versions could not be kept'));
    });
  }

  // The versions of `file`, newest first.
  async function versionsOf(file) {
    const db = await versionsDatabase();
    const transaction = db.transaction('versions', 'readonly');
    const request = transaction.objectStore('versions').index('file').getAll(file);
    await finished(transaction);
    return request.result.sort((a, b) => b.id - a.id);
  }

  // Keeps `bytes` as the newest version of `file`, unless the newest already holds them;
  // then the oldest beyond the newest 20 go. The key of the version that holds them.
  async function keepVersion(file, bytes) {
    const kept = await versionsOf(file);
    if (kept.length > 0 && sameBytes(kept[0].bytes, bytes)) {
      return kept[0].id;
    }
    const db = await versionsDatabase();
    const transaction = db.transaction('versions', 'readwrite');
    const store = transaction.objectStore('versions');
    const request = store.add({ file, keptAt: Date.now(), bytes: bytes.slice() });
    for (const old of kept.slice(kVersionsPerFile - 1)) {
      store.delete(old.id);
    }
    await finished(transaction);
    return request.result;
  }

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) {
      if (a[i] !== b[i]) return false;
    }
    return true;
  }

  async function versionNamed(id) {
    const db = await versionsDatabase();
    const transaction = db.transaction('versions', 'readonly');
    const request = transaction.objectStore('versions').get(id);
    await finished(transaction);
    return request.result;
  }

  const pad = (n) => String(n).padStart(2, '0');
  function keptAtText(ms) {
    const t = new Date(ms);
    return `${t.getFullYear()}-${pad(t.getMonth() + 1)}-${pad(t.getDate())} ` +
      `${pad(t.getHours())}:${pad(t.getMinutes())}:${pad(t.getSeconds())}`;
  }

  // ---- Writing ----------------------------------------------------------------------

  // Writes `bytes` as the open state's new content, keeping what it held first; where no
  // version can be kept, asks first. False when nothing was written.
  async function write(bytes) {
    let keptId = null;
    try {
      keptId = await keepVersion(open.name, open.bytes);
    } catch (error) {
      if (!(await askYesNo(core.noCopyQuestion(open.name, failureText(error)), 'warning'))) {
        return false;
      }
    }
    if (open.handle) {
      let writable = null;
      try {
        writable = await open.handle.createWritable();
        await writable.write(bytes);
        await writable.close();
      } catch (error) {
        if (writable) await writable.abort().catch(() => {});
        // The browser's refusal (the user's No to its prompt, a full disk) in the words
        // the windows give the system's.
        if (error instanceof DOMException) {
          throw new Error(core.writeFailure(open.name, error.name, error.message));
        }
        throw error;
      }
    } else {
      download(open.name, bytes);
      if (!downloadNoteShown) {
        downloadNoteShown = true;
        note.textContent = texts.downloadNote;
      }
    }
    open.bytes = bytes;
    undoKey = keptId;
    return true;
  }

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // ---- The commands -----------------------------------------------------------------

  // Reads `bytes` as the state `name`; on success it becomes the open state, its values
  // are shown and editing is enabled. A state that cannot be read changes nothing.
  async function openState(name, bytes, handle) {
    const reading = read(bytes, name);
    if (!reading.values) {
      await showError(reading.failure);
      return;
    }
    open = { name, bytes, handle, values: reading.values };
    undoKey = null;
    // What a Load enables: every control of the form that starts disabled.
    for (const control of mainForm.controls.filter((c) => !c.enabled)) {
      setEnabled(control.name, true);
    }
    showValues(reading.values);
    document.title = `${name} \u2014 ${texts.programTitle}`;
  }

  // The state's four values, or why it cannot be read.
  function read(bytes, name) {
    const r = core.recognise(bytes, name);
    if (r.failure) return { failure: r.failure, values: null };
    return { failure: '', values: [r.player1Score, r.player1Lives, r.player2Score, r.player2Lives] };
  }

  // The file's bytes; one larger than any state is refused unread, as in the windows.
  async function readFile(file) {
    const refusal = core.sizeFailure(file.size, file.name);
    if (refusal) {
      throw new Error(refusal);
    }
    return new Uint8Array(await file.arrayBuffer());
  }

  const cmdLoadClick = command(async () => {
    if (window.showOpenFilePicker) {
      let handles;
      try {
        handles = await window.showOpenFilePicker({ multiple: false });
      } catch (error) {
        if (error && error.name === 'AbortError') return;  // cancelled: nothing changes
        throw error;
      }
      const file = await handles[0].getFile();
      await openState(file.name, await readFile(file), handles[0]);
      return;
    }
    picker.value = '';
    picker.click();
  });

  picker.addEventListener('change', command(async () => {
    const file = picker.files[0];
    if (!file) return;
    await openState(file.name, await readFile(file), null);
  }));

  const cmdSaveClick = command(async () => {
    if (!open) return;
    // Only the fields the user edited are written, as in the windows: the others stay as
    // the state holds them.
    const edits = readValues().map((value, i) => (value !== open.values[i] ? value : null));
    const result = core.setValues(open.bytes, open.name, edits);
    if (result.failure) {
      await showError(result.failure);
      return;
    }
    if (!(await write(result.bytes))) return;
    const reading = read(result.bytes, open.name);
    if (reading.values) {
      open.values = reading.values;
      showValues(reading.values);
    }
    for (const warning of result.warnings) {
      await messageBox(warning, 'warning');
    }
  });

  const recharge = (player) => command(async () => {
    if (!open) return;
    const result = core.recharge(open.bytes, open.name, player);
    if (result.failure) {
      await showError(result.failure);
      return;
    }
    if (!(await write(result.bytes))) return;
    await messageBox(player === 1 ? texts.rechargedPlayer1 : texts.rechargedPlayer2);
    for (const warning of result.warnings) {
      await messageBox(warning, 'warning');
    }
  });

  // Puts `version` back as the open state's content; the restore is itself a write,
  // which keeps what it replaces and can be undone in turn.
  async function restore(version) {
    const reading = read(version.bytes, open.name);
    if (!(await write(version.bytes))) return;
    if (reading.values) {
      open.values = reading.values;
      showValues(reading.values);
    }
  }

  const cmdUndoSaveClick = command(async () => {
    if (!open || undoKey === null) return;
    const version = await versionNamed(undoKey);
    if (version) await restore(version);
  });

  const cmdRestoreVersionClick = command(async () => {
    if (!open) return;
    const versions = await versionsOf(open.name);
    if (versions.length === 0) {
      await messageBox(core.noVersionKeptText(open.name));
      return;
    }
    const lines = versions.map((v) => {
      const values = read(v.bytes, open.name).values;
      return `${keptAtText(v.keptAt)}   ${core.versionValuesText(values !== null, ...(values || [0, 0, 0, 0]))}`;
    });
    const chosen = await chooseVersion(lines);
    if (chosen !== null) await restore(versions[chosen]);
  });

  // ---- The About box and the dialog of versions ------------------------------------

  function modal(built) {
    const box = document.createElement('dialog');
    box.className = 'form-dialog';
    box.setAttribute('aria-label', built.frame.getAttribute('aria-label'));
    box.append(built.frame);
    document.body.append(box);
    return box;
  }

  function cmdAboutClick() {
    const form = core.form('about');
    const built = buildWindow(form, 'about', 'Close');
    const about = core.aboutText();
    built.controls.get('lblName').textContent = about.name;
    built.controls.get('Label1').textContent = about.credits;
    built.controls.get('Label1').style.whiteSpace = 'pre-line';
    const link = built.controls.get('WebLabel1');
    link.textContent = about.linkText;
    link.title = about.linkTooltip;
    if (core.isWebAddress(about.address)) {
      link.href = about.address;
      link.target = '_blank';
      link.rel = 'noopener noreferrer';
    }
    const box = modal(built);
    return new Promise((resolve) => {
      const done = () => {
        box.close();
        box.remove();
        resolve();
      };
      built.controls.get('Button1').addEventListener('click', done);
      built.close.addEventListener('click', done);
      box.addEventListener('cancel', (event) => {
        event.preventDefault();
        done();
      });
      box.showModal();
      built.controls.get('Button1').focus();
    });
  }

  function chooseVersion(lines) {
    const built = buildWindow(core.form('versions'), 'versions', 'Cancel');
    const list = built.controls.get('lstVersions');
    const accessible = texts.versionsList;
    list.setAttribute('aria-label', accessible.name);
    list.setAttribute('aria-description', accessible.description);
    // A list's lines collapse runs of spaces: those between a line's parts are kept as
    // no-break spaces, so that it reads as the windows show it.
    const spaced = (line) => line.replace(/ {2,}/g, (run) => '\u00a0'.repeat(run.length));
    lines.forEach((line, i) => list.add(new Option(spaced(line), String(i), i === 0, i === 0)));
    const box = modal(built);
    return new Promise((resolve) => {
      const done = (value) => {
        box.close();
        box.remove();
        resolve(value);
      };
      const take = () => done(list.selectedIndex >= 0 ? list.selectedIndex : null);
      built.controls.get('cmdRestore').addEventListener('click', take);
      built.controls.get('cmdCancel').addEventListener('click', () => done(null));
      built.close.addEventListener('click', () => done(null));
      list.addEventListener('dblclick', (event) => {
        if (event.target instanceof HTMLOptionElement) take();
      });
      // Return restores the selected version, as the dialog's default button.
      box.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && event.target === list) {
          event.preventDefault();
          take();
        }
      });
      box.addEventListener('cancel', (event) => {
        event.preventDefault();
        done(null);
      });
      box.showModal();
      list.focus();
    });
  }

  // ---- The context menu -------------------------------------------------------------

  function contextMenu(x, y) {
    const menu = document.createElement('div');
    menu.className = 'menu';
    menu.setAttribute('role', 'menu');
    // A command's shortcut follows its caption, as in the windows' menus.
    const items = [
      [texts.undoSave, 'UndoSave', open !== null && undoKey !== null, cmdUndoSaveClick],
      [texts.restoreVersion, 'RestoreVersion', open !== null, cmdRestoreVersionClick],
      [texts.attachLive, 'AttachLive', false, null],
    ];
    const close = () => {
      menu.remove();
      document.removeEventListener('pointerdown', outside, true);
    };
    const outside = (event) => {
      if (!menu.contains(event.target)) close();
    };
    for (const [label, command, enabled, run] of items) {
      // The running game's command stands apart from the versions', as in the windows.
      if (command === 'AttachLive') {
        const line = document.createElement('hr');
        line.setAttribute('role', 'separator');
        menu.append(line);
      }
      const item = document.createElement('button');
      item.type = 'button';
      item.setAttribute('role', 'menuitem');
      const caption = document.createElement('span');
      caption.textContent = label;
      item.append(caption);
      const shortcut = shortcuts.find((s) => s.command === command);
      if (shortcut) {
        const keys = document.createElement('span');
        keys.className = 'keys';
        keys.textContent = shortcut.text;
        item.append(keys);
      }
      item.disabled = !enabled;
      if (run === null) item.title = texts.liveUnavailable;
      item.addEventListener('click', () => {
        close();
        run();
      });
      menu.append(item);
    }
    menu.addEventListener('keydown', (event) => {
      const enabled = [...menu.querySelectorAll('button:not(:disabled)')];
      const at = enabled.indexOf(document.activeElement);
      if (event.key === 'Escape') {
        close();
        controls.get('cmdLoad').focus();
      } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const step = event.key === 'ArrowDown' ? 1 : -1;
        enabled[(at + step + enabled.length) % enabled.length]?.focus();
      }
    });
    menu.style.left = x + 'px';
    menu.style.top = y + 'px';
    document.body.append(menu);
    document.addEventListener('pointerdown', outside, true);
    menu.querySelector('button:not(:disabled)')?.focus();
  }

  // ---- Start ------------------------------------------------------------------------

  function bindShortcuts() {
    const run = {
      Load: () => cmdLoadClick(),
      Save: () => { if (!controls.get('cmdSave').disabled) cmdSaveClick(); },
      About: () => cmdAboutClick(),
      UndoSave: () => cmdUndoSaveClick(),
      AttachLive: () => messageBox(texts.liveUnavailable),
    };
    document.addEventListener('keydown', (event) => {
      if (document.querySelector('dialog[open]')) return;  // a modal box has the keyboard
      for (const shortcut of shortcuts) {
        const key = shortcut.letter ? 'Key' + shortcut.letter : 'F' + shortcut.functionKey;
        // Exactly its keys: Ctrl with Alt is AltGr, Ctrl with Shift another key.
        if (event.code === key && event.ctrlKey === shortcut.control && !event.altKey &&
            !event.shiftKey && !event.metaKey) {
          event.preventDefault();
          run[shortcut.command]();
          return;
        }
      }
    });
  }

  async function start() {
    // The core is compiled while the pictures are fetched. They are held, so that the
    // boxes shown later take them from memory: nothing is asked for after the start.
    const compiled = ValdrakeCore();
    pictures = ['valdrake-16.png', 'valdrake-32.png'].map((src) => {
      const picture = new Image();
      picture.src = src;
      return picture;
    });
    await Promise.all(pictures.map((picture) => picture.decode().catch(() => {})));
    core = await compiled;
    texts = core.texts();
    mainForm = core.form('main');
    shortcuts = core.shortcuts();
    const built = buildWindow(mainForm, 'main', 'Close');
    for (const [name, element] of built.controls) controls.set(name, element);
    for (const accessible of core.accessibleTexts()) {
      const element = controls.get(accessible.control);
      if (!element) continue;
      if (accessible.name) element.setAttribute('aria-label', accessible.name);
      if (accessible.description) element.setAttribute('aria-description', accessible.description);
    }
    fieldNames.forEach(bindField);
    controls.get('cmdLoad').addEventListener('click', cmdLoadClick);
    controls.get('cmdSave').addEventListener('click', cmdSaveClick);
    controls.get('cmdAbout').addEventListener('click', () => cmdAboutClick());
    controls.get('cmdClose').addEventListener('click', () => window.close());
    built.close.addEventListener('click', () => window.close());
    controls.get('cmdRestorePlayer1').addEventListener('click', recharge(1));
    controls.get('cmdRestorePlayer2').addEventListener('click', recharge(2));
    built.frame.addEventListener('contextmenu', (event) => {
      event.preventDefault();
      contextMenu(event.clientX, event.clientY);
    });
    // A state dropped anywhere on the page opens as a Load of it would.
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', command(async (event) => {
      event.preventDefault();
      const item = [...event.dataTransfer.items].find((i) => i.kind === 'file');
      if (!item) return;
      const handle = item.getAsFileSystemHandle ? await item.getAsFileSystemHandle() : null;
      const file = handle && handle.kind === 'file' ? await handle.getFile() : item.getAsFile();
      await openState(file.name, await readFile(file), handle && handle.kind === 'file' ? handle : null);
    }));
    bindShortcuts();
    document.getElementById('starting').remove();
    desk.append(built.frame);
    desk.setAttribute('aria-busy', 'false');
    controls.get('cmdLoad').focus();
    document.documentElement.dataset.ready = 'true';
    // When the page became ready to take a file, for the benchmark of its start-up.
    performance.mark('valdrake-ready');
    if ('serviceWorker' in navigator && location.protocol !== 'file:') {
      navigator.serviceWorker.register('sw.js').catch(() => {});
    }
  }

  start().catch((error) => {
    document.getElementById('starting').textContent =
      'Valdrake Hacker could not start: ' + failureText(error);
  });
})();
