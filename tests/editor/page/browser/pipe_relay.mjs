// Relay between stavemark-editor-pipe and headless Chromium: the pipe's "load" lines become a
// navigation to the routed document, its "eval" lines are evaluated in the page in order, page
// messages go back as "page" lines, and "idle" lines drive the instances' idle timers. The
// flavour of web view (relay_windows.mjs) supplies the page's message channel and decides on
// the page's navigations.
import { spawn } from 'node:child_process';
import readline from 'node:readline';
import { PAGE_URL } from './harness.mjs';
import { windowsFlavour } from './relay_windows.mjs';

export class PipeRelay {
  constructor(browser, args, env = {}, flavour = windowsFlavour) {
    this.browser = browser;
    this.flavour = flavour;
    this.pageMessages = [];
    this.args = args;
    this.env = env;
    this.hostLines = [];
    this.done = 0;
    this.sentLines = 0;
    this.document = '';
    this.loads = 0;
    this.chain = Promise.resolve();
    this.errors = [];
  }

  async start(viewport = { width: 800, height: 600 }) {
    this.context = await this.browser.newContext({ viewport });
    this.page = await this.context.newPage();
    this.page.on('pageerror', (error) => this.errors.push(String(error)));
    await this.page.route('**/*', async (route) => {
      const request = route.request();
      if (request.isNavigationRequest() && request.frame() === this.page.mainFrame() &&
          !(await this.flavour.allowsNavigation(this, request.url()))) {
        return route.abort('aborted');
      }
      if (request.url() === PAGE_URL) {
        return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8',
          body: this.document });
      }
      return route.abort();
    });
    this.cdp = await this.context.newCDPSession(this.page);
    await this.cdp.send('Page.enable');
    await this.cdp.send('Runtime.enable');
    await this.cdp.send('Runtime.addBinding', { name: '__pipeSend' });
    this.cdp.on('Runtime.bindingCalled', (event) => {
      if (event.name !== '__pipeSend') return;
      const message = JSON.parse(event.payload);
      this.pageMessages.push(message);
      this.write({ page: message });
    });
    await this.flavour.start(this);
    this.child = spawn(this.args[0], this.args.slice(1), {
      env: { ...process.env, ...this.env }, stdio: ['pipe', 'pipe', 'inherit']
    });
    this.exitCode = null;
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => {
      this.exitCode = code;
      resolve(code);
    }));
    this.child.stdin.on('error', () => {});
    readline.createInterface({ input: this.child.stdout }).on('line', (line) => this.onLine(line));
  }

  // Returns the input line's number; once stop() has begun, late browser events are dropped.
  write(message) {
    if (this.stopping) return this.sentLines;
    if (this.exitCode !== null) {
      throw new Error('stavemark-editor-pipe exited with status ' + this.exitCode);
    }
    this.sentLines += 1;
    this.child.stdin.write(JSON.stringify(message) + '\n');
    return this.sentLines;
  }

  // Pipe lines are handled one after another, so scripts run in the order they were sent.
  onLine(line) {
    const message = JSON.parse(line);
    if ('done' in message) {
      this.done = message.done;
      return;
    }
    if ('host' in message) {
      this.hostLines.push(message);
      return;
    }
    if (this.flavour.onLine(this, message)) return;
    this.chain = this.chain.then(() => this.apply(message)).catch((error) => {
      this.errors.push(String(error));
    });
  }

  async apply(message) {
    if ('load' in message) {
      this.document = message.load;
      this.loads += 1;
      await this.page.goto(PAGE_URL);
      this.write({ navigated: true });
    } else if ('eval' in message) {
      await this.page.evaluate(message.eval);
    }
  }

  // Sends idle ticks until the page shows what is wanted.
  async idleUntil(predicate, arg, timeoutMs = 60000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      this.write({ idle: 5 });
      await this.chain;
      if (this.page.url() === PAGE_URL &&
          await this.page.evaluate(predicate, arg).catch(() => false)) {
        return;
      }
      if (Date.now() > deadline) throw new Error('the page did not reach the wanted state');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  // Waits until the native side has loaded count documents and the last one is navigated to.
  async waitForLoads(count, timeoutMs = 60000) {
    const deadline = Date.now() + timeoutMs;
    while (this.loads < count) {
      if (Date.now() > deadline) throw new Error('the native side loaded no new document');
      await this.chain;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await this.chain;
  }

  // Sends idle ticks until the host lines show what is wanted.
  async waitForHost(predicate, timeoutMs = 60000) {
    const deadline = Date.now() + timeoutMs;
    while (!predicate(this.hostLines)) {
      if (Date.now() > deadline) throw new Error('the host did not receive the wanted calls');
      this.write({ idle: 1 });
      await this.chain;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  async stop() {
    this.stopping = true;
    this.child.stdin.end();
    await this.exited;
    await this.context.close();
  }
}
