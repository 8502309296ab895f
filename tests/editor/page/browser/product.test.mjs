// Product script: metadata, snapshots, readouts, overlay, dialogs, Track Type edits and UI mode.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, fixture, sent, runNative, waitForStarted, instance, snapshot,
  sendSnapshot, decodeSamfui, waitForDialog
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
const overlayShown = (page) => page.evaluate(() =>
  document.getElementById('learning-overlay').classList.contains('show'));

async function actions(page) {
  return (await sent(page, 'SAMFUI')).filter((m) => m.msgTag === -910)
    .map((m) => JSON.parse(decodeSamfui(m)));
}

test('metadata without the offsets leaves them inert and silent; Track Type max 8', async () => {
  const metadata = fixture('params.json');
  metadata.params = metadata.params.slice(0, 11);
  metadata.params[9] = { ...metadata.params[9], max: 8 };
  const editor = await openEditor(browser, { native: { metadata } });
  const { page } = editor;
  await waitForStarted(page);
  assert.equal(await page.evaluate(() =>
    document.getElementById('type-offset-area').hasAttribute('inert')), true);
  assert.equal(await page.isVisible('#offset-compatibility'), true);
  assert.equal(await page.isDisabled('#kOffsetType'), true);
  await page.evaluate(() => {
    GetControlById('kSourceOffset9').setValue(1);
    window.EPCFUI(21);
    window.CTXMFUI(21, 1, 1, 1);
  });
  const offsetMessages = (await sent(page)).filter((m) => m.paramIdx >= 11);
  assert.deepEqual(offsetMessages, []);
  const disabled = await page.evaluate(() => Array.from(document.getElementById('kTrackType')
    .options).filter((o) => o.disabled).map((o) => Number(o.value)));
  assert.deepEqual(disabled, [9, 10, 11, 12]);
  await editor.close();
});

test('local readouts, names and status texts follow the snapshot', async () => {
  const editor = await openEditor(browser);
  const { page } = editor;
  await waitForStarted(page);
  assert.equal(await text(page, 'tolva-local-time'), '\u2014 / \u2014 s');
  const cases = [
    [instance({ logID: 3, learnState: 'analyzing', lastReason: 'transport-stop', playback: 61.5,
      captured: 60.25 }), 'Analyzing track',
    'Playback captured. Analyzing the track in the background.', '61.50 / 60.25 s',
    '\u2014 / 0.00 dB', 'Instance #3', 'Auto (Detecting\u2026)'],
    [instance({ logID: 3, trackName: 'Snare Top', learnState: 'waiting audio', sourceHint: 2,
      playback: null, captured: null, effectiveGain: null }), 'Waiting for audio',
    'Play the whole track, then stop transport to analyze.', '\u2014 / \u2014',
    '\u2014 / \u2014', 'Snare Top', 'Auto (Snare)'],
    [instance({ logID: 3, ready: true, applied: false, analysisLUFS: -23.456, effectiveGain: 1.5 }),
      'Learn complete',
      'Learn complete. Gain applies automatically when every instance in this group is ready.',
      '0.00 / 0.00 s', '-23.46 LUFS / 1.50 dB', 'Instance #3', 'Auto (Detecting\u2026)'],
    [instance({ logID: 3, trackType: 4, sourceHint: 2, learnState: 'capturing' }),
      'Learning \u2014 on Stop',
      'Play the whole track, then stop transport to analyze.', '0.00 / 0.00 s',
      '\u2014 / 0.00 dB', 'Instance #3', 'Auto']
  ];
  for (const [record, status, reason, time, gain, name, auto] of cases) {
    await sendSnapshot(page, snapshot([record]));
    assert.equal(await text(page, 'learning-status'), status);
    assert.equal(await text(page, 'tolva-local-reason'), reason);
    assert.equal(await text(page, 'tolva-local-time'), time);
    assert.equal(await text(page, 'tolva-local-gain'), gain);
    assert.equal(await text(page, 'tolva-track-name'), name);
    assert.equal(await page.evaluate(() =>
      document.querySelector('#kTrackType option[value="0"]').textContent), auto);
  }
  await editor.close();
});

test('the Offset Type select shows exactly its knob and value input', async () => {
  const editor = await openEditor(browser);
  const { page } = editor;
  await waitForStarted(page);
  assert.deepEqual(await page.evaluate(() => Array.from(
    document.querySelectorAll('[data-offset-source]:not([hidden])')).map((e) =>
    e.getAttribute('data-offset-source'))), ['9', '9']);
  await page.selectOption('#kOffsetType', '3');
  await page.waitForFunction(() => !document.querySelector('.offset-knob[data-offset-source="3"]')
    .hidden);
  assert.deepEqual(await page.evaluate(() => Array.from(
    document.querySelectorAll('[data-offset-source]:not([hidden])')).map((e) =>
    e.getAttribute('data-offset-source'))), ['3', '3']);
  assert.equal((await sent(page, 'SPVFUI')).pop().paramIdx, 11);
  await editor.close();
});

test('the overlay opens while the group learns, hides on request and opens on a restart',
  async () => {
    const editor = await openEditor(browser);
    const { page } = editor;
    await waitForStarted(page);
    const capturing = (playback) => snapshot([
      instance({ logID: 1, trackName: 'Kick', learnState: 'capturing', playback,
        captured: playback }),
      instance({ logID: 2, trackName: 'Bass', ready: true })]);
    await sendSnapshot(page, capturing(10));
    await page.waitForFunction(() =>
      document.getElementById('learning-overlay').classList.contains('show'));
    await page.waitForFunction(() =>
      document.activeElement === document.getElementById('tolva-hide-progress'));
    await page.click('#tolva-hide-progress');
    await page.waitForFunction(() =>
      document.getElementById('learning-overlay').style.display === 'none');
    await sendSnapshot(page, capturing(11));
    assert.equal(await overlayShown(page), false);
    await sendSnapshot(page, capturing(2));
    await page.waitForFunction(() =>
      document.getElementById('learning-overlay').classList.contains('show'));
    await page.click('#tolva-hide-progress');
    await page.waitForFunction(() =>
      document.getElementById('learning-overlay').style.display === 'none');

    // Not over another dialog; it opens once that dialog closes.
    await page.click('#tolva-view-instances');
    await waitForDialog(page, 'diagnosticsModal');
    await sendSnapshot(page, capturing(1));
    assert.equal(await overlayShown(page), false);
    await page.click('#diagnosticsModal [data-bs-dismiss=modal].btn-close');
    await page.waitForFunction(() =>
      document.getElementById('learning-overlay').classList.contains('show'));

    // All members ready: it closes by itself; the local status reads "Learn complete".
    await sendSnapshot(page, snapshot([instance({ logID: 1, trackName: 'Kick', ready: true }),
      instance({ logID: 2, trackName: 'Bass', ready: true })]));
    await page.waitForFunction(() =>
      document.getElementById('learning-overlay').style.display === 'none');
    assert.equal(await text(page, 'learning-status'), 'Learn complete');
    await editor.close();
  });

test('overlay cards, counts and chips', async () => {
  const editor = await openEditor(browser);
  const { page } = editor;
  await waitForStarted(page);
  const records = (captured) => [
    instance({ logID: 7, trackName: '', learnState: 'capturing', captured, playback: 20 }),
    instance({ logID: 8, trackName: 'Keys', ready: true, groupID: 1 }),
    instance({ logID: 9, trackName: 'Vox', learnState: 'learn failed', groupID: 2,
      lastReason: 'Capture too short. Reset Learn to retry.' })];
  await sendSnapshot(page, snapshot(records(12.2)));
  await page.waitForSelector('#learning-overlay.show');
  assert.equal(await text(page, 'tolva-learn-summary'), '1 / 3 learned \u00B7 1 need attention');
  const card = await page.evaluate(() => {
    const item = document.querySelector('#tolva-learn-instances li[data-log-id="7"]');
    window.__card = item;
    return [item.querySelector('.tolva-card-name').textContent,
      item.querySelector('.tolva-card-state').textContent, item.classList.contains('is-current')];
  });
  assert.deepEqual(card, ['Instance #7 G1 \u00B7 YOU', 'Capturing \u00B7 12 s', true]);
  await sendSnapshot(page, snapshot(records(12.9)));
  assert.equal(await page.evaluate(() =>
    document.querySelector('#tolva-learn-instances li[data-log-id="7"]') === window.__card), true);
  await sendSnapshot(page, snapshot(records(13.1)));
  assert.equal(await page.evaluate(() => document.querySelector(
    '#tolva-learn-instances li[data-log-id="7"] .tolva-card-state').textContent),
  'Capturing \u00B7 13 s');
  assert.deepEqual(await page.evaluate(() => Array.from(
    document.querySelectorAll('#tolva-learn-groups span'), (chip) => chip.textContent).slice(0, 3)),
  ['G1 \u00B7 1/2', 'G2 \u00B7 0/1', 'G3 \u00B7 0/0']);
  assert.equal(await text(page, 'tolva-learn-phase'),
    'Capturing audio. Stop transport when the whole track has played.');
  await editor.close();
});

test('Track Type edits: confirmed by a snapshot, or reported after 4 s', async () => {
  const editor = await openEditor(browser, { clock: true, native: { sync: true } });
  const { page } = editor;
  await page.clock.runFor(100);
  await waitForStarted(page);
  const records = (type) => snapshot([instance({ logID: 1, trackName: 'Gtr L', ready: true,
    applied: true, trackType: type }), instance({ logID: 2, trackName: 'Gtr R', ready: true,
    applied: true })]);
  await sendSnapshot(page, records(0));
  await page.click('#tolva-view-instances');
  await page.clock.runFor(1000);
  await page.selectOption('#instance-track-type-1', '6');
  assert.deepEqual((await actions(page)).pop(),
    { action: 'set-instance-track-type', instanceID: 1, trackType: 6 });
  assert.equal(await text(page, 'tolva-type-feedback'), 'Updating Track Type for Gtr L\u2026');
  await sendSnapshot(page, records(6));
  assert.equal(await text(page, 'tolva-type-feedback'),
    'Track Type updated for Gtr L. No new Learn needed.');

  await page.selectOption('#instance-track-type-2', '7');
  await page.clock.runFor(3900);
  await sendSnapshot(page, records(6));
  assert.equal(await page.locator('#instance-track-type-2').inputValue(), '7');
  await page.clock.runFor(200);
  assert.equal(await text(page, 'tolva-type-feedback'),
    'Change not confirmed. Check the instance status and try again.');
  assert.equal(await page.locator('#instance-track-type-2').inputValue(), '0');

  await sendSnapshot(page, snapshot([instance({ logID: 1 })], { canEditInstanceTrackType: false }));
  assert.equal(await text(page, 'tolva-type-feedback'),
    'Update the plugin and restart the DAW to edit remote track types.');
  assert.equal(await page.isDisabled('#instance-track-type-1'), true);
  await editor.close();
});

test('a confirmed group reset sends the action and shows the pending reset', async () => {
  // On the test's clock the reset stays pending until the clock moves 1.5 s on, however long
  // the steps below take. The fake native side answers JSREADY on a timer of that clock.
  const editor = await openEditor(browser, { clock: true });
  const { page } = editor;
  await page.clock.runFor(100);
  await waitForStarted(page);
  await sendSnapshot(page, snapshot([instance({ logID: 1, trackName: 'Kick', ready: true,
    applied: true }), instance({ logID: 2, trackName: 'Snare', ready: true, applied: true })]));
  await page.click('#tolva-reset-group');
  await page.clock.runFor(1000);
  await waitForDialog(page, 'resetConfirmModal');
  assert.equal(await text(page, 'reset-confirm-title'), 'Reset Group Learn?');
  assert.match(await text(page, 'reset-confirm-message'), /^Reset Learn for all 2 instances in Group 1\?/);
  await page.click('#confirm-reset-group');
  assert.deepEqual((await actions(page)).pop(), { action: 'reset-learn', group: 1 });
  assert.equal(await text(page, 'tolva-group-help'),
    'Resetting Learn for 2 instances. Learn restarts at unity.');
  assert.equal(await page.isDisabled('#tolva-reset-group'), true);
  // Pending for 1.5 s, then the group's own state again.
  await page.clock.runFor(1400);
  assert.equal(await page.isDisabled('#tolva-reset-group'), true);
  await page.clock.runFor(100);
  assert.equal(await page.isDisabled('#tolva-reset-group'), false);
  await editor.close();
});

test('UI mode: editor information, the About select and mode 0 following the system',
  async () => {
    const editor = await openEditor(browser, {
      native: { editorInfo: { ...fixture('editor_info.json'), dark: 0 } }, colorScheme: 'dark'
    });
    const { page } = editor;
    await waitForStarted(page);
    const theme = () => page.evaluate(() => document.documentElement.dataset.bsTheme);
    assert.equal(await theme(), 'dark');
    assert.equal(await text(page, 'tolva-version'), 'Version 1.0.0 \u00B7 Built on Dec 14 2026');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => document.documentElement.dataset.bsTheme === 'light');
    await page.click('.tolva-logo-button');
    await page.waitForSelector('#aboutModal.show');
    await page.selectOption('#dark', '2');
    assert.equal(await theme(), 'dark');
    const theme999 = (await sent(page, 'SAMFUI')).filter((m) => m.msgTag === 999);
    assert.deepEqual(theme999.map(decodeSamfui), ['{"dark":"2"}']);
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.selectOption('#dark', '1');
    assert.equal(await theme(), 'light');
    // Without a "dark" key the mode is dark (2), also while the system prefers light.
    await page.emulateMedia({ colorScheme: 'light' });
    for (const [mode, expected] of [[7, '0'], [-1, '0'], [1, '1'], [undefined, '2']]) {
      await runNative(page, [await page.evaluate(([m, info]) =>
        window.__native.samfd(-2, { ...info, dark: m }), [mode, fixture('editor_info.json')])]);
      assert.equal(await page.locator('#dark').inputValue(), expected);
    }
    assert.equal(await theme(), 'dark');
    await editor.close();
  });
