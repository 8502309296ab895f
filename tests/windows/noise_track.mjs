// A mono 16-bit WAV of noise at -12 dBFS, as long as a test needs, which the host plays and its
// instances capture.
import { writeFileSync } from 'node:fs';

export function writeNoiseTrack(file, seed, seconds) {
  const rate = 48000;
  const frames = rate * seconds;
  const wave = Buffer.alloc(44 + 2 * frames);
  wave.write('RIFF', 0);
  wave.writeUInt32LE(36 + 2 * frames, 4);
  wave.write('WAVEfmt ', 8);
  wave.writeUInt32LE(16, 16);
  wave.writeUInt16LE(1, 20); // PCM
  wave.writeUInt16LE(1, 22); // mono
  wave.writeUInt32LE(rate, 24);
  wave.writeUInt32LE(2 * rate, 28);
  wave.writeUInt16LE(2, 32);
  wave.writeUInt16LE(16, 34);
  wave.write('data', 36);
  wave.writeUInt32LE(2 * frames, 40);
  let state = seed;
  for (let f = 0; f < frames; ++f) {
    state = (state * 1103515245 + 12345) % 2147483648;
    wave.writeInt16LE(Math.round((state / 2147483648 - 0.5) * 16384), 44 + 2 * f);
  }
  writeFileSync(file, wave);
}
