// Page bridge: host updates held until the metadata (their order and their bound), the widget
// registry, and the host menu's position on a scrolled page at a device pixel ratio of 2.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, fixture, sent, runNative, waitForStarted, instance, snapshot
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// An editor whose JSREADY went out and was not answered: every native call is replayed to the
// bridge at once, and the bridge holds it until the metadata arrives.
async function waitingEditor() {
  const editor = await openEditor(browser, { native: { answerReady: false } });
  await editor.page.waitForFunction(() => window.__native.messages('JSREADY').length === 1);
  return editor;
}

const snapshotScript = (page, name) => page.evaluate((doc) => window.__native.samfd(-1, doc),
  snapshot([instance({ logID: 1, trackName: name })]));

test('values and snapshots that arrive before the metadata replay in order after it',
  async () => {
    const editor = await waitingEditor();
    const { page } = editor;
    await runNative(page, ['SPVFD(0, 0.250000)', await snapshotScript(page, 'First'),
      'SPVFD(0, 0.750000)', await snapshotScript(page, 'Second')]);
    await runNative(page, [await page.evaluate((m) => window.__native.samfd(-1, m),
      fixture('params.json'))]);
    await waitForStarted(page);
    assert.equal(await page.locator('#kOutputGain-val').inputValue(), '30.0');
    assert.equal(await page.textContent('#tolva-track-name'), 'Second');
    await editor.close();
  });

// A native side that never finishes starting: the 257th held update of a kind fails the
// start-up as the startup gate's own overflow does.
for (const [kind, script] of [
  ['values', async () => 'SPVFD(0, 0.500000)'],
  ['snapshots', (page) => snapshotScript(page, 'Held')]
]) {
  test(`held ${kind} are bounded: an overflow fails the start-up once`, async () => {
    const editor = await waitingEditor();
    const { page } = editor;
    const outcome = await page.evaluate((one) => {
      const results = [];
      for (let i = 0; i < 300; i++) {
        try {
          window.__native.run([one]);
        } catch (error) {
          results.push(i + ': ' + error.message);
        }
      }
      return results;
    }, await script(page));
    assert.deepEqual(outcome, ['256: Stavemark held update queue overflow']);
    assert.deepEqual(await sent(page, 'WEBVIEW_DIAGNOSTIC'),
      [{ msg: 'WEBVIEW_DIAGNOSTIC', event: 'tolva-ui-startup-failed' }]);
    assert.equal(await page.evaluate(() => document.body.hasAttribute('inert')), true);
    await editor.close();
  });
}

test('the registry: setup builds once; GetControlById gives one, an array or null',
  async () => {
    const editor = await openEditor(browser);
    const { page } = editor;
    await waitForStarted(page);
    const result = await page.evaluate((descriptor) => {
      let setups = 0;
      window.addEventListener('ControlSetup', () => { setups += 1; });
      const count = controls.length;
      window.__native.run(['SCMFD(0, -1, 0, "' + btoa(JSON.stringify(descriptor)) + '")']);
      const host = document.createElement('div');
      host.innerHTML = '<div id="fx-shared"></div>';
      document.body.appendChild(host);
      AddControl(new iControl({ id: 'fx-shared' }));
      AddControl(new iButton({ id: 'fx-shared' }));
      const shared = GetControlById('fx-shared');
      const fader = GetControlById('kOutputGain');
      return {
        rebuilt: controls.length - count - 2, setups,
        applied: GetParameterInfo(99) !== null,
        shared: Array.isArray(shared) ? shared.map((c) => c.constructor.name) : null,
        fader: !Array.isArray(fader) && fader.constructor.name,
        missing: GetControlById('no-such-control')
      };
    }, { id: 99, min: 0, max: 1, default: 0, step: 1 });
    assert.deepEqual(result, { rebuilt: 0, setups: 0, applied: true,
      shared: ['iControl', 'iButton'], fader: 'iVerticalFader', missing: null });
    await editor.close();
  });

test('the host menu gets the position in the view and the pixel ratio on a scrolled page',
  async () => {
    const editor = await openEditor(browser, { viewport: { width: 700, height: 400 } });
    const { page, cdp } = editor;
    await cdp.send('Emulation.setDeviceMetricsOverride',
      { width: 700, height: 400, deviceScaleFactor: 2, mobile: false });
    await waitForStarted(page);
    await page.locator('#kSourceOffset9').scrollIntoViewIfNeeded();
    const scrollY = await page.evaluate(() => window.scrollY);
    assert.ok(scrollY > 0, 'the page scrolled');
    const box = await page.locator('#kSourceOffset9').boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.click(x, y, { button: 'right' });
    const menus = await sent(page, 'CTXMFUI');
    assert.equal(menus.length, 1);
    assert.equal(menus[0].paramIdx, 21);
    assert.ok(Math.abs(menus[0].x - x) < 1, `x ${menus[0].x} for ${x}`);
    assert.ok(Math.abs(menus[0].y - y) < 1, `y ${menus[0].y} for ${y}, scrolled ${scrollY}`);
    assert.equal(menus[0].dpr, 2);
    await editor.close();
  });
