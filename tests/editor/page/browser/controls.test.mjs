// Product script: the additions to the sliders (Home and End, touch, the Learn Threshold's gesture
// end), the sender filter and the group help line.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, sent, runNative, waitForStarted, instance, snapshot, sendSnapshot
} from './harness.mjs';

let browser;
let editor;
before(async () => {
  browser = await launchBrowser();
  editor = await openEditor(browser, { reducedMotion: 'reduce' });
  await waitForStarted(editor.page);
});
after(async () => { await browser.close(); });

const gestureEnds = async (paramIdx) =>
  (await sent(editor.page, 'EPCFUI')).filter((m) => m.paramIdx === paramIdx).length;

async function waitForGestureEnds(paramIdx, count) {
  await editor.page.waitForFunction(([i, n]) =>
    window.__native.messages('EPCFUI').filter((m) => m.paramIdx === i).length >= n,
  [paramIdx, count]);
}

test('Home and End put the fader at its ends and end the gesture', async () => {
  const { page } = editor;
  await page.focus('#kOutputGain');
  for (const [key, value, shown] of [['Home', 0, '-60'], ['End', 1, '60']]) {
    const ends = await gestureEnds(0);
    await page.keyboard.press(key);
    assert.deepEqual((await sent(page, 'SPVFUI')).pop(), { msg: 'SPVFUI', paramIdx: 0, value },
      key);
    assert.equal(await gestureEnds(0), ends + 1, key);
    assert.equal(await page.getAttribute('#kOutputGain', 'aria-valuenow'), shown, key);
  }
});

test('a touch drag on the fader moves it and keeps the page from scrolling', async () => {
  const { page } = editor;
  await runNative(page, ['SPVFD(0, 0.500000)']);
  const result = await page.evaluate(() => {
    const fader = document.getElementById('kOutputGain');
    const rect = fader.getBoundingClientRect();
    const x = rect.left + rect.width / 2;
    const touchAt = (type, y) => {
      const touch = new Touch({ identifier: 1, target: fader, clientX: x, clientY: y });
      return fader.dispatchEvent(new TouchEvent(type, { bubbles: true, cancelable: true,
        touches: type === 'touchend' ? [] : [touch], changedTouches: [touch] }));
    };
    const before = GetControlById('kOutputGain').getValue();
    const y = rect.top + rect.height / 2;
    touchAt('touchstart', y);
    const scrolled = touchAt('touchmove', y - 40);
    touchAt('touchend', y - 40);
    return { prevented: !scrolled, moved: GetControlById('kOutputGain').getValue() - before };
  });
  assert.equal(result.prevented, true);
  assert.ok(result.moved > 0, JSON.stringify(result));
});

test('the Learn Threshold ends its gesture on Enter and on blur', async () => {
  const { page } = editor;
  let ends = await gestureEnds(10);
  // Each typed value differs from the one shown, so each is a real edit.
  await page.fill('#kLearnThreshold', '-40');
  await page.press('#kLearnThreshold', 'Enter');
  await waitForGestureEnds(10, ++ends);
  ends = await gestureEnds(10);
  await page.fill('#kLearnThreshold', '-30');
  await page.focus('#kGroupID');
  await waitForGestureEnds(10, ++ends);
  assert.equal((await sent(page, 'SPVFUI')).filter((m) => m.paramIdx === 10).pop().value, 2 / 3);
});

test('the sender filter passes only announced parameters with values in 0..1', async () => {
  const { page } = editor;
  const passed = await page.evaluate(() => {
    const before = window.__native.messages('SPVFUI').length;
    [[0, 1.5], [0, -0.01], [0, NaN], [0, Infinity], [0, '0.5'], [0.5, 0.5], [99, 0.5], [-1, 0.5],
      [0, 0], [0, 1]].forEach(([id, value]) => window.SPVFUI(id, value));
    return window.__native.messages('SPVFUI').slice(before).map((m) => [m.paramIdx, m.value]);
  });
  assert.deepEqual(passed, [[0, 0], [0, 1]]);
});

test('the group help line and Reset Group Learn follow the shown group', async () => {
  const { page } = editor;
  const member = (fields) => instance({ logID: 2, ...fields });
  const local = (fields) => instance({ logID: 1, ...fields });
  for (const [records, help, resetDisabled] of [
    [[local({ resetting: true }), member({ learnState: 'resetting' })],
      'Resetting Learn for 2 instances. Learn restarts at unity.', true],
    [[local({ resetting: true }), member({ groupID: 2 })],
      'Resetting Learn for 1 instance. Learn restarts at unity.', true],
    [[local({ ready: true }), member({ resetting: true })],
      'Waiting for instance reset. Other learned analyses are retained.', true],
    [[local({ groupID: 3 }), member({ groupID: 2 })],
      'Every instance belongs to its selected group. Waiting for group status.', true],
    [[local({ ready: true, applied: true }), member({ ready: true, applied: true })],
      'Group 1 auto-applied. Style changes recalculate automatically.', false],
    [[local({ ready: true, applied: true }), member({ ready: true })],
      'All 2 instances are ready; applying automatically.', false],
    [[local({ ready: true }), member({ learnState: 'capturing' })],
      '1 / 2 learned. Gain auto-applies when every instance in this group is ready.', false]
  ]) {
    await sendSnapshot(page, snapshot(records));
    assert.equal(await page.textContent('#tolva-group-help'), help);
    assert.equal(await page.isDisabled('#tolva-reset-group'), resetDisabled, help);
  }
});
