// The look at every supported window size and in both themes, with a 120-character track name:
// value fields wide enough for their widest value, the keyboard focus outline on every control,
// tab heights and control rings.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, waitForStarted, instance, snapshot, sendSnapshot, screenshot,
  fixture, waitForDialog, twoFrames, tabRound
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const THEMES = {
  light: { dark: 1, text: 'rgb(0, 0, 0)' },
  dark: { dark: 2, text: 'rgb(170, 170, 170)' }
};

// One word, so that it can wrap only where the page allows any break.
const LONG_NAME = 'LeadVocalDoubleTrackCompTake7ChorusHarmonies'.repeat(3).slice(0, 120);

const learned = () => snapshot([
  instance({ logID: 1, trackName: LONG_NAME, ready: true, applied: true, analysisLUFS: -19.84,
    effectiveGain: -3.2, playback: 184.3, captured: 176.9, sourceHint: 4 }),
  instance({ logID: 2, trackName: 'Kick In', ready: true, applied: true, analysisLUFS: -14.2,
    effectiveGain: -5.75, playback: 184.3, captured: 181, sourceHint: 1, trackType: 1 })]);

async function started(theme, options = {}) {
  const editor = await openEditor(browser, {
    native: { editorInfo: { ...fixture('editor_info.json'), dark: THEMES[theme].dark } },
    ...options
  });
  await waitForStarted(editor.page);
  await sendSnapshot(editor.page, learned());
  await editor.page.waitForFunction((t) => document.documentElement.dataset.bsTheme === t, theme);
  return editor;
}

// Each field is given the widest of the values it can show on its step grid (measured in the
// field's own font), then its scroll width is compared with its width. The offset fields are
// shown one after the other through the Offset Type select.
function clippedValues() {
  const canvas = document.createElement('canvas').getContext('2d');
  const clipped = [];
  const measure = (id, min, max, step) => {
    const input = document.getElementById(id);
    if (input.offsetParent === null) return clipped.push(`${id} hidden`);
    const style = getComputedStyle(input);
    canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    let widest = '';
    for (let i = 0; min + i * step <= max + 1e-9; i++) {
      const text = (min + i * step).toFixed(1);
      if (canvas.measureText(text).width > canvas.measureText(widest).width) widest = text;
    }
    const kept = input.value;
    input.value = widest;
    if (input.scrollWidth > input.clientWidth) {
      clipped.push(`${id} "${widest}": ${input.scrollWidth} > ${input.clientWidth}`);
    }
    input.value = kept;
  };
  measure('kOutputGain-val', -60, 60, 0.1);
  measure('kLearnThreshold', -70, -10, 0.5);
  const offsetType = document.getElementById('kOffsetType');
  const kept = offsetType.value;
  return (async () => {
    for (let source = 0; source < 12; source++) {
      offsetType.value = String(source);
      offsetType.dispatchEvent(new Event('change', { bubbles: true }));
      await Promise.resolve();
      measure(`kSourceOffset${source}-val`, -12, 12, 0.1);
    }
    offsetType.value = kept;
    offsetType.dispatchEvent(new Event('change', { bubbles: true }));
    return clipped;
  })();
}

test('every value field shows its widest value at every supported window size', async () => {
  const sizes = [[800, 600], [720, 600], [700, 600], [601, 600], [600, 600], [400, 600],
    [800, 500]];
  // The narrowest and shortest windows lay out alike in both themes: pictured in the light one.
  const narrowSizes = [[266, 400], [266, 700], [360, 400], [360, 700], [400, 400], [400, 700]];
  const pictured = [800, 720, 700, 600, 400, 360, 266];
  for (const theme of Object.keys(THEMES)) {
    const editor = await started(theme);
    const { page } = editor;
    await page.evaluate(() => document.fonts.ready);
    for (const size of [...sizes, ...narrowSizes]) {
      const [width, height] = size;
      await page.setViewportSize({ width, height });
      await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h,
        [width, height]);
      assert.deepEqual(await page.evaluate(clippedValues), [], `${width} x ${height}, ${theme}`);
      if (!pictured.includes(width) || (theme !== 'light' && narrowSizes.includes(size))) continue;
      await screenshot(page, `size-${width}x${height}-${theme}`);
      // Narrow windows scroll: the rest of the page, a window height at a time (instantly:
      // Bootstrap makes the root scroll smoothly).
      for (let part = 1; await page.evaluate((p) => {
        scrollTo({ top: p * innerHeight, behavior: 'instant' });
        return scrollY > (p - 1) * innerHeight;
      }, part); part++) {
        // The part scrolled into view is painted by the next frames, not at once.
        await twoFrames(page);
        await screenshot(page, `size-${width}x${height}-${theme}-scrolled-${part}`);
      }
      await page.evaluate(() => scrollTo({ top: 0, behavior: 'instant' }));
    }
    await editor.close();
  }
});

function assertOutlines(reached, expectedIds, text, where) {
  assert.deepEqual(reached.map((r) => r.id).filter((id) => expectedIds.includes(id)).sort(),
    [...expectedIds].sort(), where);
  for (const r of reached) {
    assert.equal(r.visible, true, `${where}: ${r.id}`);
    assert.equal(r.outline, `solid 2px ${text} 3px`, `${where}: ${r.id}`);
    assert.doesNotMatch(r.shadow, /13, 110, 253/, `${where}: ${r.id} has Bootstrap's glow`);
    assert.equal(r.ringCut, false, `${where}: ${r.id}'s outline is cut`);
  }
}

// The dark theme in a short window: its columns and the dialog's body scroll to bring a
// control into view, and the outline must still show whole.
test('every control reached by keyboard shows the 2 px outline in the text colour', async () => {
  for (const [theme, viewport] of [['light', { width: 800, height: 600 }],
    ['dark', { width: 1024, height: 400 }]]) {
    const { text } = THEMES[theme];
    // Without transitions the shadows read are the final ones.
    const editor = await started(theme, { reducedMotion: 'reduce', viewport });
    const { page } = editor;
    assertOutlines(await tabRound(page), ['kTrackType', 'kLearnThreshold', 'tolva-reset-instance',
      'btn tolva-logo-button', 'btn-bypass', 'kOutputGain', 'kOutputGain-val', 'kGroupID',
      'kGroupPreset', 'kSourceOffset9', 'kOffsetType', 'kSourceOffset9-val', 'tolva-reset-group',
      'tolva-pending-summary', 'tolva-view-instances'], text, `${theme} main`);

    for (const [opener, dialog, ids] of [
      ['#tolva-view-instances', 'diagnosticsModal', ['instances-tab', 'instances-pane',
        'instance-track-type-1', 'instance-track-type-2', 'btn btn-primary', 'btn-close']],
      ['.tolva-logo-button', 'aboutModal', ['dark', 'btn btn-primary', 'btn-close']],
      ['#tolva-reset-group', 'resetConfirmModal', ['confirm-reset-group',
        'btn btn-outline-secondary', 'btn-close']]
    ]) {
      await page.focus(opener);
      await page.keyboard.press('Enter');
      await waitForDialog(page, dialog);
      assertOutlines(await tabRound(page), ids, text, `${theme} ${dialog}`);
      await page.keyboard.press('Escape');
      await page.waitForFunction((id) =>
        document.getElementById(id).style.display === 'none', dialog);
    }

    await sendSnapshot(page, snapshot([instance({ logID: 1, learnState: 'capturing' })]));
    await waitForDialog(page, 'learning-overlay');
    assertOutlines(await tabRound(page), ['tolva-hide-progress', 'tolva-learn-instances'], text,
      `${theme} overlay`);
    await editor.close();
  }
});

test('tabs are 36 px high; the fader rings 1 px while pressed; a select gets no hard shadow',
  async () => {
    const editor = await started('light', { reducedMotion: 'reduce' });
    const { page } = editor;
    const shadow = (selector) => page.evaluate((s) =>
      getComputedStyle(document.querySelector(s)).boxShadow, selector);
    // A shadow part offset down and right in opaque black is the hard shadow.
    const hard = /rgb\(0, 0, 0\) [1-9][\d.]*px [1-9][\d.]*px/;

    await page.hover('#kGroupID');
    assert.doesNotMatch(await shadow('#kGroupID'), hard);
    assert.match(await shadow('#kGroupID'), /rgb\(255, 205, 67\) 0px 0px 0px 3px/);
    await page.hover('#kSourceOffset9');
    assert.match(await shadow('#kSourceOffset9'), hard);
    assert.match(await shadow('#kSourceOffset9'), /rgb\(255, 205, 67\) 0px 0px 0px 3px/);

    const cap = await page.locator('#kOutputGain .cursor').boundingBox();
    await page.mouse.move(cap.x + cap.width / 2, cap.y + cap.height / 2);
    assert.equal(await shadow('#kOutputGain'), 'rgb(255, 205, 67) 0px 0px 0px 3px');
    await page.mouse.down();
    assert.equal(await shadow('#kOutputGain'), 'rgb(255, 205, 67) 0px 0px 0px 1px');
    await page.mouse.up();

    await page.click('#tolva-view-instances');
    await waitForDialog(page, 'diagnosticsModal');
    const heights = await page.evaluate(() => Array.from(
      document.querySelectorAll('.nav-tabs .nav-link'),
      (tab) => tab.getBoundingClientRect().height));
    assert.deepEqual(heights, [36, 36]);
    await editor.close();
  });
