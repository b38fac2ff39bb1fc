// Runs the foreign phone page in headless Chromium and bridges it to the calling test over JSON lines:
// commands on standard input ({"cmd": "register", ...}), events on standard output ({"event": ...}).
//
//   MEROVOX_NODE_MODULES=<folder with playwright-core and sip.js> node run-phone.mjs --tone 660 --listen 440
//
// The page and sip.js's ES modules are served from loopback. Closing standard input or SIGTERM un-registers
// and ends the run.
import { createInterface } from 'node:readline';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { launchChromium, nodeModules } from './chromium.mjs';
import { serveFiles } from './files.mjs';

const { values: options } = parseArgs({
  options: { tone: { type: 'string' }, listen: { type: 'string' } },
});
const here = path.dirname(fileURLToPath(import.meta.url));
const roots = {
  '/page/': path.resolve(here, '..', 'page'),
  '/sip.js/': path.resolve(nodeModules, 'sip.js', 'lib'),
};

const emit = (event) => process.stdout.write(`${JSON.stringify(event)}\n`);

const browser = await launchChromium();
const tab = await browser.newPage();
tab.on('console', (message) => process.stderr.write(`page: ${message.text()}\n`));
tab.on('pageerror', (error) => emit({ event: 'error', message: error.message }));
await tab.exposeFunction('merovoxReport', emit);
const origin = await serveFiles(roots);
await tab.goto(`${origin}/page/index.html?tone=${options.tone}&listen=${options.listen}`);

const run = (command) => tab.evaluate((c) => window.phone.run(c), command);

createInterface({ input: process.stdin }).on('line', async (line) => {
  let command;
  try {
    command = JSON.parse(line);
    await run(command);
    emit({ event: 'done', cmd: command.cmd });
  } catch (error) {
    emit({ event: 'error', cmd: command?.cmd, message: error.message });
  }
});

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  const unregistered = run({ cmd: 'unregister' }).catch(() => {});
  await Promise.race([unregistered, new Promise((resolve) => setTimeout(resolve, 2000))]);
  await browser.close();
  process.exit(0);
}
process.stdin.on('end', stop);
process.on('SIGTERM', stop);
