// The macOS flavour of the relay to stavemark-editor-pipe: the module's user scripts become
// document-start scripts of the tab (document-end ones run at DOMContentLoaded) after a stand-in
// for webkit.messageHandlers.callback, every navigation of the page asks the module first and,
// when allowed, is reported started; commit, load and a crashed tab follow as "navigation"
// lines. A document is loaded by a real navigation; overlay and pasteboard lines are kept.
import { PAGE_URL, installPausedClock } from './harness.mjs';
import { PipeRelay } from './pipe_relay.mjs';
import { injectedSource, messageHandlerShim } from './webkit_scripts.mjs';

// Runs one step after the lines before it, as the pipe's lines are handled.
function inOrder(relay, step) {
  relay.chain = relay.chain.then(step).catch((error) => relay.errors.push(String(error)));
}

async function addScript(relay, source) {
  const { identifier } = await relay.cdp.send('Page.addScriptToEvaluateOnNewDocument',
    { source });
  relay.scriptIds.push(identifier);
}

export const macosFlavour = {
  async start(relay) {
    relay.scriptIds = [];
    relay.navigationAnswers = [];
    if (relay.clock) await installPausedClock(relay.page);
    const report = (navigation) => {
      relay.navigations.push(navigation);
      if (relay.exitCode === null) relay.write({ navigation });
    };
    relay.cdp.on('Page.frameNavigated', (event) => {
      if (!event.frame.parentId) report('committed');
    });
    relay.cdp.on('Page.loadEventFired', () => report('finished'));
    relay.cdp.on('Inspector.targetCrashed', () => report('terminated'));
  },

  // Takes the lines of this flavour; returns whether the line was one.
  onLine(relay, message) {
    if ('overlay' in message) {
      relay.overlayLines.push(message.overlay);
    } else if ('pasteboard' in message) {
      relay.pasteboard.push(message.pasteboard);
    } else if (message.webview === 'build') {
      inOrder(relay, async () => {
        for (const identifier of relay.scriptIds.splice(0)) {
          await relay.cdp.send('Page.removeScriptToEvaluateOnNewDocument', { identifier });
        }
        await addScript(relay, messageHandlerShim('__pipeSend'));
      });
    } else if ('script' in message) {
      inOrder(relay, () => addScript(relay, injectedSource(message.script, message.time)));
    } else if ('navigation' in message) {
      relay.navigationAnswers.shift()(message.navigation);
    } else {
      return false;
    }
    return true;
  },

  // Asks the module whether the page may navigate to url; an allowed navigation has started.
  async allowsNavigation(relay, url) {
    if (relay.stopping) return false;
    const answer = new Promise((resolve) => relay.navigationAnswers.push(resolve));
    relay.write({ navigating: url });
    if ((await answer).cancel) return false;
    relay.navigations.push('started');
    relay.write({ navigation: 'started' });
    return true;
  }
};

export class MacRelay extends PipeRelay {
  // options: clock, playwright's clock installed before the first document, paused; document,
  // served in place of the documents the native side loads.
  constructor(browser, args, env = {}, { clock = false, document = null } = {}) {
    super(browser, [args[0], '--flavour', 'macos', ...args.slice(1)], env, macosFlavour);
    this.clock = clock;
    this.documentOverride = document;
    this.overlayLines = [];
    this.pasteboard = [];
    this.navigations = [];
    this.evals = [];
    this.idleTicks = 0;
  }

  write(message) {
    if ('idle' in message) this.idleTicks += message.idle;
    return super.write(message);
  }

  async apply(message) {
    if ('load' in message) {
      this.document = this.documentOverride ?? message.load;
      this.loads += 1;
      try {
        await this.page.goto(PAGE_URL);
      } catch (error) {
        this.write({ navigation: 'failed', provisional: true,
          domain: String(error.message).split('\n')[0], code: -1 });
      }
      return;
    }
    if ('eval' in message) this.evals.push(message.eval);
    await super.apply(message);
  }

  // Resolves once every page message posted so far has been written to the pipe: the relay's
  // binding reports on this session, in order.
  async fence() {
    await this.cdp.send('Runtime.evaluate', { expression: '0' });
  }

  // Waits until the pipe has answered input line k, so that everything it wrote for that line
  // has been read.
  async answered(k, timeoutMs = 60000) {
    const deadline = Date.now() + timeoutMs;
    while (this.done < k) {
      if (Date.now() > deadline) throw new Error(`the pipe did not answer line ${k}`);
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  }

  // Sends idle ticks, one at a time, until the overlay lines show what is wanted.
  async idleUntilOverlay(predicate, timeoutMs = 60000) {
    const deadline = Date.now() + timeoutMs;
    while (!predicate(this.overlayLines)) {
      if (Date.now() > deadline) throw new Error('the overlay did not reach the wanted state');
      await this.answered(this.write({ idle: 1 }));
      await this.chain;
    }
  }
}
