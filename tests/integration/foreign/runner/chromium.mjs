// Debian's Chromium, headless, through playwright-core from npm (never a downloaded browser), set up to make
// WebRTC calls over loopback with Web Audio as its only sound.
import { createRequire } from 'node:module';
import path from 'node:path';

const modules = process.env.MEROVOX_NODE_MODULES;
if (!modules) throw new Error('MEROVOX_NODE_MODULES must name the folder that holds playwright-core');
const { chromium } = createRequire(path.join(modules, 'noop.js'))('playwright-core');

export const nodeModules = modules;

export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.MEROVOX_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--allow-loopback-in-peer-connection',
      '--use-fake-ui-for-media-stream',
      '--autoplay-policy=no-user-gesture-required',
    ],
  });
}
