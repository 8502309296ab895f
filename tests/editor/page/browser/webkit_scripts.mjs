// The macOS web view's user scripts as the module embeds them (editor/macos/scripts/), and how
// Chromium runs them at WebKit's injection times through CDP.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const SCRIPTS = path.join(here, '..', '..', '..', '..', 'editor', 'macos', 'scripts');

export function webkitScript(name) {
  return readFileSync(path.join(SCRIPTS, name + '.js'), 'utf8');
}

// A document-start script as CDP takes it; a document-end one runs at DOMContentLoaded, both in
// the global scope (so a top-level function declaration stays global).
export function injectedSource(source, time) {
  if (time === 'start') return source;
  return `document.addEventListener('DOMContentLoaded', function () { (0, eval)(${
    JSON.stringify(source)}); }, { once: true });`;
}

// The WebKit transport over a relay binding: what webkit.messageHandlers.callback.postMessage
// posts reaches native code as JSON text.
export function messageHandlerShim(binding) {
  return `window.webkit = { messageHandlers: { callback: { postMessage: function (m) {
    ${binding}(JSON.stringify(m)); } } } };`;
}
