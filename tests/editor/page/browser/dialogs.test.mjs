// Product script: the reset confirmation, the learning overlay's stages, opening and focus, and
// the instances dialog's tables and Track Type rows. Reduced motion makes every dialog open and
// close without a transition, so focus and timing follow the clicks at once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, sent, waitForStarted, instance, snapshot, sendSnapshot,
  decodeSamfui, waitForDialog
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// clock: the page runs on the test's clock, so that a reset stays pending, or a Track Type
// edit unconfirmed, until the test moves the clock on, however slowly its steps run. The fake
// native side answers JSREADY on a timer, which runs once the clock moves.
async function started({ clock = false } = {}) {
  const editor = await openEditor(browser, { reducedMotion: 'reduce', clock });
  if (clock) await editor.page.clock.runFor(100);
  await waitForStarted(editor.page);
  return editor;
}

// Without transitions a dialog still opens and closes over Bootstrap's timers of a few
// milliseconds: on the test's clock they run once it is moved on, far less than a reset or an
// edit stays pending.
const settle = (page) => page.clock.runFor(100);

async function actions(page) {
  return (await sent(page, 'SAMFUI')).filter((m) => m.msgTag === -910)
    .map((m) => JSON.parse(decodeSamfui(m)))
    .filter((action) => action.action !== 'request-snapshot');
}

const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
const overlayShown = (page) => page.evaluate(() =>
  document.getElementById('learning-overlay').classList.contains('show'));
// A dialog hands the focus on once it has finished closing, a moment after the click.
const focusMovesTo = (page, id) => page.waitForFunction((i) => document.activeElement.id === i, id);

const appliedPair = () => snapshot([
  instance({ logID: 1, trackName: 'Kick', ready: true, applied: true }),
  instance({ logID: 2, trackName: 'Snare', ready: true, applied: true })]);

test('Reset This Instance: its texts, its action, "Resetting" at once, and the focus after',
  async () => {
    const editor = await started({ clock: true });
    const { page } = editor;
    await sendSnapshot(page, appliedPair());

    await page.click('#tolva-reset-instance');
    await settle(page);
    await waitForDialog(page, 'resetConfirmModal');
    assert.equal(await text(page, 'reset-confirm-title'), 'Reset This Instance?');
    assert.equal(await text(page, 'confirm-reset-group'), 'Reset This Instance');
    assert.equal(await text(page, 'reset-confirm-message'), 'Reset Learn only for Kick? This ' +
      'instance returns to unity and learns again when audio plays. Other instances keep their ' +
      'learned analysis and current gains; Group 1 matches again when every member is ready.');
    await page.click('#resetConfirmModal .btn-outline-secondary');
    await settle(page);
    await focusMovesTo(page, 'tolva-reset-instance');
    assert.deepEqual(await actions(page), []);

    await page.click('#tolva-reset-instance');
    await settle(page);
    await waitForDialog(page, 'resetConfirmModal');
    await page.click('#confirm-reset-group');
    assert.deepEqual(await actions(page), [{ action: 'reset-instance-learn' }]);
    assert.equal(await text(page, 'learning-status'), 'Resetting');
    assert.equal(await text(page, 'tolva-local-reason'),
      'Resetting this instance. Learn will restart at unity.');
    // Its button is disabled while the reset is pending: the focus goes to the threshold.
    await settle(page);
    await focusMovesTo(page, 'kLearnThreshold');

    await page.clock.runFor(1500);
    await page.waitForFunction(() => !document.getElementById('tolva-reset-group').disabled);
    await page.click('#tolva-reset-group');
    await settle(page);
    await waitForDialog(page, 'resetConfirmModal');
    await page.click('#confirm-reset-group');
    assert.deepEqual((await actions(page)).pop(), { action: 'reset-learn', group: 1 });
    await settle(page);
    await focusMovesTo(page, 'kGroupID');
    await editor.close();
  });

test('a confirmation whose instance or group changed meanwhile sends nothing', async () => {
  const editor = await started();
  const { page } = editor;
  for (const [opener, changed] of [
    ['#tolva-reset-instance', [instance({ logID: 1, groupID: 2, ready: true, applied: true })]],
    ['#tolva-reset-instance', [instance({ logID: 1, resetting: true }),
      instance({ logID: 2, ready: true, applied: true })]],
    ['#tolva-reset-group', [instance({ logID: 1, groupID: 3, ready: true, applied: true }),
      instance({ logID: 2, groupID: 3, ready: true, applied: true })]]
  ]) {
    await sendSnapshot(page, appliedPair());
    await page.click(opener);
    await waitForDialog(page, 'resetConfirmModal');
    await sendSnapshot(page, snapshot(changed));
    await page.click('#confirm-reset-group');
    assert.deepEqual(await actions(page), [], opener);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() =>
      document.getElementById('resetConfirmModal').style.display === 'none');
  }
  await editor.close();
});

test('the overlay\'s title, phase and help at every stage', async () => {
  const editor = await started();
  const { page } = editor;
  const other = instance({ logID: 2, learnState: 'capturing' });
  const stage = (fields) => [instance({ logID: 1, ...fields }), other];
  const listen = 'Play the whole track, then stop transport. Hide progress to access controls; ' +
    'Learn continues.';
  const wait = 'Whole-track analysis may take minutes. Hide progress to access controls; ' +
    'Learn continues.';
  for (const [records, title, phase, help] of [
    [[other], 'Learning Audio', 'Waiting for plugin status.', listen],
    [stage({ learnState: 'waiting audio' }), 'Learning Audio',
      'Play the whole track, then stop transport to analyze.', listen],
    [stage({ learnState: 'capturing' }), 'Learning Audio',
      'Capturing audio. Stop transport when the whole track has played.', listen],
    [stage({ learnState: 'analyzing',
      lastReason: 'Capture complete; QUEUED for offline analysis.' }), 'Analyzing Audio',
      'Capture complete. Waiting for an offline analysis slot.', wait],
    [stage({ learnState: 'analyzing' }), 'Analyzing Audio',
      'Analyzing the captured track. Queued instances follow automatically.', wait],
    [stage({ learnState: 'resetting' }), 'Resetting Learn',
      'Clearing this Learn. Playback will start a new capture at unity.', listen],
    [stage({ learnState: 'learn failed', lastReason: 'Capture too short. Reset Learn to retry.' }),
      'Learn needs attention', 'Capture too short. Reset Learn to retry.', listen],
    [stage({ learnState: 'learn failed' }), 'Learn needs attention',
      'Hide progress, then reset Learn to retry.', listen],
    [stage({ ready: true }), 'Waiting for Group',
      'This track is learned. Waiting for Group 1 (1/2 learned).', listen],
    [stage({ ready: true, applied: true }), 'Learn Complete',
      'This group is applied. Other groups learn independently.', listen],
    [stage({ learnState: 'stopped' }), 'Learning Audio',
      'Learn is stopped. Hide progress to access controls.', listen]
  ]) {
    await sendSnapshot(page, snapshot(records, { localID: 1 }));
    assert.deepEqual([await text(page, 'tolva-learn-title'), await text(page, 'tolva-learn-phase'),
      await text(page, 'tolva-learn-help')], [title, phase, help]);
  }
  await editor.close();
});

test('a stopped local instance keeps the overlay closed; an automatic close is no dismissal',
  async () => {
    const editor = await started();
    const { page } = editor;
    const pair = (local, member) => snapshot([instance({ logID: 1, ...local }),
      instance({ logID: 2, ...member })]);
    await sendSnapshot(page, pair({ learnState: 'stopped' }, { learnState: 'capturing' }));
    await sendSnapshot(page, pair({ learnState: 'stopped' }, { learnState: 'capturing' }));
    assert.equal(await overlayShown(page), false);
    await sendSnapshot(page, pair({ ready: true }, { learnState: 'capturing' }));
    await waitForDialog(page, 'learning-overlay');

    // Shift+Tab and Tab stay between "Hide progress" and the card list.
    await page.keyboard.press('Shift+Tab');
    await focusMovesTo(page, 'tolva-learn-instances');
    await page.keyboard.press('Tab');
    await focusMovesTo(page, 'tolva-hide-progress');

    await sendSnapshot(page, pair({ ready: true }, { ready: true }));
    await page.waitForFunction(() =>
      document.getElementById('learning-overlay').style.display === 'none');
    // A new member of the group learns: the overlay opens again by itself.
    await sendSnapshot(page, snapshot([instance({ logID: 1, ready: true }),
      instance({ logID: 2, ready: true }), instance({ logID: 3, learnState: 'capturing' })]));
    await waitForDialog(page, 'learning-overlay');
    await editor.close();
  });

test('instances dialog: group states, vanished and resetting rows, no edit when unsupported',
  async () => {
    const editor = await started({ clock: true });
    const { page } = editor;
    const records = (extra = []) => snapshot([
      instance({ logID: 1, trackName: 'Kick', ready: true, applied: true }),
      instance({ logID: 2, trackName: 'Snare', ready: true, applied: true }),
      instance({ logID: 3, groupID: 2, ready: true, applied: true, preset: 1 }),
      instance({ logID: 4, groupID: 2, ready: true, preset: 1 }),
      instance({ logID: 5, groupID: 3, ready: true, preset: 2 }),
      instance({ logID: 6, groupID: 3, trackName: 'Keys', learnState: 'capturing', preset: 2 }),
      ...extra]);
    await sendSnapshot(page, records([instance({ logID: 7, groupID: 4, resetting: true })]));
    await page.click('#tolva-view-instances');
    await settle(page);
    await waitForDialog(page, 'diagnosticsModal');
    const groups = await page.evaluate(() => Array.from(
      document.querySelectorAll('#tolva-groups tr'),
      (row) => Array.from(row.cells, (cell) => cell.textContent)).slice(0, 5));
    assert.deepEqual(groups, [
      ['Group 1', '2 / 2', 'Balanced', 'Auto-applied'],
      ['Group 2', '2 / 2', 'Vocal Upfront', 'Applying automatically'],
      ['Group 3', '1 / 2', 'Rhythm Focus', 'Waiting for Learn (1/2)'],
      ['Group 4', '0 / 1', 'Balanced', 'Waiting for Learn (0/1)'],
      ['Group 5', '0 / 0', '\u2014', 'No instances']]);
    assert.equal(await page.isDisabled('#instance-track-type-7'), true);
    assert.equal(await page.getAttribute('#instance-track-type-7', 'title'),
      'Track Type is unavailable during reset.');

    await page.selectOption('#instance-track-type-6', '8');
    assert.deepEqual((await actions(page)).pop(),
      { action: 'set-instance-track-type', instanceID: 6, trackType: 8 });
    await sendSnapshot(page, snapshot(records().instances.slice(0, 5)));
    assert.equal(await text(page, 'tolva-type-feedback'),
      'Instance no longer available. Its row has been removed.');
    assert.equal(await page.locator('#instance-track-type-6').count(), 0);

    await sendSnapshot(page, snapshot(records().instances, { canEditInstanceTrackType: false }));
    const before = (await actions(page)).length;
    await page.evaluate(() => {
      const select = document.getElementById('instance-track-type-1');
      select.disabled = false;
      select.value = '3';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    assert.equal((await actions(page)).length, before);
    await editor.close();
  });
