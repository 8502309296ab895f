// Widget library: rendering, display types, drag, wheel, keyboard and typed values, and the
// classes this page does not use, on a fixture of their own.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openEditor, sent, runNative, waitForStarted } from './harness.mjs';

let browser;
let editor;
before(async () => {
  browser = await launchBrowser();
  editor = await openEditor(browser, { initScripts: [`
    window.__frames = 0;
    (function count() { window.__frames++; requestAnimationFrame(count); })();`] });
  await waitForStarted(editor.page);
});
after(async () => { await browser.close(); });

async function box(selector) {
  return editor.page.locator(selector).boundingBox();
}

async function valueMessages(paramIdx) {
  return (await sent(editor.page, 'SPVFUI')).filter((m) => m.paramIdx === paramIdx);
}

async function lastValue(paramIdx) {
  const messages = await valueMessages(paramIdx);
  return messages.length ? messages[messages.length - 1].value : undefined;
}

async function controlValue(id) {
  return editor.page.evaluate((i) => GetControlById(i).getValue(), id);
}

test('the fader cap sits at the bottom, middle and top for -60, 0 and +60 dB', async () => {
  const fader = await box('#kOutputGain');
  for (const [value, edge] of [[0, 'bottom'], [0.5, 'middle'], [1, 'top']]) {
    await runNative(editor.page, [`SPVFD(0, ${value.toFixed(6)})`]);
    const cap = await box('#kOutputGain .cursor');
    const position = { bottom: cap.y + cap.height - (fader.y + fader.height),
      middle: cap.y + cap.height / 2 - (fader.y + fader.height / 2), top: cap.y - fader.y }[edge];
    assert.ok(Math.abs(position) <= 1, `${edge}: ${position}`);
  }
});

test('display types map both ways; a missing type maps linearly', async () => {
  const rows = await editor.page.evaluate(() => [0, 1, 2, 3, 4, 5, 6, undefined, 'x'].map((type) => {
    const control = new iControl({});
    control.setParamData({ id: 99, min: 1, max: 101, default: 1, step: 0.01, displayType: type });
    return [type === undefined ? null : type, control.displayType, control.fromNormalized(0.25),
      control.toNormalized(control.fromNormalized(0.25))];
  }));
  const expectedPlain = {
    0: 26, 1: Math.exp(Math.log(101) * 0.25), 2: 26, 3: 1 + Math.sqrt(0.25) * 100,
    4: 1 + 0.0625 * 100, 5: 1 + Math.pow(0.25, 0.3) * 100, 6: 1 + Math.pow(0.25, 3) * 100,
    null: 26, x: 26
  };
  for (const [type, stored, plain, roundTrip] of rows) {
    assert.ok(Math.abs(plain - expectedPlain[type]) < 1e-9, `type ${type}: ${plain}`);
    assert.ok(Math.abs(roundTrip - 0.25) < 1e-9, `type ${type} round trip`);
    if (type === null || type === 'x') assert.equal(stored, 0);
  }
});

test('double-click resets the fader and knobs only', async () => {
  const { page } = editor;
  await runNative(page, ['SPVFD(0, 0.800000)', 'SPVFD(21, 0.900000)', 'SPVFD(10, 0.000000)']);
  await page.dblclick('#kOutputGain .groove');
  assert.equal(await lastValue(0), 0.5);
  assert.equal(await page.locator('#kOutputGain-val').inputValue(), '0.0');
  await page.dblclick('#kSourceOffset9');
  assert.equal(await lastValue(21), 0.5);
  await page.dblclick('#kLearnThreshold');
  assert.equal(await page.locator('#kLearnThreshold').inputValue(), '-70.0');
  assert.equal(await valueMessages(10).then((m) => m.length), 0);
});

test('Shift fine mode comes from each event; repeated Shift keydowns do not compound',
  async () => {
    const { page } = editor;
    const knob = await box('#kSourceOffset9');
    const x = knob.x + knob.width / 2;
    const y = knob.y + knob.height / 2;
    const drag = async (shift) => {
      await runNative(page, ['SPVFD(21, 0.500000)']);
      if (shift) {
        await page.keyboard.down('Shift');
        for (let i = 0; i < 5; i++) {
          await page.evaluate(() => document.dispatchEvent(
            new KeyboardEvent('keydown', { key: 'Shift', shiftKey: true, repeat: true })));
        }
      }
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x, y - 48, { steps: 6 });
      await page.mouse.up();
      if (shift) await page.keyboard.up('Shift');
      return (await controlValue('kSourceOffset9')) - 0.5;
    };
    const coarse = await drag(false);
    const fine = await drag(true);
    const coarseAgain = await drag(false);
    assert.ok(Math.abs(fine * 4 - coarse) < 0.004, `coarse ${coarse}, fine ${fine}`);
    assert.ok(Math.abs(coarseAgain - coarse) < 0.004);
  });

test('slow drags below the quarter-step threshold add up', async () => {
  const { page } = editor;
  await runNative(page, ['SPVFD(21, 0.500000)']);
  const knob = await box('#kSourceOffset9');
  const x = knob.x + knob.width / 2;
  let y = knob.y + knob.height / 2;
  await page.keyboard.down('Shift');
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 0; i < 40; i++) {
    y -= 1;
    await page.mouse.move(x, y);
  }
  await page.mouse.up();
  await page.keyboard.up('Shift');
  // 40 px of a 96 px knob, halved, geared 2 x 4: about 0.026 of the range, 0.6 dB.
  assert.ok(await controlValue('kSourceOffset9') > 0.52);
});

test('dragging sends at most one value per display frame', async () => {
  const { page } = editor;
  const before = (await valueMessages(0)).length;
  const framesBefore = await page.evaluate(() => window.__frames);
  const fader = await box('#kOutputGain .cursor');
  const x = fader.x + fader.width / 2;
  const y = fader.y + fader.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.evaluate(([px, py]) => {
    for (let i = 1; i <= 60; i++) {
      document.dispatchEvent(new MouseEvent('mousemove', { clientX: px, clientY: py - i,
        buttons: 1, bubbles: true }));
    }
  }, [x, y]);
  await page.mouse.up();
  await page.waitForFunction((n) => window.__frames > n + 2, framesBefore);
  const sentDuringDrag = (await valueMessages(0)).length - before;
  const frames = (await page.evaluate(() => window.__frames)) - framesBefore;
  assert.ok(sentDuringDrag >= 1 && sentDuringDrag <= frames, `${sentDuringDrag} in ${frames}`);
});

test('typed values are clamped to the parameter range', async () => {
  const { page } = editor;
  for (const [id, typed, paramIdx, value, shown] of [
    ['#kOutputGain-val', '100', 0, 1, '60.0'],
    ['#kOutputGain-val', '-75', 0, 0, '-60.0'],
    ['#kLearnThreshold', '-5', 10, 1, '-10.0'],
    ['#kLearnThreshold', '-80', 10, 0, '-70.0']
  ]) {
    await page.fill(id, typed);
    await page.press(id, 'Enter');
    assert.equal(await lastValue(paramIdx), value, `${id} ${typed}`);
    assert.equal(await page.locator(id).inputValue(), shown);
  }
  await page.fill('#kOutputGain-val', '');
  await page.press('#kOutputGain-val', 'Enter');
  assert.equal(await page.locator('#kOutputGain-val').inputValue(), '-60.0');
  // The threshold ends its gesture at the next frame: let it, so later tests see only their own.
  const framesNow = await page.evaluate(() => window.__frames);
  await page.waitForFunction((n) => window.__frames > n + 2, framesNow);
});

test('PageUp on a knob raises it by 1.0 dB and ends the gesture', async () => {
  const { page } = editor;
  await runNative(page, ['SPVFD(21, 0.500000)']);
  const before = (await sent(page, 'EPCFUI')).length;
  await page.focus('#kSourceOffset9');
  await page.keyboard.press('PageUp');
  assert.ok(Math.abs(await lastValue(21) - 13 / 24) < 1e-9);
  assert.deepEqual((await sent(page, 'EPCFUI')).slice(before), [{ msg: 'EPCFUI', paramIdx: 21 }]);
  assert.equal(await page.getAttribute('#kSourceOffset9', 'aria-valuetext'), '1.00 dB');
});

test('the wheel moves a fader a tenth and a knob a fortieth of the range per notch',
  async () => {
    const { page } = editor;
    for (const [selector, id, paramIdx, step] of [
      ['#kOutputGain', 'kOutputGain', 0, 0.1], ['#kSourceOffset9', 'kSourceOffset9', 21, 0.025],
      ['#kLearnThreshold', 'kLearnThreshold', 10, 0.0125]
    ]) {
      await runNative(page, [`SPVFD(${paramIdx}, 0.500000)`]);
      const target = await box(selector);
      await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2);
      await page.mouse.wheel(0, -100);
      await page.waitForFunction(([i, v]) => GetControlById(i).getValue() !== v, [id, 0.5]);
      assert.ok(Math.abs(await controlValue(id) - (0.5 + step)) < 1e-9, selector);
    }
  });

test('the classes this page does not use work on a fixture page', async () => {
  const { page } = editor;
  const result = await page.evaluate(async () => {
    const host = document.createElement('div');
    host.innerHTML = `
      <button id="fx-button">B</button>
      <input id="fx-switch" type="checkbox">
      <label><input id="fx-radio" type="radio" name="fx-r" value="0">a</label>
      <label><input type="radio" name="fx-r" value="1">b</label>
      <label><input type="radio" name="fx-r" value="2">c</label>
      <input id="fx-text" type="text">
      <div id="fx-meter"><i data-value="-3"></i><i data-value="-2"></i><i data-value="-1"></i><i data-value="0"></i></div>
      <div id="fx-vu" style="width:200px;height:110px"></div>`;
    document.body.appendChild(host);
    const param = (id, max) => ({ id, min: 0, max, default: 0, step: 1, displayType: 0 });
    const seen = [];
    const button = new iButton({ id: 'fx-button', param: param(1, 1) });
    button.setInformHostOfParamChange(false);
    button.setChangeCallback((x) => seen.push(['button', x]));
    button.element.click();
    const toggle = new iSwitch({ id: 'fx-switch', param: param(1, 1) });
    toggle.setInformHostOfParamChange(false);
    toggle.element.click();
    const radio = new iRadio({ id: 'fx-radio', param: param(2, 2) });
    radio.setInformHostOfParamChange(false);
    document.querySelectorAll('input[name=fx-r]')[2].click();
    const text = new iText({ id: 'fx-text', param: param(3, 100) });
    text.setInformHostOfParamChange(false);
    text.element.value = '25';
    text.element.dispatchEvent(new Event('input'));
    const meter = new iSegmentMeter({ id: 'fx-meter', minVal: '-3', maxVal: '0', decayTime: '0' });
    meter.setValue(-1.5);
    const vu = new iNeedleVUMeter({ id: 'fx-vu' });
    vu.setValue(0);
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const lit = Array.from(document.querySelectorAll('#fx-meter i'))
      .map((segment) => segment.classList.contains('meter-on'));
    const out = { seen, switchOn: toggle.element.checked, radioValue: radio.getValue(),
      textValue: text.getValue(), lit, needle: !!document.querySelector('#fx-vu svg line'),
      ticks: vu.ticks.length };
    host.remove();
    return out;
  });
  assert.deepEqual(result.seen, [['button', 1], ['button', 0]]);
  assert.equal(result.switchOn, true);
  assert.equal(result.radioValue, 1);
  assert.equal(result.textValue, 0.25);
  assert.deepEqual(result.lit, [true, true, false, false]);
  assert.equal(result.needle, true);
  assert.equal(result.ticks, 11);
});
