// Layout, themes, message texts shown literally, no requests; screenshots of the main states
// go to the build folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, waitForStarted, instance, snapshot, sendSnapshot, screenshot, fixture,
  waitForDialog, tabRound
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const learnedGroup = () => snapshot([
  instance({ logID: 1, trackName: 'Lead Vox', ready: true, applied: true, analysisLUFS: -19.84,
    effectiveGain: -3.2, playback: 184.3, captured: 176.9, sourceHint: 4, trackType: 0 }),
  instance({ logID: 2, trackName: 'Kick In', ready: true, applied: true, analysisLUFS: -14.2,
    effectiveGain: -5.75, playback: 184.3, captured: 181, sourceHint: 1, trackType: 1 }),
  instance({ logID: 3, trackName: 'Bass DI', ready: true, applied: true, analysisLUFS: -17.1,
    effectiveGain: -1.1, playback: 184.3, captured: 183.2, sourceHint: 3, preset: 0 }),
  instance({ logID: 4, trackName: 'Overheads', groupID: 2, learnState: 'analyzing',
    lastReason: 'Capture complete; queued for offline analysis.', playback: 90, captured: 88.4 })
]);

const learning = () => snapshot([
  instance({ logID: 1, trackName: 'Lead Vox', learnState: 'capturing', playback: 42.6,
    captured: 40.2 }),
  instance({ logID: 2, trackName: 'Kick In', ready: true, sourceHint: 1 }),
  instance({ logID: 3, trackName: '', learnState: 'analyzing', lastReason: 'transport-stop',
    playback: 60, captured: 58 }),
  instance({ logID: 4, trackName: 'Overheads', groupID: 2, learnState: 'analyzing',
    lastReason: 'Capture complete; queued for offline analysis.' }),
  instance({ logID: 5, trackName: 'Room', groupID: 2, learnState: 'learn failed',
    lastReason: 'No audio above the Learn Threshold was captured. Reset Learn to retry.' }),
  instance({ logID: 6, trackName: 'Synth Pad', groupID: 3, learnState: 'waiting audio' })
]);

async function started(options) {
  const editor = await openEditor(browser, options);
  await waitForStarted(editor.page);
  return editor;
}

test('800 x 600: three columns without scrolling, the centre one 136 px; nothing fetched',
  async () => {
    const editor = await started({ native: { snapshot: learnedGroup() } });
    const { page } = editor;
    await page.waitForFunction(() =>
      document.getElementById('tolva-counter').textContent === '4 instances');
    const layout = await page.evaluate(() => ({
      scrollWidth: document.scrollingElement.scrollWidth,
      scrollHeight: document.scrollingElement.scrollHeight,
      centre: document.querySelector('.gain-column').getBoundingClientRect().width
    }));
    assert.ok(layout.scrollWidth <= 800 && layout.scrollHeight <= 600, JSON.stringify(layout));
    assert.equal(layout.centre, 136);
    // The fonts and logos come from data URLs: every other request is refused.
    const loaded = await page.evaluate(async () => {
      await document.fonts.ready;
      const images = Array.from(document.images);
      return { fonts: Array.from(document.fonts).filter((f) => f.status === 'loaded')
        .map((f) => f.family.replace(/"/g, '')).sort(),
      images: images.filter((image) => image.complete && image.naturalWidth > 0).length,
      total: images.length };
    });
    assert.deepEqual(loaded.fonts, ['Oxanium', 'Titillium Web']);
    assert.equal(loaded.images, loaded.total);
    await screenshot(page, 'learned-group');
    await page.click('#tolva-view-instances');
    await waitForDialog(page, 'diagnosticsModal');
    await screenshot(page, 'instances-dialog');
    assert.deepEqual(editor.requests, []);
    assert.deepEqual(editor.errors, []);
    await editor.close();
  });

test('the learning overlay', async () => {
  const editor = await started({ native: { snapshot: learning() } });
  const { page } = editor;
  await waitForDialog(page, 'learning-overlay');
  await screenshot(page, 'learning-overlay');
  assert.deepEqual(editor.requests, []);
  await editor.close();
});

test('dark mode changes colours and inverts the product logo; Bypass greys the rest',
  async () => {
    const editor = await started({
      native: { snapshot: learnedGroup(), editorInfo: { ...fixture('editor_info.json'), dark: 2 } }
    });
    const { page } = editor;
    await page.waitForFunction(() => document.documentElement.dataset.bsTheme === 'dark');
    const look = await page.evaluate(() => ({
      background: getComputedStyle(document.body).backgroundColor,
      text: getComputedStyle(document.body).color,
      border: getComputedStyle(document.querySelector('.tolva-panel')).borderTopColor,
      logo: getComputedStyle(document.querySelector('.tolva-footer .plug-logo')).filter
    }));
    assert.deepEqual(look, { background: 'rgb(34, 34, 34)', text: 'rgb(170, 170, 170)',
      border: 'rgb(128, 128, 128)', logo: 'invert(1)' });
    await screenshot(page, 'dark-mode');
    await page.click('#btn-bypass');
    await page.waitForFunction(() => document.body.classList.contains('bypass-on') &&
      getComputedStyle(document.querySelector('.tolva-panel')).filter === 'grayscale(1)' &&
      getComputedStyle(document.getElementById('tolva-reset-group')).filter === 'grayscale(1)');
    const filters = await page.evaluate(() => ({
      panel: getComputedStyle(document.querySelector('.tolva-panel')).filter,
      gain: getComputedStyle(document.querySelector('.gain-column')).filter,
      reset: getComputedStyle(document.getElementById('tolva-reset-group')).filter,
      bypass: getComputedStyle(document.getElementById('btn-bypass')).filter,
      pressed: document.getElementById('btn-bypass').getAttribute('aria-pressed')
    }));
    assert.deepEqual(filters, { panel: 'grayscale(1)', gain: 'grayscale(1)',
      reset: 'grayscale(1)', bypass: 'none', pressed: 'true' });
    await screenshot(page, 'bypass');
    await editor.close();
  });

test('700 px wide: the fader moves to the right, the page scrolls, focus follows the columns',
  async () => {
    const editor = await started({
      viewport: { width: 700, height: 600 }, native: { snapshot: learnedGroup() }
    });
    const { page } = editor;
    const layout = await page.evaluate(() => {
      const rect = (selector) => document.querySelector(selector).getBoundingClientRect();
      return { gainLeft: rect('.gain-column').left, groupRight: rect('.group-column').right,
        instanceBottom: rect('.instance-column').bottom, groupTop: rect('.group-column').top,
        gainWidth: rect('.gain-column').width,
        scrolls: document.scrollingElement.scrollHeight > innerHeight };
    });
    assert.ok(layout.gainLeft >= layout.groupRight, JSON.stringify(layout));
    assert.ok(layout.groupTop >= layout.instanceBottom, JSON.stringify(layout));
    assert.equal(layout.gainWidth, 112);
    assert.equal(layout.scrolls, true);
    await page.mouse.wheel(0, 400);
    await page.waitForFunction(() => document.scrollingElement.scrollTop > 0);
    await page.evaluate(() => document.scrollingElement.scrollTo(0, 0));
    await screenshot(page, 'narrow-layout');
    // Down the left column, the instance's panels and then the group's, then the Output column.
    assert.deepEqual((await tabRound(page)).map((r) => r.id), ['kTrackType', 'kLearnThreshold',
      'tolva-reset-instance', 'btn tolva-logo-button', 'btn-bypass', 'kGroupID', 'kGroupPreset',
      'kSourceOffset9', 'kOffsetType', 'kSourceOffset9-val', 'tolva-reset-group',
      'tolva-pending-summary', 'tolva-view-instances', 'kOutputGain', 'kOutputGain-val']);
    await editor.close();
  });

test('reduced motion stops the blobs and the gradient text', async () => {
  const editor = await started({ reducedMotion: 'reduce' });
  const animations = await editor.page.evaluate(() => [
    getComputedStyle(document.querySelector('.hero-blob')).animationName,
    getComputedStyle(document.getElementById('learning-status')).animationName]);
  assert.deepEqual(animations, ['none', 'none']);
  await editor.close();
});

test('host texts with markup are shown literally and run nothing', async () => {
  const hostile = '<img src=x onerror="window.__ran=1"><script>window.__ran=2</script>';
  const doc = snapshot([
    instance({ logID: 1, trackName: hostile, learnState: 'learn failed', lastReason: hostile }),
    instance({ logID: 2, trackName: hostile, groupID: 1, learnState: 'analyzing',
      lastReason: hostile })]);
  const editor = await started({
    native: { snapshot: doc, editorInfo: { ...fixture('editor_info.json'), version: hostile,
      buildDate: hostile } }
  });
  const { page } = editor;
  await page.waitForSelector('#learning-overlay.show');
  await page.click('#tolva-hide-progress');
  await page.waitForFunction(() =>
    document.getElementById('learning-overlay').style.display === 'none');
  await page.click('#tolva-reset-instance');
  await page.waitForSelector('#resetConfirmModal.show');
  const shown = await page.evaluate(() => ({
    name: document.getElementById('tolva-track-name').textContent,
    reason: document.getElementById('tolva-local-reason').textContent,
    phase: document.getElementById('tolva-learn-phase').textContent,
    card: document.querySelector('#tolva-learn-instances .tolva-card-name').textContent,
    row: document.querySelector('#tolva-instances .tolva-row-name').textContent,
    rowReason: document.querySelector('#tolva-instances .tolva-row-reason').textContent,
    confirm: document.getElementById('reset-confirm-message').textContent,
    version: document.getElementById('tolva-version').textContent,
    markup: document.querySelectorAll('img[src="x"], body script:not([src])').length,
    ran: window.__ran
  }));
  for (const key of ['name', 'reason', 'phase', 'row', 'rowReason']) {
    assert.equal(shown[key], hostile, key);
  }
  assert.ok(shown.card.startsWith(hostile));
  assert.ok(shown.confirm.includes(hostile));
  assert.ok(shown.version.includes(hostile));
  assert.equal(shown.ran, undefined);
  assert.deepEqual(editor.requests, []);
  await editor.close();
});
