// Startup gate: one JSREADY per document after the page is built, held calls replayed in
// order, metadata applied once, fail-closed start-up.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, builtPage, fixture, sent, runNative, waitForStarted, instance,
  snapshot
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// The page as built, with its last statement deferred until the test calls __completeUI.
function pageWithDeferredCompleteUI() {
  const html = builtPage();
  const statement = 'StavemarkStartup.completeUI();';
  assert.equal(html.split(statement).length, 2);
  return html.replace(statement, 'window.__completeUI = function () { ' + statement + ' };');
}

async function fieldValue(page, id) {
  return page.evaluate((i) => document.getElementById(i).value, id);
}

test('JSREADY leaves only after DOM ready and completeUI, exactly once', async () => {
  const editor = await openEditor(browser, {
    html: pageWithDeferredCompleteUI(), native: { answerReady: false }
  });
  const { page } = editor;
  await page.waitForFunction(() => typeof window.__completeUI === 'function' &&
    document.readyState !== 'loading');
  assert.deepEqual(await sent(page, 'JSREADY'), []);
  await page.evaluate(() => window.__completeUI());
  const ready = await sent(page, 'JSREADY');
  assert.equal(ready.length, 1);
  assert.match(ready[0].documentId, /^[0-9a-z]{8,}$/);
  await editor.close();
});

test('every JSREADY of one document carries the same id; a preset id wins', async () => {
  const plain = await openEditor(browser);
  await waitForStarted(plain.page);
  await plain.page.evaluate(() => {
    window.IPlugSendMsg({ msg: 'JSREADY' });
    window.IPlugSendMsg({ msg: 'JSREADY', documentId: 'from-a-ping' });
  });
  const ids = (await sent(plain.page, 'JSREADY')).map((m) => m.documentId);
  assert.equal(ids.length, 3);
  assert.equal(new Set(ids).size, 1);
  await plain.close();

  const preset = await openEditor(browser, {
    initScripts: ['window.IPlugDocumentId = "bootstrap-id";']
  });
  await waitForStarted(preset.page);
  assert.deepEqual((await sent(preset.page, 'JSREADY')).map((m) => m.documentId),
    ['bootstrap-id']);
  await preset.close();
});

test('before the metadata the page is inert and sends nothing; the replay releases it',
  async () => {
    const editor = await openEditor(browser, { native: { answerReady: false } });
    const { page } = editor;
    await page.waitForFunction(() => window.__native.messages('JSREADY').length === 1);
    await page.evaluate(() => {
      window.SPVFUI(0, 0.25);
      window.SAMFUI(-910, -1, '{"action":"request-snapshot"}');
    });
    assert.equal(await page.evaluate(() => document.body.hasAttribute('inert')), true);
    await runNative(page, [
      'SPVFD(0, 0.750000)',
      await page.evaluate((m) => window.__native.samfd(-1, m), fixture('params.json'))
    ]);
    await waitForStarted(page);
    assert.equal(await fieldValue(page, 'kOutputGain-val'), '30.0');
    const messages = await sent(page);
    assert.deepEqual(messages.map((m) => m.msg), ['JSREADY', 'SAMFUI']);
    await editor.close();
  });

test('a second metadata delivery is skipped and keeps the host values; snapshots replay',
  async () => {
    const editor = await openEditor(browser, {
      native: { snapshot: snapshot([instance({ logID: 4, trackName: 'Bass DI' })]) }
    });
    const { page } = editor;
    await waitForStarted(page);
    await page.waitForFunction(() =>
      document.getElementById('tolva-track-name').textContent === 'Bass DI');
    await runNative(page, ['SPVFD(0, 0.750000)']);
    const fader = () => page.evaluate(() => ({
      value: GetControlById('kOutputGain').getValue(),
      field: document.getElementById('kOutputGain-val').value,
      cap: document.querySelector('#kOutputGain .cursor').style.transform
    }));
    const held = await fader();
    // As the Windows web view delivers it again when its navigation completes: the widgets keep
    // the host's values, not their defaults (the field alone would not show the difference).
    await page.evaluate(() => window.__native.run(window.__native.openSequence().slice(0, 1)));
    assert.deepEqual(await fader(), held);
    assert.equal(held.value, 0.75);
    assert.equal(held.field, '30.0');
    await editor.close();
  });

test('once running, a page message sent while a host call is replayed is held back', async () => {
  const editor = await openEditor(browser);
  const { page } = editor;
  await waitForStarted(page);
  const echoes = async () => (await sent(page, 'SAMFUI')).filter((m) => m.msgTag === 4243);
  await page.evaluate(() => {
    window.addEventListener('ArbitraryMessage', (event) => {
      if (event.detail.tag === 4242) window.SAMFUI(4243, -1, 'echo');
    });
    window.__native.run([window.__native.samfd(4242, {})]);
  });
  assert.deepEqual(await echoes(), []);
  await page.evaluate(() => window.SAMFUI(4243, -1, 'own'));
  assert.equal((await echoes()).length, 1);
  assert.deepEqual(editor.errors, []);
  await editor.close();
});

test('a synchronous answer inside the JSREADY send is applied after it, in order', async () => {
  const values = new Array(24).fill(0.5);
  values[0] = 0.25;
  values[10] = 1;
  const editor = await openEditor(browser, {
    native: { sync: true, values, snapshot: snapshot([instance({ logID: 2, trackName: 'Kick' })]) }
  });
  const { page } = editor;
  await waitForStarted(page);
  assert.equal(await fieldValue(page, 'kOutputGain-val'), '-30.0');
  assert.equal(await fieldValue(page, 'kLearnThreshold'), '-10.0');
  assert.equal(await page.evaluate(() =>
    document.getElementById('tolva-track-name').textContent), 'Kick');
  assert.deepEqual(editor.errors, []);
  await editor.close();
});

test('a listener that throws during the metadata replay fails the start-up once; later host ' +
  'calls are dropped, not held', async () => {
  const editor = await openEditor(browser, {
    initScripts: [`window.addEventListener('ArbitraryMessage', function () {
      throw new Error('listener fault');
    });`]
  });
  const { page } = editor;
  await page.waitForFunction(() => window.__native.messages('WEBVIEW_DIAGNOSTIC').length > 0);
  // More host values than the start-up queue holds: held, they would overflow it.
  const thrown = await page.evaluate(() => {
    let count = 0;
    for (let i = 0; i < 300; i++) {
      try {
        window.__native.run(['SPVFD(0, 1.000000)']);
      } catch (error) {
        count += 1;
      }
    }
    return count;
  });
  assert.equal(thrown, 0);
  await page.evaluate(() => window.IPlugSendMsg({ msg: 'JSREADY' }));
  assert.deepEqual(await sent(page, 'WEBVIEW_DIAGNOSTIC'),
    [{ msg: 'WEBVIEW_DIAGNOSTIC', event: 'tolva-ui-startup-failed' }]);
  assert.equal(await page.evaluate(() => document.body.hasAttribute('inert')), true);
  assert.equal((await sent(page, 'JSREADY')).length, 1);
  assert.deepEqual(await sent(page, 'SAMFUI'), []);
  await editor.close();
});

test('the 257th held call fails the start-up and throws', async () => {
  const editor = await openEditor(browser, {
    html: pageWithDeferredCompleteUI(), native: { answerReady: false }
  });
  const { page } = editor;
  await page.waitForFunction(() => typeof window.__completeUI === 'function');
  const outcome = await page.evaluate(() => {
    for (let i = 0; i < 256; i++) window.SPVFD(0, 0.5);
    try {
      window.SPVFD(0, 0.5);
      return 'accepted';
    } catch (error) {
      return error.message;
    }
  });
  assert.equal(outcome, 'Stavemark startup message queue overflow');
  await page.evaluate(() => window.__completeUI());
  assert.deepEqual((await sent(page)).map((m) => m.msg), ['WEBVIEW_DIAGNOSTIC']);
  assert.equal(await page.evaluate(() => document.body.hasAttribute('inert')), true);
  await editor.close();
});
