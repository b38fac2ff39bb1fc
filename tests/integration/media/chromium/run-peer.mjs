// Opens peer.html in Debian's headless Chromium and keeps it open until this process is ended.
//   MEROVOX_NODE_MODULES=<folder holding playwright-core> node run-peer.mjs <signalling port>
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';

const { chromium } = createRequire(path.join(process.env.MEROVOX_NODE_MODULES, 'x.js'))('playwright-core');
const port = process.argv[2];
const page = path.join(path.dirname(fileURLToPath(import.meta.url)), 'peer.html');
const profile = mkdtempSync(path.join(os.tmpdir(), 'merovox-chromium-'));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--allow-loopback-in-peer-connection',
    '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required',
  ],
});
const tab = browser.pages()[0] ?? await browser.newPage();
tab.on('console', (message) => console.log(`page: ${message.text()}`));
await tab.goto(`file://${page}?port=${port}`);
console.log('peer page open');
const close = async () => {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
  process.exit(0);
};
process.on('SIGTERM', close);
process.stdin.on('end', close);
process.stdin.resume();
