// Startup gate: the order of held calls, native answers inside the JSREADY send, and which
// troubles fail the start-up.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, builtPage, fixture, sent, runNative, waitForStarted
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const METADATA = fixture('params.json');
const inert = (page) => page.evaluate(() => document.body.hasAttribute('inert'));
const outputText = (page) => page.locator('#kOutputGain-val').inputValue();

// A document-start script that puts body around the fake native side's receiver; body sees
// message and the original receive.
function aroundNativeReceive(body) {
  return `(function () {
    var receive = window.__nativeReceive;
    window.__nativeReceive = function (message) {${body}
    };
  })();`;
}

async function metadataScript(page, metadata = METADATA) {
  return page.evaluate((m) => window.__native.samfd(-1, m), metadata);
}

test('calls held before JSREADY is sent replay oldest first', async () => {
  const statement = 'StavemarkStartup.completeUI();';
  const html = builtPage().replace(statement,
    'window.__completeUI = function () { ' + statement + ' };');
  const editor = await openEditor(browser, { html, native: { answerReady: false } });
  const { page } = editor;
  await page.waitForFunction(() => typeof window.__completeUI === 'function');
  await runNative(page, [await metadataScript(page), 'SPVFD(0, 0.250000)', 'SPVFD(0, 0.750000)']);
  await page.evaluate(() => window.__completeUI());
  await waitForStarted(page);
  assert.equal(await outputText(page), '30.0');
  await editor.close();
});

test('a native answer made inside the JSREADY send is applied after the send returns',
  async () => {
    const editor = await openEditor(browser, {
      native: { sync: true },
      initScripts: [aroundNativeReceive(`
        receive(message);
        if (message.msg === 'JSREADY') window.__builtInsideSend = controls.length > 0;`)]
    });
    const { page } = editor;
    await waitForStarted(page);
    assert.equal(await page.evaluate(() => window.__builtInsideSend), false);
    await editor.close();
  });

test('a transport that throws on JSREADY leaves it unsent; the next request sends it',
  async () => {
    const editor = await openEditor(browser, {
      native: { answerReady: false },
      initScripts: [aroundNativeReceive(`
        if (message.msg === 'JSREADY' && !window.__refusedOnce) {
          window.__refusedOnce = true;
          throw new Error('transport busy');
        }
        receive(message);`)]
    });
    const { page } = editor;
    await page.waitForFunction(() => window.StavemarkStartup && document.readyState !== 'loading');
    await runNative(page, [await metadataScript(page), 'SPVFD(0, 0.750000)']);
    assert.equal(await inert(page), true);
    assert.deepEqual(await sent(page), []);
    await page.evaluate(() => window.IPlugSendMsg({ msg: 'JSREADY' }));
    await waitForStarted(page);
    assert.equal(await outputText(page), '30.0');
    assert.equal((await sent(page, 'JSREADY')).length, 1);
    await editor.close();
  });

// Each case: what happens, whether it happens before the page runs, and whether it must fail
// the start-up. A trouble is seen when the page's own error listeners have run.
const TROUBLES = [
  ['a rejected promise before start-up', false, true,
    () => { Promise.reject(new Error('early rejection')); }],
  ['a script error once the page runs', true, false,
    () => { setTimeout(() => { throw new Error('late error'); }, 0); }],
  ['a rejected promise once the page runs', true, false,
    () => { Promise.reject(new Error('late rejection')); }],
  ['a listener error while a host call is replayed once the page runs', true, true, () => {
    window.addEventListener('ArbitraryMessage', (event) => {
      if (event.detail.tag === 4242) throw new Error('listener fault');
    });
    window.__native.run([window.__native.samfd(4242, {})]);
  }]
];

for (const [name, afterStart, fails, trouble] of TROUBLES) {
  test(`${name} ${fails ? 'fails' : 'does not fail'} the start-up`, async () => {
    const editor = await openEditor(browser, { native: { answerReady: afterStart } });
    const { page } = editor;
    if (afterStart) await waitForStarted(page);
    else await page.waitForFunction(() => window.__native.messages('JSREADY').length === 1);
    await page.evaluate(() => {
      window.__troubles = 0;
      const seen = () => { window.__troubles += 1; };
      window.addEventListener('error', seen);
      window.addEventListener('unhandledrejection', seen);
    });
    await page.evaluate(trouble);
    await page.waitForFunction(() => window.__troubles > 0);
    const diagnostics = await sent(page, 'WEBVIEW_DIAGNOSTIC');
    assert.equal(diagnostics.length, fails ? 1 : 0);
    assert.equal(await inert(page), fails);
    await editor.close();
  });
}

test('metadata whose params is not an array fails the start-up with the diagnostic',
  async () => {
    const editor = await openEditor(browser, { native: { answerReady: false } });
    const { page } = editor;
    await page.waitForFunction(() => window.__native.messages('JSREADY').length === 1);
    const outcome = await page.evaluate((script) => {
      try {
        window.__native.run([script]);
        return 'applied';
      } catch (error) {
        return error.message;
      }
    }, await metadataScript(page, { ...METADATA, params: { 0: METADATA.params[0] } }));
    assert.equal(outcome, 'Invalid Stavemark parameter metadata');
    assert.deepEqual(await sent(page, 'WEBVIEW_DIAGNOSTIC'),
      [{ msg: 'WEBVIEW_DIAGNOSTIC', event: 'tolva-ui-startup-failed' }]);
    assert.equal(await inert(page), true);
    await editor.close();
  });
