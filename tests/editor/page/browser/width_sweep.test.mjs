// Every width from the narrowest editor window (266 px) to 1400 px, short and tall, on one page
// with a 120-character name: no two visible controls, labels or values overlap, controls stay in
// their panels, the name box shows whole lines, a readout never leaves a unit alone on a line,
// and where the Output column sits beside the others its fader and value fit in the window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, waitForStarted, instance, snapshot, sendSnapshot
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const WIDTHS = [266, 300, 330, 360, 367, 368, 400, 450, 500, 550, 600, 601, 650, 700, 720, 721,
  760, 800, 900, 1024, 1200, 1400];
const HEIGHTS = [400, 700];

// Runs in the page at one window size; returns what is wrong, each finding naming its elements.
// fader: the fader's height at the design size.
function findings(fader) {
  const found = [];
  const root = document.getElementById('main-container');
  const name = (element) => element.id || element.className || element.tagName;
  const shown = (element) => element.offsetParent !== null &&
    element.getBoundingClientRect().width > 0;
  // What shows of a box: the part that no scroll box around it (or of its own, for a text) hides.
  const visible = (r, element, own) => {
    let v = { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    for (let node = own ? element : element.parentElement; node && node !== document.body;
      node = node.parentElement) {
      if (getComputedStyle(node).overflowY === 'visible') continue;
      const c = node.getBoundingClientRect();
      v = { left: Math.max(v.left, c.left + node.clientLeft),
        right: Math.min(v.right, c.left + node.clientLeft + node.clientWidth),
        top: Math.max(v.top, c.top + node.clientTop),
        bottom: Math.min(v.bottom, c.top + node.clientTop + node.clientHeight) };
    }
    return v.right > v.left && v.bottom > v.top ? v : null;
  };
  // A text's box is where its glyphs are, also where they overflow their element.
  const textBox = (element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    return visible(range.getBoundingClientRect(), element, true);
  };
  const boxes = [];
  const add = (element, r) => { if (r) boxes.push([element, r]); };
  root.querySelectorAll('select, button, .knob, .fader, .input-group, .brand-footer img')
    .forEach((element) => {
      if (shown(element)) add(element, visible(element.getBoundingClientRect(), element, false));
    });
  root.querySelectorAll('.parameter-label, .tolva-section-title, .tolva-track-name, ' +
    '#learning-status, #tolva-local-reason, .tolva-readout, #tolva-group-help, #tolva-counter, ' +
    '.tolva-scale-label').forEach((element) => {
    if (shown(element)) add(element, textBox(element));
  });
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const [a, ra] = boxes[i];
      const [b, rb] = boxes[j];
      if (a.contains(b) || b.contains(a)) continue;
      const across = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
      const down = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
      if (across > 1 && down > 1) found.push(`${name(a)} overlaps ${name(b)}`);
    }
  }
  boxes.forEach(([element, r]) => {
    const panel = element.closest('.tolva-panel');
    if (!panel || panel === element) return;
    const p = panel.getBoundingClientRect();
    const inset = parseFloat(getComputedStyle(panel).paddingTop) + panel.clientTop;
    if (r.left < p.left + inset - 1 || r.right > p.right - inset + 1) {
      found.push(`${name(element)} outside its panel`);
    }
  });
  const track = document.getElementById('tolva-track-name');
  const lines = track.clientHeight / parseFloat(getComputedStyle(track).lineHeight);
  if (Math.abs(lines - Math.round(lines)) > 0.02) found.push(`name box shows ${lines} lines`);
  document.querySelectorAll('.tolva-readout').forEach((readout) => {
    const text = readout.firstChild;
    const words = text.data.split(' ');
    const unit = text.data.lastIndexOf(' ');
    const before = text.data.lastIndexOf(' ', unit - 1);
    const top = (start, end) => {
      const range = document.createRange();
      range.setStart(text, start);
      range.setEnd(text, end);
      return range.getBoundingClientRect().top;
    };
    if (top(unit + 1, text.data.length) > top(before + 1, unit) + 1) {
      found.push(`${readout.id}: "${words[words.length - 1]}" alone on a line`);
    }
  });
  if (matchMedia('(max-width: 720px)').matches) {
    const stage = document.getElementById('kOutputGain').getBoundingClientRect();
    const value = document.getElementById('kOutputGain-val').getBoundingClientRect();
    if (stage.height > fader + 0.5) found.push(`fader ${stage.height} px high`);
    if (value.bottom - stage.top > innerHeight) found.push('Output value out of the window');
  }
  return found;
}

test('266 to 1400 px wide, 400 and 700 px high: nothing overlaps, nothing is cut', async () => {
  const editor = await openEditor(browser, { viewport: { width: 800, height: 600 } });
  const { page } = editor;
  await waitForStarted(page);
  await sendSnapshot(page, snapshot([instance({ logID: 1, trackName: 'X'.repeat(120),
    ready: true, applied: true, analysisLUFS: -20.85, effectiveGain: -18.15, playback: 184.3,
    captured: 176.9 })]));
  await page.waitForFunction(() =>
    document.getElementById('tolva-local-gain').textContent === '-20.85 LUFS / -18.15 dB');
  await page.evaluate(() => document.fonts.ready);
  const fader = await page.evaluate(() =>
    document.getElementById('kOutputGain').getBoundingClientRect().height);
  const found = [];
  for (const height of HEIGHTS) {
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height });
      await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h,
        [width, height]);
      for (const finding of await page.evaluate(findings, fader)) {
        found.push(`${width} x ${height}: ${finding}`);
      }
    }
  }
  assert.deepEqual(found, []);
  assert.deepEqual(editor.errors, []);
  await editor.close();
});
