// The share of a block's energy that lies at one frequency (0 … 1), by the Goertzel algorithm.
export function toneShare(samples, sampleRate, hz) {
  const coefficient = 2 * Math.cos((2 * Math.PI * hz) / sampleRate);
  let previous = 0;
  let beforePrevious = 0;
  let energy = 0;
  for (const sample of samples) {
    const current = sample + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
    energy += sample * sample;
  }
  if (energy === 0) return 0;
  const power =
    previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
  // A sine of amplitude A over N samples gives power N²A²/4 and energy N·A²/2.
  return Math.min(1, (2 * power) / samples.length / energy);
}
