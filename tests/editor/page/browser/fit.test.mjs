// Everything shows whole at every supported window size, with a long track name, a long failure
// reason and eight group members: images stay in their dialogs, panels and controls in the part
// of the page that shows them and controls in their panels, lists are as wide as their longest
// option, the fader's scale labels clear the fader and its hover ring, the Learn panel leaves no
// blank strip, and the instances table cuts no Learn badge and no name, even one long word, and
// is the instances dialog's one scroll box.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, waitForStarted, instance, snapshot, sendSnapshot, waitForDialog
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const LONG_NAME = 'Lead Vocal Double Track Comp Take 7 \u2014 Chorus Harmonies (\u00DCn\u00EFc\u00F8d\u00E9 ' +
  '\u0413\u043E\u043B\u043E\u0441 \u03A6\u03C9\u03BD\u03AE)';
const LONG_WORD = 'X'.repeat(120);
const LONG_REASON = 'No audio above the Learn Threshold was captured during the whole playback ' +
  'of this very long track. Reset Learn to retry.';

// The local instance failed (the overlay's longest phase text), captures (its status takes two
// lines at the design size) or is learned (a two-line reason); seven more members are learned,
// the first of them named with one long word.
const group = (local) => snapshot([1, 2, 3, 4, 5, 6, 7, 8].map((logID) => instance(logID === 1
  ? { logID, ...local }
  : { logID, trackName: logID === 2 ? LONG_WORD : '\u0422\u0440\u0435\u043A ' + logID,
    ready: true, sourceHint: 5,
    analysisLUFS: -19.84, effectiveGain: -13.25, playback: 184.3, captured: 176.9 })));
const FAILED = { trackName: LONG_NAME, learnState: 'learn failed', lastReason: LONG_REASON };
const CAPTURING = { trackName: 'Kick In', learnState: 'capturing', playback: 42.6,
  captured: 40.2 };
const LEARNED = { trackName: 'Kick In', ready: true };

// Runs in the page. Each finding names an element and what is wrong with it. Where the window
// is too short for the left panels (inView false), a control may lie below the scrolled part,
// but still inside its panel.
function findings([scope, inView]) {
  const found = [];
  const name = (element) => element.id || element.className || element.tagName;
  const box = (element) => element.getBoundingClientRect();
  const shown = (element) => element.offsetParent !== null && box(element).width > 0;
  // The visible part of an element: its box cut by every ancestor that clips, and by the view
  // across (a narrow page scrolls down, never sideways).
  const clipOf = (element) => {
    let clip = { left: 0, right: innerWidth, top: -Infinity, bottom: Infinity };
    for (let node = element.parentElement; node && node !== document.body;
      node = node.parentElement) {
      const style = getComputedStyle(node);
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
      const r = box(node);
      const left = r.left + node.clientLeft;
      const top = r.top + node.clientTop;
      clip = { left: Math.max(clip.left, left), right: Math.min(clip.right, left + node.clientWidth),
        top: Math.max(clip.top, top), bottom: Math.min(clip.bottom, top + node.clientHeight) };
    }
    return clip;
  };
  const whole = (element, vertically = true, r = box(element)) => {
    const clip = clipOf(element);
    const cut = r.left < clip.left - 0.5 || r.right > clip.right + 0.5 ||
      (vertically && (r.top < clip.top - 0.5 || r.bottom > clip.bottom + 0.5));
    if (cut) found.push(`${name(element)} cut`);
  };
  const root = document.querySelector(scope);
  if (scope === '#main-container') {
    root.querySelectorAll('.tolva-panel, select, input, button, .knob, .fader')
      .forEach((element) => {
        if (!shown(element)) return;
        whole(element, inView);
        // Within the panel's content box: not even into its padding.
        const panel = element.closest('.tolva-panel');
        if (!panel || panel === element) return;
        const r = box(element);
        const p = box(panel);
        const inset = parseFloat(getComputedStyle(panel).paddingTop) + panel.clientTop;
        if (r.top < p.top + inset - 0.5 || r.bottom > p.bottom - inset + 0.5 ||
            r.left < p.left + inset - 0.5 || r.right > p.right - inset + 0.5) {
          found.push(`${name(element)} outside its panel`);
        }
      });
    // A list shows its longest option (the arrow takes the right padding).
    const canvas = document.createElement('canvas').getContext('2d');
    root.querySelectorAll('select').forEach((select) => {
      const style = getComputedStyle(select);
      canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const widest = Math.max(...Array.from(select.options,
        (option) => canvas.measureText(option.text).width));
      const room = select.clientWidth - parseFloat(style.paddingLeft) -
        parseFloat(style.paddingRight);
      if (widest > room + 0.5) found.push(`${select.id} ${Math.ceil(widest)} > ${room}`);
    });
    // The Learn panel's rows end at its content's bottom: spare height is shared between them.
    const learn = root.querySelector('.tolva-learn-panel');
    const blank = box(learn).bottom - learn.clientTop - parseFloat(getComputedStyle(learn)
      .paddingBottom) - box(document.getElementById('tolva-reset-instance')).bottom;
    if (blank > 1) found.push(`${blank} px blank under Reset This Instance`);
    const fader = box(document.getElementById('kOutputGain'));
    const ring = 3;
    document.querySelectorAll('.tolva-scale-label').forEach((label) => {
      if (box(label).right > fader.left - ring) found.push(`scale label ${label.textContent}`);
    });
  } else if (scope === '#learning-overlay') {
    whole(root.querySelector('.tolva-learn-logo'));
    const hide = document.getElementById('tolva-hide-progress');
    const range = document.createRange();
    range.selectNodeContents(hide);
    if (range.getClientRects().length !== 1) found.push('Hide progress wraps');
    whole(hide);
  } else if (scope === '#aboutModal') {
    const content = box(root.querySelector('.modal-content'));
    root.querySelectorAll('img').forEach((image) => {
      const r = box(image);
      if (r.left < content.left || r.right > content.right) found.push(`${image.alt} image`);
    });
  } else {
    // The table scrolls down within its own box, not across; the dialog's body does not scroll
    // around it.
    root.querySelectorAll('#tolva-instances .tolva-state, #tolva-instances select')
      .forEach((element) => whole(element, false));
    root.querySelectorAll('#tolva-instances .tolva-row-name').forEach((element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      whole(element, false, range.getBoundingClientRect());
    });
    const body = root.querySelector('.modal-body');
    if (body.scrollHeight > body.clientHeight) found.push('dialog body scrolls');
    // Rows that stack their cells give the track its own full-width line.
    root.querySelectorAll('#tolva-instances > tr[data-log-id]').forEach((row) => {
      if (getComputedStyle(row).display !== 'grid') return;
      if (box(row.cells[0]).width < box(row).width - 1) found.push('track cell beside a cell');
    });
  }
  return found;
}

for (const [width, height, inView] of [[800, 600, true], [720, 600, true], [700, 500, true],
  [600, 600, true], [400, 700, true], [266, 400, true], [800, 575, false]]) {
  test(`${width} x ${height}: images and controls show whole`, async () => {
    // Without transitions a dialog is measured as soon as it shows.
    const editor = await openEditor(browser, { viewport: { width, height },
      reducedMotion: 'reduce', native: { snapshot: group(FAILED) } });
    const { page } = editor;
    await waitForStarted(page);
    await page.evaluate(() => document.fonts.ready);
    await waitForDialog(page, 'learning-overlay');
    assert.deepEqual(await page.evaluate(findings, ['#learning-overlay', true]), [], 'overlay');
    await page.click('#tolva-hide-progress');
    await page.waitForFunction(() =>
      document.getElementById('learning-overlay').style.display === 'none');
    assert.equal(await page.textContent('#tolva-track-name'), LONG_NAME);
    assert.deepEqual(await page.evaluate(findings, ['#main-container', inView]), [], 'main');
    await sendSnapshot(page, group(CAPTURING));
    await page.waitForFunction(() => document.getElementById('learning-status').textContent ===
      'Learning \u2014 on Stop');
    assert.deepEqual(await page.evaluate(findings, ['#main-container', inView]), [],
      'main, capturing');
    // A name and a reason that fit show without a scroll bar of their own.
    await sendSnapshot(page, group(LEARNED));
    await page.waitForFunction(() => document.getElementById('learning-status').textContent ===
      'Learn complete');
    assert.deepEqual(await page.evaluate(() => ['tolva-track-name', 'tolva-local-reason']
      .map((id) => document.getElementById(id))
      .filter((box) => getComputedStyle(box).overflowY !== 'visible' &&
        box.scrollHeight > box.clientHeight).map((box) => box.id)), []);
    // A one-line status and a two-line reason: the status's second line is spare height.
    assert.deepEqual(await page.evaluate(findings, ['#main-container', inView]), [],
      'main, learned');
    for (const [opener, dialog] of [['.tolva-logo-button', 'aboutModal'],
      ['#tolva-view-instances', 'diagnosticsModal']]) {
      await page.click(opener);
      await waitForDialog(page, dialog);
      assert.deepEqual(await page.evaluate(findings, ['#' + dialog, true]), [], dialog);
      await page.keyboard.press('Escape');
      await page.waitForFunction((id) =>
        document.getElementById(id).style.display === 'none', dialog);
    }
    assert.deepEqual(editor.errors, []);
    await editor.close();
  });
}
