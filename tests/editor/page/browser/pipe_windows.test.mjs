// End to end on the Windows web view: the module's own web-view host over the pipe, its
// document scripts in Chromium, the real page, and the host window hearing Space.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser } from './harness.mjs';
import { PipeRelay } from './pipe_relay.mjs';

const PIPE = process.env.STAVEMARK_EDITOR_PIPE;
const PLUGIN = process.env.STAVEMARK_PLUGIN;

const SPACE_DOWN = { host: 'key', message: 0x100, wParam: 32, lParam: 0x00390001 };
const SPACE_UP = { host: 'key', message: 0x101, wParam: 32, lParam: 0xC0390001 };

let browser;
let dataHome;
let relay;
before(async () => {
  browser = await launchBrowser();
  dataHome = mkdtempSync(path.join(tmpdir(), 'stavemark-windows-e2e-'));
  relay = new PipeRelay(browser, [PIPE, '--plugin', PLUGIN], { XDG_DATA_HOME: dataHome });
  await relay.start();
  await relay.idleUntil(() => !document.body.hasAttribute('inert') &&
    typeof GetControlById === 'function' && GetControlById('kOutputGain'));
  // The learning overlay of a fresh instance holds the focus; the tests need the main view.
  await relay.page.evaluate(() => {
    bootstrap.Modal.getOrCreateInstance(document.getElementById('learning-overlay')).hide();
  });
  await relay.page.waitForSelector('#learning-overlay', { state: 'hidden' });
});
after(async () => {
  await relay.stop();
  await browser.close();
  rmSync(dataHome, { recursive: true, force: true });
});

const keyLines = (from) => relay.hostLines.slice(from).filter((line) => line.host === 'key');

async function spaceOnFader() {
  const from = relay.hostLines.length;
  await relay.page.focus('#kOutputGain');
  await relay.page.keyboard.press('Space');
  await relay.waitForHost(() => keyLines(from).length >= 2);
  return keyLines(from);
}

test('Space on the fader reaches the host window as a key press and a release', async () => {
  assert.deepEqual(await spaceOnFader(), [SPACE_DOWN, SPACE_UP]);
  assert.deepEqual(relay.errors, []);
});

test('digits typed into the learn threshold stay in the field', async () => {
  const { page } = relay;
  const fromLine = relay.hostLines.length;
  const fromMessage = relay.pageMessages.length;
  await page.focus('#kLearnThreshold');
  await page.keyboard.press('End');
  await page.keyboard.type('12');
  await page.keyboard.press('Space');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'kLearnThreshold');
  // Space on the fader afterwards marks the end: only its own key lines may appear.
  assert.deepEqual(await spaceOnFader(), [SPACE_DOWN, SPACE_UP]);
  assert.deepEqual(keyLines(fromLine), [SPACE_DOWN, SPACE_UP]);
  const keys = relay.pageMessages.slice(fromMessage).filter((message) => message.msg === 'SKPFUI');
  assert.deepEqual(keys.map((message) => message.keyCode), [32, 32]);
});

test('the page cannot navigate away from the editor', async () => {
  const { page } = relay;
  const id = await page.evaluate(() => window.IPlugDocumentId);
  const from = relay.navigations.length;
  await page.evaluate(() => { window.location.href = 'https://example.com/'; });
  const deadline = Date.now() + 60000;
  while (relay.navigations.length === from && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.deepEqual(relay.navigations.slice(from), [{ url: 'https://example.com/', cancel: true }]);
  assert.equal(page.url(), 'http://stavemark.test/editor.html');
  assert.equal(await page.evaluate(() => window.IPlugDocumentId), id);
});
