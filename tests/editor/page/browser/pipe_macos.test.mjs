// End to end, macOS flavour: the AAX deliverable for macOS through stavemark-editor-pipe, its
// editor's WebKit scripts and loading overlay, the real page in Chromium.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, screenshot } from './harness.mjs';
import { MacRelay } from './relay_macos.mjs';

const PIPE = process.env.STAVEMARK_EDITOR_PIPE;
const PLUGIN = process.env.STAVEMARK_AAX_MAC_PLUGIN;
// The pipe's idle ticks are 50 ms apart on its own clock; the overlay waits 5000 ms.
const TICKS_TO_TIMEOUT = 100;

let browser;
let dataHome;
before(async () => {
  browser = await launchBrowser();
  dataHome = mkdtempSync(path.join(tmpdir(), 'stavemark-mac-e2e-'));
});
after(async () => {
  await browser.close();
  rmSync(dataHome, { recursive: true, force: true });
});

async function startRelay(t, options) {
  const relay = new MacRelay(browser, [PIPE, '--plugin', PLUGIN], { XDG_DATA_HOME: dataHome },
    options);
  t.after(() => relay.stop());
  await relay.start();
  return relay;
}

const jsReady = (relay) => relay.pageMessages.filter((message) => message.msg === 'JSREADY');

test('the overlay waits, hides at the page\'s JSREADY, the pings stop at the ack and the UI ' +
  'opens once', async (t) => {
  const relay = await startRelay(t, { clock: true });
  const { page } = relay;
  await relay.waitForLoads(1);
  await relay.idleUntil(() => !document.body.hasAttribute('inert') &&
    window.IPlugJsAck === 1);

  const waiting = relay.overlayLines.findIndex((o) => o.state === 1 && o.shown && o.spinning &&
    o.title === 'Loading UI…');
  assert.ok(waiting >= 0, JSON.stringify(relay.overlayLines));
  const hidden = relay.overlayLines.findIndex((o, i) => i > waiting && !o.shown);
  assert.ok(hidden > waiting, JSON.stringify(relay.overlayLines));
  assert.equal(relay.overlayLines.at(-1).shown, false);
  assert.deepEqual(relay.navigations.slice(0, 2), ['started', 'committed']);

  const id = await page.evaluate(() => window.IPlugDocumentId);
  await relay.fence();
  const beforeAck = jsReady(relay).length;
  assert.ok(beforeAck >= 1);
  assert.ok(jsReady(relay).every((message) => message.documentId === id));
  await page.clock.runFor(20000);
  await relay.fence();
  relay.write({ idle: 5 });
  await relay.chain;
  assert.equal(jsReady(relay).length, beforeAck);

  const editorInfo = relay.evals.filter((script) => script.startsWith('SAMFD(-2, '));
  assert.equal(editorInfo.length, 1);
  await screenshot(page, 'pipe-macos-ready');
  assert.deepEqual(relay.errors, []);
});

test('a page that never reports ready shows the failure panel after the timeout', async (t) => {
  const silent = '<!DOCTYPE html><html><head><title>silent</title>' +
    '<script>window.IPlugSendMsg = function () {};</script></head><body>never ready</body></html>';
  const relay = await startRelay(t, { document: silent });
  await relay.waitForLoads(1);
  await relay.page.waitForFunction(() => document.readyState === 'complete');
  const ticksAtLoad = relay.idleTicks;
  assert.equal(ticksAtLoad, 0);
  await relay.idleUntilOverlay((lines) => lines.some((o) => o.state !== 1 && o.shown));

  assert.equal(relay.idleTicks, TICKS_TO_TIMEOUT);
  const panel = relay.overlayLines.at(-1);
  assert.equal(panel.title, 'UI failed to load');
  assert.equal(panel.spinning, false);
  assert.equal(panel.message,
    'JavaScript readiness (JSREADY) was not received within 5.0 seconds.');
  assert.match(panel.report, /Navigation finished: yes/);
  assert.match(panel.report, /WebKit error: none \(0\)/);
  assert.deepEqual(jsReady(relay), []);
});
