// The browser phone's tone meter: it must find the tone it listens for and nothing else, or the audio checks
// of the foreign-client tests would prove nothing.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { toneShare } from '../../integration/foreign/page/goertzel.mjs';

const rate = 48000;
const block = 4096;

function signal(make) {
  return Float32Array.from({ length: block }, (_, n) => make(n / rate));
}
const sine = (hz, amplitude = 0.5) => (t) => amplitude * Math.sin(2 * Math.PI * hz * t);

// A fixed pseudo-random sequence, so that a failure repeats.
function noise(seed) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    return state / 2 ** 30 - 1;
  };
}

const hiss = noise(7);

const cases = [
  { name: 'the tone itself', samples: signal(sine(440)), hz: 440, atLeast: 0.95 },
  { name: 'a quiet tone', samples: signal(sine(440, 0.001)), hz: 440, atLeast: 0.95 },
  {
    name: 'the tone under noise',
    samples: signal((t) => sine(440)(t) + 0.05 * hiss()),
    hz: 440,
    atLeast: 0.9,
  },
  {
    name: 'the tone mixed with another',
    samples: signal((t) => sine(440)(t) + sine(660)(t)),
    hz: 440,
    between: [0.4, 0.6],
  },
  { name: 'another tone', samples: signal(sine(660)), hz: 440, atMost: 0.01 },
  { name: 'a tone one octave up', samples: signal(sine(880)), hz: 440, atMost: 0.01 },
  { name: 'a near tone', samples: signal(sine(500)), hz: 440, atMost: 0.05 },
  { name: 'noise', samples: signal(noise(3)), hz: 440, atMost: 0.01 },
  { name: 'silence', samples: new Float32Array(block), hz: 440, atMost: 0 },
];

for (const { name, samples, hz, atLeast, atMost, between } of cases) {
  test(name, () => {
    const share = toneShare(samples, rate, hz);
    if (atLeast !== undefined) assert.ok(share >= atLeast, `share ${share} < ${atLeast}`);
    if (atMost !== undefined) assert.ok(share <= atMost, `share ${share} > ${atMost}`);
    if (between) assert.ok(share >= between[0] && share <= between[1], `share ${share} outside ${between}`);
  });
}
