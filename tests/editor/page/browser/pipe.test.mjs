// End to end: the real native side through stavemark-editor-pipe, the page in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, screenshot, waitForDialog } from './harness.mjs';
import { PipeRelay } from './pipe_relay.mjs';

const PIPE = process.env.STAVEMARK_EDITOR_PIPE;
const PLUGIN = process.env.STAVEMARK_PLUGIN;

let browser;
let dataHome;
let relay;
before(async () => {
  browser = await launchBrowser();
  dataHome = mkdtempSync(path.join(tmpdir(), 'stavemark-page-e2e-'));
  relay = new PipeRelay(browser, [PIPE, '--plugin', PLUGIN, '--demo'],
    { XDG_DATA_HOME: dataHome });
  await relay.start();
});
after(async () => {
  await relay.stop();
  await browser.close();
  rmSync(dataHome, { recursive: true, force: true });
});

function findFile(folder, name) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      const found = findFile(full, name);
      if (found) return found;
    } else if (entry.name === name) {
      return full;
    }
  }
  return null;
}

async function documentId(page) {
  return page.evaluate(() => window.IPlugDocumentId);
}

test('the learned demo group shows "Learn complete" and "Applied" rows', async () => {
  const { page } = relay;
  await relay.idleUntil(() => document.getElementById('learning-status').textContent ===
    'Learn complete' && document.querySelectorAll('#tolva-instances tr[data-log-id]').length > 1);
  const badges = await page.evaluate(() => Array.from(
    document.querySelectorAll('#tolva-instances .tolva-state'), (badge) => badge.textContent));
  assert.ok(badges.length >= 2);
  assert.ok(badges.every((badge) => badge === 'Applied'), badges.join());
  await screenshot(page, 'pipe-learned-group');
  assert.deepEqual(relay.errors, []);
});

test('a mouse drag of the Output fader gives performEdit lines, then endEdit', async () => {
  const { page } = relay;
  const cap = await page.locator('#kOutputGain .cursor').boundingBox();
  const x = cap.x + cap.width / 2;
  const y = cap.y + cap.height / 2;
  const before = await page.evaluate(() => GetControlById('kOutputGain').getValue());
  const from = relay.hostLines.length;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y - 60, { steps: 8 });
  await page.mouse.up();
  await relay.waitForHost((lines) => lines.slice(from).some((line) => line.host === 'endEdit'));
  const lines = relay.hostLines.slice(from).filter((line) => line.id === 0);
  const kinds = lines.map((line) => line.host);
  assert.ok(kinds.includes('performEdit'), kinds.join());
  assert.equal(kinds[kinds.length - 1], 'endEdit', kinds.join());
  assert.ok(kinds.lastIndexOf('performEdit') < kinds.lastIndexOf('endEdit'));
  const last = lines.filter((line) => line.host === 'performEdit').pop();
  assert.ok(last.value > before, `${JSON.stringify(last)} from ${before}`);
});

test('a confirmed group reset shows the members resetting, then learning', async () => {
  const { page } = relay;
  await page.click('#tolva-reset-group');
  await waitForDialog(page, 'resetConfirmModal');
  // The help line as the click leaves it, read in the click's own task: the reset shows as
  // pending for 1.5 s only, which a busy machine may spend before a later read.
  await page.evaluate(() => document.addEventListener('click', () => {
    window.__helpAtConfirm = document.getElementById('tolva-group-help').textContent;
  }, { once: true }));
  await page.click('#confirm-reset-group');
  assert.match(await page.evaluate(() => window.__helpAtConfirm),
    /^Resetting Learn for \d+ instances/);
  await relay.idleUntil(() => Array.from(document.querySelectorAll(
    '#tolva-instances tr[data-log-id] .tolva-state')).every((badge) =>
    badge.classList.contains('is-learning')) &&
    /^0 \/ \d+ learned/.test(document.getElementById('tolva-group-help').textContent));
  await screenshot(page, 'pipe-after-group-reset');
});

test('Dark in the about dialog is saved, and the reopened editor is dark', async () => {
  const { page } = relay;
  const firstId = await documentId(page);
  await page.evaluate(() => {
    bootstrap.Modal.getOrCreateInstance(document.getElementById('learning-overlay')).hide();
  });
  await page.click('.tolva-logo-button');
  await page.waitForSelector('#aboutModal.show');
  await page.selectOption('#dark', '2');
  relay.write({ idle: 1 });
  await relay.chain;
  const deadline = Date.now() + 60000;
  let preferences = null;
  while (!preferences && Date.now() < deadline) {
    const file = findFile(dataHome, 'preferences.json');
    if (file) preferences = JSON.parse(readFileSync(file, 'utf8'));
    else await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.deepEqual(preferences, { dark: 2 });
  const loads = relay.loads;
  relay.write({ close: true });
  relay.write({ open: { dpi: 96 } });
  await relay.waitForLoads(loads + 1);
  await relay.idleUntil(() => document.documentElement.dataset.bsTheme === 'dark' &&
    !document.body.hasAttribute('inert'));
  assert.equal(relay.loads, loads + 1);
  const secondId = await documentId(page);
  assert.ok(secondId && secondId !== firstId);
  assert.equal(await page.locator('#dark').inputValue(), '2');
  await screenshot(page, 'pipe-reopened-dark');
});
