// The learning overlay's counts: a member that is learned but being reset counts as not
// learned everywhere the overlay counts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, waitForStarted, instance, snapshot, sendSnapshot
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

test('the "ready" phase counts the group as the summary and the chip do', async () => {
  const editor = await openEditor(browser);
  const { page } = editor;
  await waitForStarted(page);
  await sendSnapshot(page, snapshot([
    instance({ logID: 1, trackName: 'Kick', ready: true }),
    instance({ logID: 2, trackName: 'Snare', ready: true, resetting: true }),
    instance({ logID: 3, trackName: 'Bass', learnState: 'capturing' })]));
  await page.waitForSelector('#learning-overlay.show');
  const texts = await page.evaluate(() => ({
    phase: document.getElementById('tolva-learn-phase').textContent,
    summary: document.getElementById('tolva-learn-summary').textContent,
    chip: document.querySelector('#tolva-learn-groups span').textContent
  }));
  assert.deepEqual(texts, {
    phase: 'This track is learned. Waiting for Group 1 (1/3 learned).',
    summary: '1 / 3 learned',
    chip: 'G1 \u00B7 1/3'
  });
  await editor.close();
});
