// The macOS readiness bootstrap in Chromium, on playwright's fake clock: a document id before
// the page's first script, and JSREADY every 500 ms, at most 20 times, until the ack.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, installPausedClock } from './harness.mjs';
import { webkitScript, injectedSource } from './webkit_scripts.mjs';

const URL = 'http://stavemark.test/bootstrap.html';
const PAGE = `<!DOCTYPE html><html><head><title>bootstrap</title>
<script>window.__firstScriptSawId = window.IPlugDocumentId;</script></head>
<body><p>page</p></body></html>`;

// A sender that records each try with the fake time; throwFirst: the first try throws.
function recordingSender(name, { throwFirst = false } = {}) {
  return `window.${name} = [];
function IPlugSendMsg(m) {
  window.${name}.push({ message: m, at: Date.now(), windowId: window.IPlugDocumentId });
  if (${throwFirst} && window.${name}.length === 1) throw new Error('not yet');
}`;
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// A page with the sender and the bootstrap as document-start scripts, its clock paused from the
// start so that only runFor moves it.
async function openBootstrapped(t, senderOptions) {
  const context = await browser.newContext();
  t.after(() => context.close());
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  await page.route('**/*', (route) => route.request().url() === URL
    ? route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: PAGE })
    : route.abort());
  await installPausedClock(page);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Page.enable');
  for (const source of [recordingSender('__tries', senderOptions),
    injectedSource(webkitScript('readiness_bootstrap'), 'start')]) {
    await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source });
  }
  await page.goto(URL);
  return page;
}

const tries = (page, name = '__tries') => page.evaluate((n) => window[n], name);

test('without an ack exactly 20 JSREADY go out over 9.5 s, all with the document id', async (t) => {
  const page = await openBootstrapped(t);
  await page.clock.runFor(9500);
  await page.clock.runFor(20000);
  const sent = await tries(page);
  const id = await page.evaluate(() => window.IPlugDocumentId);
  assert.match(id, /^[0-9a-z]{9,}$/);
  assert.equal(await page.evaluate(() => window.__firstScriptSawId), id);
  assert.equal(sent.length, 20);
  const first = sent[0].at;
  assert.deepEqual(sent.map((s) => s.at - first), Array.from({ length: 20 }, (_, i) => i * 500));
  for (const s of sent) {
    assert.deepEqual(s.message, { msg: 'JSREADY', documentId: id });
    assert.equal(s.windowId, id);
  }
});

test('the ack after the third JSREADY stops the pings', async (t) => {
  const page = await openBootstrapped(t);
  await page.clock.runFor(1000);
  assert.equal((await tries(page)).length, 3);
  await page.evaluate(() => { window.IPlugJsAck = 1; });
  await page.clock.runFor(20000);
  assert.equal((await tries(page)).length, 3);
});

test('a sender that throws once does not stop the pings', async (t) => {
  const page = await openBootstrapped(t, { throwFirst: true });
  await page.clock.runFor(20000);
  assert.equal((await tries(page)).length, 20);
  assert.deepEqual(page.errors, []);
});

test('a sender replaced after two pings gets the rest', async (t) => {
  const page = await openBootstrapped(t);
  await page.clock.runFor(500);
  assert.equal((await tries(page)).length, 2);
  await page.evaluate(() => {
    window.__later = [];
    window.IPlugSendMsg = (m) => window.__later.push({ message: m, at: Date.now() });
  });
  await page.clock.runFor(20000);
  assert.equal((await tries(page)).length, 2);
  assert.equal((await tries(page, '__later')).length, 18);
});

test('a reloaded document gets a new id before its first script', async (t) => {
  const page = await openBootstrapped(t);
  const first = await page.evaluate(() => window.IPlugDocumentId);
  await page.clock.runFor(1);
  await page.reload();
  const second = await page.evaluate(() => window.IPlugDocumentId);
  assert.ok(second && second !== first, `${first} then ${second}`);
  assert.equal(await page.evaluate(() => window.__firstScriptSawId), second);
  assert.equal((await tries(page))[0].message.documentId, second);
});

test('the viewport meta lands in the head at the end of the document', async (t) => {
  const context = await browser.newContext();
  t.after(() => context.close());
  const page = await context.newPage();
  await page.route('**/*', (route) => route.fulfill({ status: 200,
    contentType: 'text/html; charset=utf-8', body: PAGE }));
  const cdp = await context.newCDPSession(page);
  await cdp.send('Page.enable');
  await cdp.send('Page.addScriptToEvaluateOnNewDocument',
    { source: injectedSource(webkitScript('viewport_meta'), 'end') });
  await page.goto(URL);
  const metas = await page.evaluate(() => Array.from(
    document.head.querySelectorAll('meta[name="viewport"]'), (meta) => meta.content));
  assert.deepEqual(metas, ['width=device-width, initial-scale=1.0, maximum-scale=1.0, ' +
    'user-scalable=no, shrink-to-fit=YES']);
});
