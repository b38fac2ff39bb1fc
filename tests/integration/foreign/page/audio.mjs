// The page's sound: a steady sine tone to speak into calls, and a meter that tells how much of what a call
// brings in is one given frequency.

import { toneShare } from './goertzel.mjs';

export const audio = new AudioContext();

// A sine tone of `hz` as a MediaStream with one audio track, ready to be sent into a call.
export function toneStream(hz) {
  const oscillator = audio.createOscillator();
  oscillator.frequency.value = hz;
  const gain = audio.createGain();
  gain.gain.value = 0.5;
  const destination = audio.createMediaStreamDestination();
  oscillator.connect(gain).connect(destination);
  oscillator.start();
  return destination.stream;
}

// Listens to `track` and calls `onLevel({ hz, share, rms })` every `intervalMs` until stopped.
export function meterTrack(track, hz, onLevel, intervalMs = 250) {
  const stream = new MediaStream([track]);
  // Chromium feeds a remote WebRTC track into Web Audio only while a media element plays it too.
  const element = new Audio();
  element.muted = true;
  element.srcObject = stream;
  element.play().catch(() => {});
  const source = audio.createMediaStreamSource(stream);
  const analyser = audio.createAnalyser();
  analyser.fftSize = 4096;
  source.connect(analyser);
  const samples = new Float32Array(analyser.fftSize);
  const timer = setInterval(() => {
    analyser.getFloatTimeDomainData(samples);
    const rms = Math.sqrt(samples.reduce((sum, sample) => sum + sample * sample, 0) / samples.length);
    onLevel({ hz, share: toneShare(samples, audio.sampleRate, hz), rms });
  }, intervalMs);
  return () => {
    clearInterval(timer);
    source.disconnect();
    element.srcObject = null;
  };
}
