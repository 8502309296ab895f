// Browser tier helpers: headless Chromium through playwright-core, the built page served at a
// routed local address, document-start scripts through CDP, and a fake native side that speaks
// the native side's script formats.
import { readFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const FIXTURES = path.join(here, '..', 'fixtures');
export const PAGE_URL = 'http://stavemark.test/editor.html';
// A blank document of the same origin: the document-start scripts are registered once the tab
// runs in that origin's renderer, so that the navigation to the editor keeps them.
const BLANK_URL = 'http://stavemark.test/blank.html';
export const SCREENSHOTS = process.env.STAVEMARK_SCREENSHOTS ||
  path.join(here, '..', '..', '..', '..', 'build', 'default', 'page-screenshots');

// Playwright's clock on the page's context, paused at CLOCK_START from the start: only runFor
// and its like move it. pauseAt installs the clock itself, at the epoch, and pauses it in the
// same call, so the pause cannot lie in the clock's past; an install at a set time followed by
// a pause a little later fails once the steps between take longer than that.
const CLOCK_START = new Date('2026-03-01T12:00:00Z').getTime();
export async function installPausedClock(page) {
  await page.clock.pauseAt(CLOCK_START);
}

export function builtPage() {
  const file = process.env.STAVEMARK_PAGE_HTML;
  if (!file) throw new Error('STAVEMARK_PAGE_HTML names the built page');
  return readFileSync(file, 'utf8');
}

export function fixture(name) {
  return JSON.parse(readFileSync(path.join(FIXTURES, name), 'utf8'));
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.STAVEMARK_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-background-networking']
  });
}

// One snapshot instance record with every key the native side writes.
export function instance(fields) {
  return {
    analysisLUFS: null, applied: false, captured: 0, effectiveGain: 0, groupID: 1,
    lastReason: '', learnState: 'waiting audio', linked: true, logID: 1, playback: 0, preset: 0,
    ready: false, resetting: false, sourceHint: -1, targetGain: 0, trackName: '', trackType: 0,
    ...fields
  };
}

export function snapshot(instances, fields = {}) {
  return {
    canEditInstanceTrackType: true, instances, localID: instances.length ? instances[0].logID : 0,
    numGroups: 8, trackTypeCount: 13, type: 'snapshot', ...fields
  };
}

// The fake native side, a document-start script: a top-level IPlugSendMsg records every page
// message; JSREADY is answered with the editor-open sequence as the native side sends it.
function fakeNativeSource(options) {
  return `
(function () {
  var options = ${JSON.stringify(options)};
  function sortKeys(value) {
    if (Array.isArray(value)) return value.map(sortKeys);
    if (value && typeof value === 'object') {
      var out = {};
      Object.keys(value).sort().forEach(function (key) { out[key] = sortKeys(value[key]); });
      return out;
    }
    return value;
  }
  function base64(text) {
    var bytes = new TextEncoder().encode(text);
    var binary = '';
    for (var i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
    return btoa(binary);
  }
  var native = window.__native = {
    sent: [],
    options: options,
    samfd: function (tag, doc) {
      var data = base64(typeof doc === 'string' ? doc : JSON.stringify(sortKeys(doc)));
      return 'SAMFD(' + tag + ', ' + (data.length + 1) + ', "' + data + '")';
    },
    spvfd: function (index, value) { return 'SPVFD(' + index + ', ' + value.toFixed(6) + ')'; },
    run: function (scripts) { scripts.forEach(function (script) { (0, eval)(script); }); },
    deliver: function (scripts) {
      if (options.sync) native.run(scripts);
      else setTimeout(function () { native.run(scripts); }, 0);
    },
    openSequence: function () {
      var scripts = [native.samfd(-1, options.metadata)];
      (options.values || []).forEach(function (value, index) {
        scripts.push(native.spvfd(index, value));
      });
      if (options.editorInfo) scripts.push(native.samfd(-2, options.editorInfo));
      scripts.push(native.samfd(200, []));
      if (options.snapshot) scripts.push(native.samfd(-1, options.snapshot));
      return scripts;
    },
    messages: function (name) {
      return native.sent.filter(function (m) { return !name || m.msg === name; });
    }
  };
  window.__nativeReceive = function (message) {
    native.sent.push(JSON.parse(JSON.stringify(message)));
    if (message.msg === 'JSREADY' && options.answerReady !== false && options.metadata) {
      native.deliver(native.openSequence());
    }
  };
})();
function IPlugSendMsg(message) { window.__nativeReceive(message); }
`;
}

const defaultValues = () => {
  const values = new Array(24).fill(0);
  values[0] = 0.5;
  values[6] = 0;
  values[10] = 1 / 3;
  values[11] = 9 / 11;
  for (let i = 12; i < 24; i++) values[i] = 0.5;
  return values;
};

// Opens the page in a fresh context. native: options of the fake native side (metadata,
// values, editorInfo, snapshot, sync, answerReady); initScripts: further document-start scripts;
// clock: the page runs on playwright's clock, paused, so that only the test moves it.
export async function openEditor(browser, {
  html = builtPage(), viewport = { width: 800, height: 600 }, native = {}, initScripts = [],
  reducedMotion = 'no-preference', colorScheme = 'light', fakeNative = true, clock = false
} = {}) {
  const context = await browser.newContext({ viewport, reducedMotion, colorScheme });
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.route('**/*', (route) => {
    const url = route.request().url();
    if (url === PAGE_URL || url === BLANK_URL) {
      return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8',
        body: url === PAGE_URL ? html : '<!DOCTYPE html><title>blank</title>' });
    }
    requests.push(url);
    return route.abort();
  });
  if (clock) await installPausedClock(page);
  await page.goto(BLANK_URL);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Page.enable');
  const options = {
    metadata: fixture('params.json'), values: defaultValues(),
    editorInfo: fixture('editor_info.json'), ...native
  };
  const sources = fakeNative ? [fakeNativeSource(options), ...initScripts] : initScripts;
  for (const source of sources) {
    await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source });
  }
  await page.goto(PAGE_URL);
  return { context, cdp, page, requests, errors, close: () => context.close() };
}

export async function sent(page, name) {
  return page.evaluate((msg) => window.__native.messages(msg), name);
}

// Runs native-to-page scripts as the native side evaluates them.
export async function runNative(page, scripts) {
  await page.evaluate((list) => window.__native.run(list), scripts);
}

export async function sendSnapshot(page, doc) {
  await page.evaluate((d) => window.__native.run([window.__native.samfd(-1, d)]), doc);
}

export async function waitForStarted(page) {
  await page.waitForFunction(() => !document.body.hasAttribute('inert') &&
    window.__native.messages('SAMFUI').length > 0);
}

// Waits until a dialog has finished opening. Bootstrap ignores a request to close a dialog
// while its opening transition runs, and moves the focus into it when the transition ends.
export async function waitForDialog(page, id) {
  await page.waitForFunction((dialogId) => {
    const dialog = document.getElementById(dialogId);
    return dialog.classList.contains('show') && dialog.contains(document.activeElement);
  }, id);
}

// Lets two animation frames pass: what a widget shows at the next frame is then on screen.
export async function twoFrames(page) {
  await page.evaluate(() => new Promise((resolve) =>
    requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

export async function screenshot(page, name) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  const file = path.join(SCREENSHOTS, name + '.png');
  await page.screenshot({ path: file, animations: 'disabled' });
  return file;
}

export function decodeSamfui(message) {
  return Buffer.from(message.data, 'base64').toString('utf8');
}

// Presses Tab until the focus comes back to an element already seen; returns every element
// reached in order, by id, with its outline, its shadow and whether a scroll box or the window
// cuts the outline.
export async function tabRound(page) {
  const reached = [];
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press('Tab');
    const seen = await page.evaluate(() => {
      const element = document.activeElement;
      // Tab has left the document; the next one comes back to its first control.
      if (element === document.body) return null;
      const style = getComputedStyle(element);
      const reach = parseFloat(style.outlineWidth) + parseFloat(style.outlineOffset);
      const r = element.getBoundingClientRect();
      let ringCut = r.left - reach < 0 || r.top - reach < 0 || r.right + reach > innerWidth ||
        r.bottom + reach > innerHeight;
      for (let node = element.parentElement; node && node !== document.body;
        node = node.parentElement) {
        if (getComputedStyle(node).overflowY === 'visible') continue;
        const c = node.getBoundingClientRect();
        const left = c.left + node.clientLeft;
        const top = c.top + node.clientTop;
        ringCut ||= r.left - reach < left - 0.5 || r.top - reach < top - 0.5 ||
          r.right + reach > left + node.clientWidth + 0.5 ||
          r.bottom + reach > top + node.clientHeight + 0.5;
      }
      return { id: element.id || element.className, visible: element.matches(':focus-visible'),
        outline: [style.outlineStyle, style.outlineWidth, style.outlineColor, style.outlineOffset]
          .join(' '), shadow: style.boxShadow, ringCut };
    });
    if (!seen) continue;
    if (reached.some((r) => r.id === seen.id)) return reached;
    reached.push(seen);
  }
  return reached;
}
