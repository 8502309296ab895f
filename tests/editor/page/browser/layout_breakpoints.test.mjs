// The smaller-window layouts: the overlay's card and chip grids and header from 601 to 740 px
// and at 600 px, and the short window's padding and scrolling group column.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openEditor, waitForStarted, instance, snapshot, waitForDialog, screenshot
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const learning = () => snapshot([1, 2, 3, 4, 5, 6].map((logID) => instance({
  logID, trackName: 'Track ' + logID, learnState: 'capturing', groupID: logID < 4 ? 1 : 2,
  playback: 10, captured: 9
})));

// Measured in the page: the number of card and chip columns, whether the overlay's texts sit
// under its logo (starting at the header's left edge, not beside the logo), the main container's padding and whether the group column scrolls.
function measure() {
  const columns = (selector) => new Set(Array.from(document.querySelectorAll(selector),
    (element) => Math.round(element.getBoundingClientRect().left))).size;
  const header = document.querySelector('.tolva-learn-header').getBoundingClientRect();
  const texts = document.querySelector('.tolva-learn-texts').getBoundingClientRect();
  const main = document.getElementById('main-container');
  const workspace = document.querySelector('.tolva-workspace').getBoundingClientRect();
  const group = document.querySelector('.group-column');
  group.scrollTop = 40;
  const groupScrolls = group.scrollTop > 0;
  group.scrollTop = 0;
  return {
    cards: columns('#tolva-learn-instances > li'),
    chips: columns('#tolva-learn-groups > span'),
    textsUnderLogo: Math.abs(texts.left - header.left) < 1,
    padding: Math.round(workspace.left - main.getBoundingClientRect().left),
    groupScrolls
  };
}

for (const [name, viewport, expected] of [
  ['800 x 600', { width: 800, height: 600 },
    { cards: 5, chips: 8, textsUnderLogo: false, padding: 16, groupScrolls: false }],
  ['700 x 600', { width: 700, height: 600 },
    { cards: 4, chips: 8, textsUnderLogo: false, padding: 16, groupScrolls: false }],
  ['600 x 600', { width: 600, height: 600 },
    { cards: 2, chips: 4, textsUnderLogo: true, padding: 16, groupScrolls: false }],
  ['800 x 500', { width: 800, height: 500 },
    { cards: 5, chips: 8, textsUnderLogo: false, padding: 12, groupScrolls: true }]
]) {
  test(`layout at ${name}`, async () => {
    const editor = await openEditor(browser, { viewport, native: { snapshot: learning() } });
    const { page } = editor;
    await waitForStarted(page);
    await waitForDialog(page, 'learning-overlay');
    await screenshot(page, 'overlay-' + viewport.width + 'x' + viewport.height);
    assert.deepEqual(await page.evaluate(measure), expected);
    await editor.close();
  });
}
