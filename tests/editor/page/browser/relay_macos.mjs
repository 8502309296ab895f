// The relay for the editor pipe's macOS flavour: the module's user scripts become document-start
// scripts of the tab (document-end ones run at DOMContentLoaded), webkit.messageHandlers.callback
// posts over the relay's binding, a document is loaded by a real navigation, and the tab's
// navigation events go back as "navigation" lines. Overlay and pasteboard lines are kept.
import { PAGE_URL } from './harness.mjs';
import { PipeRelay } from './pipe_relay.mjs';
import { injectedSource, messageHandlerShim } from './webkit_scripts.mjs';

export class MacRelay extends PipeRelay {
  // options: clock, playwright's clock installed before the first document; document, served
  // in place of the documents the native side loads.
  constructor(browser, args, env = {}, { clock = false, document = null } = {}) {
    super(browser, [args[0], '--flavour', 'macos', ...args.slice(1)], env);
    this.clock = clock;
    this.documentOverride = document;
    this.scriptIds = [];
    this.overlayLines = [];
    this.pasteboard = [];
    this.navigations = [];
    this.pageMessages = [];
    this.evals = [];
    this.idleTicks = 0;
  }

  write(message) {
    if ('page' in message) this.pageMessages.push(message.page);
    if ('idle' in message) this.idleTicks += message.idle;
    return super.write(message);
  }

  // Resolves once every page message posted so far has been written to the pipe: the relay's
  // binding reports on this session, in order.
  async fence() {
    await this.cdp.send('Runtime.evaluate', { expression: '0' });
  }

  async installTransport() {
    if (this.clock) await this.page.clock.install();
    const { frameTree } = await this.cdp.send('Page.getFrameTree');
    const mainFrame = frameTree.frame.id;
    const report = (event) => {
      this.navigations.push(event.navigation);
      if (this.exitCode === null) this.write(event);
    };
    this.cdp.on('Page.frameStartedLoading', (event) => {
      if (event.frameId === mainFrame) report({ navigation: 'started' });
    });
    this.cdp.on('Page.frameNavigated', (event) => {
      if (!event.frame.parentId) report({ navigation: 'committed' });
    });
    this.cdp.on('Page.loadEventFired', () => report({ navigation: 'finished' }));
    this.cdp.on('Inspector.targetCrashed', () => report({ navigation: 'terminated' }));
  }

  onLine(line) {
    const message = JSON.parse(line);
    if ('overlay' in message) this.overlayLines.push(message.overlay);
    else if ('pasteboard' in message) this.pasteboard.push(message.pasteboard);
    else super.onLine(line);
  }

  async apply(message) {
    if ('webview' in message) {
      if (message.webview === 'build') {
        for (const identifier of this.scriptIds.splice(0)) {
          await this.cdp.send('Page.removeScriptToEvaluateOnNewDocument', { identifier });
        }
        await this.addScript(messageHandlerShim('__pipeSend'));
      }
    } else if ('script' in message) {
      await this.addScript(injectedSource(message.script, message.time));
    } else if ('load' in message) {
      this.document = this.documentOverride ?? message.load;
      this.loads += 1;
      try {
        await this.page.goto(PAGE_URL);
      } catch (error) {
        this.write({ navigation: 'failed', provisional: true, domain: String(error.message)
          .split('\n')[0], code: -1 });
      }
    } else {
      if ('eval' in message) this.evals.push(message.eval);
      await super.apply(message);
    }
  }

  async addScript(source) {
    const { identifier } = await this.cdp.send('Page.addScriptToEvaluateOnNewDocument',
      { source });
    this.scriptIds.push(identifier);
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
