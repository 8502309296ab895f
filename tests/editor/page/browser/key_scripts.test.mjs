// The Windows web view's document scripts in Chromium: the page's sender over the web view's
// message channel and the key forwarding, as the build made them, in a small document with the
// kinds of focus the editor has.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, openEditor } from './harness.mjs';

const SCRIPTS = process.env.STAVEMARK_WINDOWS_SCRIPTS;
const script = (name) => readFileSync(path.join(SCRIPTS, name), 'utf8');

// The web view's message channel, recording what is posted.
const CHANNEL = `
window.__posted = [];
window.chrome = window.chrome || {};
window.chrome.webview = {
  postMessage: function (m) { window.__posted.push(JSON.parse(JSON.stringify(m))); }
};`;

const DOCUMENT = `<!DOCTYPE html>
<html><body style="height: 5000px">
<div id="fader" tabindex="0" style="height: 100px">fader</div>
<button id="button">press</button>
<input id="number" type="number">
<input id="upper" type="TEXT">
<input id="untyped">
<input id="search" type="Search">
<input id="email" type="email">
<input id="url" type="url">
<input id="tel" type="tel">
<input id="password" type="password">
<textarea id="area"></textarea>
<div id="editable" contenteditable="true"><b id="child" tabindex="-1">child</b></div>
<input id="check" type="checkbox">
<script>
  window.clicks = 0;
  document.getElementById('button').addEventListener('click', function () { clicks += 1; });
  window.pageKeys = [];
  document.addEventListener('keydown', function (e) {
    pageKeys.push({ key: e.key, prevented: e.defaultPrevented });
  });
</script>
</body></html>`;

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

async function open() {
  return openEditor(browser, {
    html: DOCUMENT, fakeNative: false,
    initScripts: [CHANNEL, script('send_message_bridge.js'), script('key_down_forwarding.js'),
      script('key_up_forwarding.js')]
  });
}

const posted = (page) => page.evaluate(() => window.__posted.splice(0));

function key(keyCode, utf8, isUp, { S = false, C = false, A = false } = {}) {
  return { msg: 'SKPFUI', keyCode, utf8, S, C, A, isUp };
}

test('Space outside text entry goes to the native side once per press, not to the page',
  async () => {
    const editor = await open();
    const { page } = editor;
    await page.focus('#fader');
    await page.keyboard.press('Space');
    assert.deepEqual(await posted(page), [key(32, ' ', false), key(32, ' ', true)]);
    assert.equal(await page.evaluate(() => window.scrollY), 0);

    await page.keyboard.down('Space');
    await page.keyboard.down('Space');
    await page.keyboard.down('Space');
    await page.keyboard.up('Space');
    assert.deepEqual(await posted(page), [key(32, ' ', false), key(32, ' ', true)]);
    assert.equal(await page.evaluate(() => window.scrollY), 0);

    await page.focus('#button');
    await page.keyboard.press('Space');
    assert.deepEqual(await posted(page), [key(32, ' ', false), key(32, ' ', true)]);
    assert.equal(await page.evaluate(() => window.clicks), 0);
    assert.deepEqual(editor.errors, []);
    await editor.close();
  });

test('other keys go to the native side every time and still reach the page', async () => {
  const editor = await open();
  const { page } = editor;
  await page.focus('#fader');
  await page.keyboard.down('a');
  await page.keyboard.down('a');
  await page.keyboard.up('a');
  assert.deepEqual(await posted(page), [key(65, 'a', false), key(65, 'a', false),
    key(65, 'a', true)]);
  assert.deepEqual(await page.evaluate(() => window.pageKeys),
    [{ key: 'a', prevented: false }, { key: 'a', prevented: false }]);

  const letters = async (keys) => {
    await page.keyboard.press(keys);
    return (await posted(page)).filter((message) => message.keyCode === 65);
  };
  assert.deepEqual(await letters('Shift+A'),
    [key(65, 'A', false, { S: true }), key(65, 'A', true, { S: true })]);
  assert.deepEqual(await letters('Control+a'),
    [key(65, 'a', false, { C: true }), key(65, 'a', true, { C: true })]);
  // A is Alt; Meta (Command) sets none of the flags.
  assert.deepEqual(await letters('Alt+a'),
    [key(65, 'a', false, { A: true }), key(65, 'a', true, { A: true })]);
  assert.deepEqual(await letters('Meta+a'), [key(65, 'a', false), key(65, 'a', true)]);
  await editor.close();
});

test('keys typed into text entry stay in the page; a checkbox is not text entry', async () => {
  const editor = await open();
  const { page } = editor;
  const cases = [['#number', false], ['#upper', false], ['#untyped', false], ['#search', false],
    ['#email', false], ['#url', false], ['#tel', false], ['#password', false],
    ['#area', false], ['#child', false], ['#editable', false], ['#check', true]];
  for (const [selector, forwards] of cases) {
    await page.focus(selector);
    await page.keyboard.press('a');
    await page.keyboard.press('Space');
    const messages = await posted(page);
    assert.equal(messages.length, forwards ? 4 : 0, `${selector}: ${JSON.stringify(messages)}`);
  }
  assert.equal(await page.inputValue('#upper'), 'a ');
  await editor.close();
});

test('the sender is the one that stands at the key; a missing or failing one is ignored',
  async () => {
    const editor = await open();
    const { page } = editor;
    await page.focus('#fader');
    await page.evaluate(() => {
      window.__replaced = [];
      window.IPlugSendMsg = function (m) { window.__replaced.push(m.isUp); };
    });
    await page.keyboard.press('a');
    assert.deepEqual(await page.evaluate(() => window.__replaced), [false, true]);
    assert.deepEqual(await posted(page), []);

    await page.evaluate(() => {
      window.IPlugSendMsg = function () { throw new Error('sender failed'); };
    });
    await page.keyboard.press('Space');
    await page.evaluate(() => { delete window.IPlugSendMsg; });
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    assert.deepEqual(editor.errors, []);
    await editor.close();
  });
