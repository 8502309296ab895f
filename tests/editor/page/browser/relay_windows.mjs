// The Windows flavour of the relay to stavemark-editor-pipe: the module's web-view host gives
// the browser its document scripts as "script" lines (the page's sender over
// window.chrome.webview.postMessage and the key forwarding), registered here as document-start
// scripts after a stand-in for that message channel; every navigation of the page asks the
// module first, which answers with a "navigation" line.

// The web view's message channel: a posted message leaves as JSON text through the binding.
const MESSAGE_CHANNEL = `
window.chrome = window.chrome || {};
window.chrome.webview = {
  postMessage: function (message) { __pipeSend(JSON.stringify(message)); }
};`;

export const windowsFlavour = {
  async start(relay) {
    relay.documentScripts = [];
    relay.navigationAnswers = [];
    relay.navigations = [];
    await relay.cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: MESSAGE_CHANNEL });
  },

  // Takes the lines of this flavour; returns whether the line was one.
  onLine(relay, message) {
    if ('script' in message) {
      relay.chain = relay.chain.then(async () => {
        const { identifier } = await relay.cdp.send('Page.addScriptToEvaluateOnNewDocument',
          { source: message.script });
        relay.documentScripts.push(identifier);
      }).catch((error) => relay.errors.push(String(error)));
      return true;
    }
    if (message.webview === 'closed') {
      relay.chain = relay.chain.then(async () => {
        for (const identifier of relay.documentScripts.splice(0)) {
          await relay.cdp.send('Page.removeScriptToEvaluateOnNewDocument', { identifier });
        }
      }).catch((error) => relay.errors.push(String(error)));
      return true;
    }
    if ('navigation' in message) {
      relay.navigations.push(message.navigation);
      relay.navigationAnswers.shift()(message.navigation);
      return true;
    }
    return false;
  },

  // Asks the module whether the page may navigate to url.
  async allowsNavigation(relay, url) {
    if (relay.stopping) return false;
    const answer = new Promise((resolve) => relay.navigationAnswers.push(resolve));
    relay.write({ navigating: url });
    return !(await answer).cancel;
  }
};
