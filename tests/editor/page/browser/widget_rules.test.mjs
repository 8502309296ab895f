// Widget library rules: drag arithmetic, the quarter-step hold-back, disabled widgets, touch on
// the threshold input, widgets sharing a parameter, shown values and control ids.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, sent, runNative, waitForStarted, twoFrames
} from './harness.mjs';

let browser;
let editor;
before(async () => {
  browser = await launchBrowser();
  editor = await openEditor(browser);
  await waitForStarted(editor.page);
});
after(async () => { await browser.close(); });

const controlValue = (id) => editor.page.evaluate((i) => GetControlById(i).getValue(), id);
const offsetHeight = (id) => editor.page.evaluate((i) => document.getElementById(i).offsetHeight,
  id);

async function centre(selector) {
  const box = await editor.page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test('drag threshold: a quarter step, none without a step; ids end in 9 characters', async () => {
  const result = await editor.page.evaluate(() => {
    const threshold = (step) => {
      const control = new iControl({});
      control.setParamData({ id: 99, min: 0, max: 10, default: 5, step });
      control.setCaptured(true);
      return control.dragThreshold();
    };
    const random = Math.random;
    const ids = [0, 0.5, 0.25, 1 / 3].map((fraction) => {
      Math.random = () => fraction;
      try {
        return new iControl({}).uniqueId;
      } finally {
        Math.random = random;
      }
    });
    return { stepped: threshold(1), none: threshold(undefined), zero: threshold(0), ids };
  });
  assert.ok(Math.abs(result.stepped - 0.025) < 1e-12, String(result.stepped));
  assert.equal(result.none, 0);
  assert.equal(result.zero, 0);
  for (const id of result.ids) assert.match(id, /^control_\d+_[0-9a-z]{9}$/);
});

test('drag moves below a quarter step are held back, larger ones pass', async () => {
  await runNative(editor.page, ['SPVFD(21, 0.500000)']);
  const result = await editor.page.evaluate(() => {
    const knob = GetControlById('kSourceOffset9');
    knob.setCaptured(true);
    const quarter = knob.dragThreshold();
    const start = knob.getValue();
    knob.setValue(start + quarter * 0.9);
    const held = knob.getValue();
    knob.setValue(start + quarter * 1.1);
    const passed = knob.getValue();
    knob.setCaptured(false);
    return { quarter, held: held - start, passed: passed - start };
  });
  assert.ok(Math.abs(result.quarter - 0.1 / 24 / 4) < 1e-12, String(result.quarter));
  assert.equal(result.held, 0);
  assert.ok(result.passed > result.quarter, JSON.stringify(result));
});

test('a mouse drag on a knob moves by the distance over its full height, halved, geared 2',
  async () => {
    const { page } = editor;
    await runNative(page, ['SPVFD(21, 0.500000)']);
    const point = await centre('#kSourceOffset9');
    await page.mouse.move(point.x, point.y);
    await page.mouse.down();
    await page.mouse.move(point.x, point.y - 24);
    const moved = (await controlValue('kSourceOffset9')) - 0.5;
    await page.mouse.up();
    const expected = 24 / await offsetHeight('kSourceOffset9') * 0.5 / 2;
    assert.ok(Math.abs(moved - expected) < 1e-9, `${moved} for ${expected}`);
  });

// Synthetic touches on the Learn Threshold input, dispatched in one go with the page's time
// standing still, so that a tap stays a tap (under 200 ms) however busy the machine is.
async function touchThreshold(moveBy) {
  await editor.page.evaluate((dy) => {
    const now = Date.now;
    const touchedAt = now();
    Date.now = () => touchedAt;
    const input = document.getElementById('kLearnThreshold');
    const box = input.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    const fire = (type, atY, touching) => {
      const touch = new Touch({ identifier: 1, target: input, clientX: x, clientY: atY });
      input.dispatchEvent(new TouchEvent(type, { bubbles: true, cancelable: true,
        touches: touching ? [touch] : [], changedTouches: [touch] }));
    };
    try {
      fire('touchstart', y, true);
      if (dy) fire('touchmove', y - dy, true);
      fire('touchend', y - dy, false);
    } finally {
      Date.now = now;
    }
  }, moveBy);
}

test('the threshold input: a tap focuses it and selects its text; a touch drag is geared 4',
  async () => {
    const { page } = editor;
    await runNative(page, ['SPVFD(10, 0.500000)']);
    await page.evaluate(() => {
      const input = document.getElementById('kLearnThreshold');
      input.blur();
      window.__thresholdSelected = false;
      input.select = function () {
        window.__thresholdSelected = true;
        HTMLInputElement.prototype.select.call(this);
      };
    });
    await touchThreshold(0);
    await page.waitForFunction(() => window.__thresholdSelected &&
      document.activeElement === document.getElementById('kLearnThreshold'));
    await page.evaluate(() => document.getElementById('kLearnThreshold').blur());

    await page.evaluate(() => { window.__thresholdSelected = false; });
    await touchThreshold(20);
    const moved = (await controlValue('kLearnThreshold')) - 0.5;
    const expected = 20 / await offsetHeight('kLearnThreshold') * 0.5 / 4;
    assert.ok(Math.abs(moved - expected) < 1e-9, `${moved} for ${expected}`);
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'kLearnThreshold');
    assert.equal(await page.evaluate(() => window.__thresholdSelected), false);
  });

test('a disabled knob ignores drag, wheel and keys', async () => {
  const { page } = editor;
  await runNative(page, ['SPVFD(21, 0.500000)']);
  await page.evaluate(() => GetControlById('kSourceOffset9').setDisabled(true));
  const before = (await sent(page, 'SPVFUI')).length;
  const point = await centre('#kSourceOffset9');
  await page.mouse.move(point.x, point.y);
  await page.mouse.down();
  await page.mouse.move(point.x, point.y - 30, { steps: 3 });
  await page.mouse.up();
  await page.mouse.wheel(0, -100);
  await page.focus('#kSourceOffset9');
  await page.keyboard.press('PageUp');
  await page.keyboard.press('End');
  // The wheel arrives with the next frame: wait for two, then nothing may have moved.
  await twoFrames(page);
  assert.equal(await controlValue('kSourceOffset9'), 0.5);
  assert.deepEqual((await sent(page, 'SPVFUI')).slice(before), []);
  await page.evaluate(() => GetControlById('kSourceOffset9').setDisabled(false));
});

test('a disabled select ignores a change and shows its own value again', async () => {
  const { page } = editor;
  await runNative(page, ['SPVFD(2, 0.250000)']);
  await page.evaluate(() => GetControlById('kGroupPreset').setDisabled(true));
  const before = (await sent(page, 'SPVFUI')).length;
  await page.selectOption('#kGroupPreset', '7');
  assert.equal(await controlValue('kGroupPreset'), 0.25);
  assert.equal(await page.locator('#kGroupPreset').inputValue(), '2');
  assert.deepEqual((await sent(page, 'SPVFUI')).slice(before), []);
  await page.evaluate(() => GetControlById('kGroupPreset').setDisabled(false));
  await page.selectOption('#kGroupPreset', '7');
  assert.deepEqual((await sent(page, 'SPVFUI')).slice(before),
    [{ msg: 'SPVFUI', paramIdx: 2, value: 7 / 8 }]);
});

test('the other widgets of a parameter follow a change without echoing it', async () => {
  const result = await editor.page.evaluate(() => {
    const host = document.createElement('div');
    host.innerHTML = '<input id="fx-a" type="checkbox"><input id="fx-b" type="checkbox">';
    document.body.appendChild(host);
    const param = { id: 99, min: 0, max: 1, default: 0, step: 1 };
    const a = new iSwitch({ id: 'fx-a', param });
    const b = new iSwitch({ id: 'fx-b', param });
    AddControl(a);
    AddControl(b);
    let bChanges = 0;
    b.element.addEventListener('change', () => { bChanges += 1; });
    const values = [];
    const send = window.SPVFUI;
    window.SPVFUI = (paramIdx, value) => values.push([paramIdx, value]);
    try {
      a.element.click();
    } finally {
      window.SPVFUI = send;
    }
    const out = { b: b.getValue(), checked: b.element.checked, bChanges, values,
      informs: b.informHost };
    host.remove();
    return out;
  });
  assert.deepEqual(result, { b: 1, checked: true, bChanges: 0, values: [[99, 1]], informs: true });
});

test('shown values are rounded to the step: halves for the threshold, tenths elsewhere',
  async () => {
    const { page } = editor;
    for (const [paramIdx, value, selector, shown] of [
      [10, 0.328333, '#kLearnThreshold', '-50.5'],
      [10, 0.330000, '#kLearnThreshold', '-50.0'],
      [0, 0.504166, '#kOutputGain-val', '0.5'],
      [21, 0.502500, '#kSourceOffset9-val', '0.1']
    ]) {
      await runNative(page, [`SPVFD(${paramIdx}, ${value.toFixed(6)})`]);
      assert.equal(await page.locator(selector).inputValue(), shown, `${paramIdx} ${value}`);
    }
  });
