// End to end through stavemark-editor-pipe: where a drag is released, drags of each kind of
// control, a release lost outside the window, value fields left without a change, and where the
// host's menu opens on a scrolled page, as the host sees them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, twoFrames } from './harness.mjs';
import { PipeRelay } from './pipe_relay.mjs';

const OUTPUT_GAIN = 0;
const LEARN_THRESHOLD = 10;
const SOURCE_OFFSET_9 = 21;
const SOURCE_OFFSET_11 = 23;

let browser;
let dataHome;
let relay;
before(async () => {
  browser = await launchBrowser();
  dataHome = mkdtempSync(path.join(tmpdir(), 'stavemark-page-interaction-'));
  relay = new PipeRelay(browser, [process.env.STAVEMARK_EDITOR_PIPE, '--plugin',
    process.env.STAVEMARK_PLUGIN], { XDG_DATA_HOME: dataHome });
  await relay.start();
  // The instance waits for audio, so the learning overlay opens: hide it to reach the controls.
  await relay.idleUntil(() => {
    const overlay = document.getElementById('learning-overlay');
    return overlay.classList.contains('show') && overlay.contains(document.activeElement);
  });
  await relay.page.click('#tolva-hide-progress');
  await relay.idleUntil(() => !document.querySelector('.modal.show') &&
    !document.getElementById('main-container').hasAttribute('inert'));
});
after(async () => {
  await relay.stop();
  await browser.close();
  rmSync(dataHome, { recursive: true, force: true });
});

async function centre(selector) {
  const box = await relay.page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// The kinds of the host's edit lines for one parameter since line number from.
function edits(from, id) {
  return relay.hostLines.slice(from).filter((line) => line.id === id).map((line) => line.host);
}

// A page-up on a slider (the Source Offset 9 knob unless given) ends in endEdit for it: once
// that line is in, every line the page sent before it is in too, since page messages reach the
// pipe in order. Gesture ends wait for the next frame, so two frames pass first.
async function barrier(slider = '#kSourceOffset9', id = SOURCE_OFFSET_9) {
  await twoFrames(relay.page);
  const from = relay.hostLines.length;
  await relay.page.focus(slider);
  await relay.page.keyboard.press('PageUp');
  await relay.waitForHost((lines) => lines.slice(from).some((line) =>
    line.host === 'endEdit' && line.id === id));
}

// A barrier whose own edits are not those of the parameter a test looks at.
function barrierBesides(id) {
  return id === SOURCE_OFFSET_9 ? barrier('#kOutputGain', OUTPUT_GAIN) : barrier();
}

const controlState = (id) => relay.page.evaluate((i) => {
  const control = GetControlById(i);
  return { value: control.getValue(), captured: control.isCaptured(),
    ring: control.getDomElement().classList.contains('captured-control') };
}, id);

const selectedText = () => relay.page.evaluate(() => String(getSelection()));

test('a fader drag released over a select ends there; a later drag elsewhere moves nothing',
  async () => {
    const { page } = relay;
    const cap = await centre('#kOutputGain .cursor');
    const select = await centre('#kGroupID');
    const from = relay.hostLines.length;
    await page.mouse.move(cap.x, cap.y);
    await page.mouse.down();
    await page.mouse.move(cap.x, cap.y - 40, { steps: 4 });
    await page.mouse.move(select.x, select.y, { steps: 4 });
    await page.mouse.up();
    await relay.waitForHost(() => edits(from, OUTPUT_GAIN).includes('endEdit'));
    assert.equal(await page.evaluate(() => GetControlById('kOutputGain').isCaptured()), false);
    const released = await page.evaluate(() => GetControlById('kOutputGain').getValue());

    const afterRelease = relay.hostLines.length;
    const text = await centre('#learn-title');
    await page.mouse.move(text.x, text.y);
    await page.mouse.down();
    await page.mouse.move(text.x, text.y + 60, { steps: 6 });
    await page.mouse.up();
    await barrier();
    assert.deepEqual(edits(afterRelease, OUTPUT_GAIN), []);
    assert.equal(await page.evaluate(() => GetControlById('kOutputGain').getValue()), released);

    // Host values reach the released fader again.
    await page.evaluate(() => SPVFD(0, 0.25));
    assert.equal(await page.locator('#kOutputGain-val').inputValue(), '-30.0');
  });

// Each control, where its drag starts, the field that shows its value and how far the pointer
// moves (CSS pixels, up is negative; a hand drifts sideways off the fader).
const DRAGS = [
  ['the Source Offset 9 knob', 'kSourceOffset9', '#kSourceOffset9', '#kSourceOffset9-val',
    SOURCE_OFFSET_9, 0, 120],
  ['the Output fader', 'kOutputGain', '#kOutputGain .cursor', '#kOutputGain-val', OUTPUT_GAIN,
    30, -120],
  ['the Learn Threshold field', 'kLearnThreshold', '#kLearnThreshold', '#kLearnThreshold',
    LEARN_THRESHOLD, 0, -96]
];

for (const [name, id, selector, field, paramId, dx, dy] of DRAGS) {
  test(`a drag of ${name} edits and shows it, selects no text and ends its gesture`, async () => {
    const { page } = relay;
    const start = await centre(selector);
    const before = await controlState(id);
    const shownBefore = await page.locator(field).inputValue();
    await page.evaluate(() => getSelection().removeAllRanges());
    const from = relay.hostLines.length;
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + dx, start.y + dy, { steps: 12 });
    await twoFrames(page);
    const selectedWhileDragging = await selectedText();
    const shownWhileDragging = await page.locator(field).inputValue();
    await page.mouse.up();
    await barrierBesides(paramId);
    assert.equal(selectedWhileDragging, '');
    assert.notEqual(shownWhileDragging, shownBefore);
    assert.match(edits(from, paramId).join(' '), /^(performEdit )+endEdit$/);
    const after = await controlState(id);
    assert.ok(Math.sign(after.value - before.value) === -Math.sign(dy),
      `${before.value} to ${after.value}`);
    assert.equal(after.captured, false);
    assert.equal(await selectedText(), '');
  });
}

// The button is released outside the window, where the page never hears of it; the pointer
// then comes back over the page with no button held.
for (const [name, id, selector, , paramId] of DRAGS.slice(0, 2)) {
  test(`${name} lets go when its release is lost outside the window`, async () => {
    const { page, cdp } = relay;
    const start = await centre(selector);
    const from = relay.hostLines.length;
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x, start.y - 20, { steps: 2 });
    await page.mouse.move(start.x, -40, { steps: 4 });
    await cdp.send('Input.dispatchMouseEvent',
      { type: 'mouseMoved', x: 4, y: 300, button: 'none', buttons: 0 });
    await barrierBesides(paramId);
    assert.deepEqual(edits(from, paramId).slice(-1), ['endEdit']);
    // Released, so the next press-and-drag, anywhere, leaves it alone.
    const released = await controlState(id);
    assert.deepEqual([released.captured, released.ring], [false, false]);
    // Playwright still counts its button as held; the page has nothing left to release.
    await page.mouse.up();
  });
}

test('leaving the Learn Threshold untouched writes nothing; Enter ends one gesture', async () => {
  const { page } = relay;
  const shown = await page.locator('#kLearnThreshold').inputValue();
  const from = relay.hostLines.length;
  for (const leave of ['Tab', 'Enter']) {
    await page.focus('#kLearnThreshold');
    await page.keyboard.press(leave);
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
  }
  await page.focus('#kOutputGain-val');
  await page.keyboard.press('Tab');
  await barrier();
  assert.deepEqual(edits(from, LEARN_THRESHOLD), []);
  assert.deepEqual(edits(from, OUTPUT_GAIN), []);
  assert.equal(await page.locator('#kLearnThreshold').inputValue(), shown);

  // A click that moves nothing focuses the field with its text selected, for typing.
  const typed = relay.hostLines.length;
  await page.click('#kLearnThreshold');
  await page.keyboard.type('-40');
  await page.keyboard.press('Enter');
  await barrier();
  assert.deepEqual(edits(typed, LEARN_THRESHOLD), ['performEdit', 'endEdit']);
  const value = relay.hostLines.slice(typed).find((line) => line.id === LEARN_THRESHOLD).value;
  assert.ok(Math.abs(value - 0.5) < 1e-9, String(value));
  assert.equal(await page.locator('#kLearnThreshold').inputValue(), '-40.0');
  assert.deepEqual(relay.errors, []);
});

// The host places its menu in the view, at the pointer's position in CSS pixels times the pixel
// ratio (whole pixels); a narrow window scrolls, so the page's scroll must not be added. A
// 150 % display gives a ratio with a fraction.
test('the host menu opens at the pointer on a scrolled narrow page, at pixel ratios 1 to 2',
  async () => {
    const { page, cdp } = relay;
    await page.selectOption('#kOffsetType', '11');
    for (const dpr of [1, 1.5, 2]) {
      await cdp.send('Emulation.setDeviceMetricsOverride',
        { width: 700, height: 400, deviceScaleFactor: dpr, mobile: false });
      await page.waitForFunction((ratio) => innerWidth === 700 && innerHeight === 400 &&
        devicePixelRatio === ratio, dpr);
      // The Cymbals knob's top 40 px below the top of the view.
      const scrollY = await page.evaluate(() => {
        const knob = document.getElementById('kSourceOffset11').getBoundingClientRect();
        scrollTo({ top: scrollY + knob.top - 40, behavior: 'instant' });
        return scrollY;
      });
      assert.ok(scrollY > 300, `scrolled ${scrollY}`);
      // Whole CSS pixels: the browser reports a mouse position in whole pixels.
      const box = await page.locator('#kSourceOffset11').boundingBox();
      const x = Math.round(box.x + box.width / 2);
      const y = 48;
      assert.ok(box.y < y - 4 && y + 4 < box.y + box.height, JSON.stringify(box));
      const from = relay.hostLines.length;
      await page.mouse.click(x, y, { button: 'right' });
      await relay.waitForHost((lines) => lines.slice(from).some((line) => line.host === 'menu'));
      assert.deepEqual(relay.hostLines.slice(from).filter((line) => line.host === 'menu'),
        [{ host: 'menu', id: SOURCE_OFFSET_11, x: Math.trunc(x * dpr), y: Math.trunc(y * dpr) }]);
    }
    await cdp.send('Emulation.clearDeviceMetricsOverride');
    await page.evaluate(() => scrollTo({ top: 0, behavior: 'instant' }));
    assert.deepEqual(relay.errors, []);
  });
