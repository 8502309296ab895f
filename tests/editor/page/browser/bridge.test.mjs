// Page bridge: buffered host values, dragged widgets, host context menu, resize fall-back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, sent, runNative, waitForStarted, twoFrames
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

async function centre(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test('a widget under the pointer keeps its value; the others of its parameter follow',
  async () => {
    const editor = await openEditor(browser);
    const { page } = editor;
    await waitForStarted(page);
    const cap = await centre(page, '#kOutputGain .cursor');
    await page.mouse.move(cap.x, cap.y);
    await page.mouse.down();
    await page.mouse.move(cap.x, cap.y - 40, { steps: 4 });
    // The dragged fader shows a value at the next frame: wait for two before each reading.
    await twoFrames(page);
    const dragged = await page.locator('#kOutputGain-val').inputValue();
    await runNative(page, ['SPVFD(0, 0.100000)']);
    await twoFrames(page);
    assert.equal(await page.locator('#kOutputGain-val').inputValue(), dragged);
    await page.mouse.up();
    await runNative(page, ['SPVFD(0, 0.100000)']);
    assert.equal(await page.locator('#kOutputGain-val').inputValue(), '-48.0');
    await editor.close();
  });

test('a host value that is not a finite number moves no control', async () => {
  const editor = await openEditor(browser);
  const { page } = editor;
  await waitForStarted(page);
  await runNative(page, ['SPVFD(0, 0.750000)', 'SPVFD(2, 0.500000)']);
  const shown = () => page.evaluate(() => ({
    fader: GetControlById('kOutputGain').getValue(),
    field: document.getElementById('kOutputGain-val').value,
    cap: document.querySelector('#kOutputGain .cursor').style.transform,
    preset: document.getElementById('kGroupPreset').value,
    changes: window.__changes
  }));
  await page.evaluate(() => {
    window.__changes = 0;
    for (const id of ['kOutputGain', 'kGroupPreset']) {
      document.getElementById(id).addEventListener('change', () => { window.__changes += 1; });
    }
  });
  const held = await shown();
  assert.deepEqual({ ...held, cap: held.cap !== '' },
    { fader: 0.75, field: '30.0', cap: true, preset: '4', changes: 0 });
  for (const value of ['null', '""', '[]', '"0.25"', 'NaN', 'Infinity', '-Infinity', 'true',
    'undefined']) {
    await runNative(page, [`SPVFD(0, ${value})`, `SPVFD(2, ${value})`]);
    assert.deepEqual(await shown(), held, value);
  }
  await runNative(page, ['SPVFD(0, 0.250000)']);
  assert.equal(await page.locator('#kOutputGain-val').inputValue(), '-30.0');
  assert.deepEqual(await sent(page, 'SPVFUI'), []);
  await editor.close();
});

test('right-click on a parameter control asks for the host menu; elsewhere nothing',
  async () => {
    const editor = await openEditor(browser);
    const { page } = editor;
    await waitForStarted(page);
    const cases = [
      ['#kOutputGain', 0], ['#kSourceOffset9', 21], ['#kTrackType', 9], ['#kGroupID', 6],
      ['#btn-bypass', 1], ['#kLearnThreshold', 10], ['#kSourceOffset9 .knob-caption', 21],
      ['#tolva-counter', null], ['#gain-title', null]
    ];
    for (const [selector, paramIdx] of cases) {
      const before = (await sent(page, 'CTXMFUI')).length;
      const point = await centre(page, selector);
      await page.mouse.click(point.x, point.y, { button: 'right' });
      const menus = (await sent(page, 'CTXMFUI')).slice(before);
      if (paramIdx === null) {
        assert.deepEqual(menus, [], selector);
      } else {
        assert.equal(menus.length, 1, selector);
        assert.equal(menus[0].paramIdx, paramIdx, selector);
        assert.ok(Math.abs(menus[0].x - point.x) < 1 && Math.abs(menus[0].y - point.y) < 1);
        assert.equal(menus[0].dpr, 1);
        await page.keyboard.press('Escape');
      }
    }
    await editor.close();
  });

test('without ResizeObserver a knob that is shown again renders its angle', async () => {
  const editor = await openEditor(browser, {
    initScripts: ['window.ResizeObserver = undefined;']
  });
  const { page } = editor;
  await waitForStarted(page);
  assert.equal(await page.evaluate(() => /native code/.test(String(window.ResizeObserver))),
    false);
  await runNative(page, ['SPVFD(12, 1.000000)']);
  await page.evaluate(() => {
    document.querySelector('#kSourceOffset0 .rotator').style.transform = '';
  });
  await page.selectOption('#kOffsetType', '0');
  await page.waitForFunction(() =>
    document.querySelector('#kSourceOffset0 .rotator').style.transform === 'rotate(135deg)');
  await editor.close();
});
