// Two runs of one command of the Windows host under Wine write the same bytes: every processed
// track (still 32-bit float WAV) and the report, for the demo, tracks at two rates and a track
// left out of the group.
//   node repeatable_outputs.mjs WORK_DIR LINUX_HOST -- WINDOWS_HOST_COMMAND...
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { folderChanges, folderState } from './folder_state.mjs';

const [workDir, linuxHost, separator, ...windowsCommand] = process.argv.slice(2);
if (!linuxHost || separator !== '--' || windowsCommand.length === 0) {
  console.error('usage: repeatable_outputs.mjs WORK_DIR LINUX_HOST -- WINDOWS_HOST_COMMAND...');
  process.exit(2);
}
rmSync(workDir, { recursive: true, force: true });
mkdirSync(workDir, { recursive: true });

// The chunks of a RIFF WAVE file, by id.
function waveChunks(bytes) {
  const chunks = new Map();
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32LE(at + 4);
    chunks.set(bytes.toString('latin1', at, at + 4), bytes.subarray(at + 8, at + 8 + size));
    at += 8 + size + (size & 1);
  }
  return chunks;
}

// A 32-bit float WAV of these interleaved samples.
function floatWave(rate, channels, samples) {
  const format = Buffer.alloc(16);
  format.writeUInt16LE(3, 0);
  format.writeUInt16LE(channels, 2);
  format.writeUInt32LE(rate, 4);
  format.writeUInt32LE(rate * channels * 4, 8);
  format.writeUInt16LE(channels * 4, 12);
  format.writeUInt16LE(32, 14);
  const chunk = (id, body) => {
    const header = Buffer.alloc(8);
    header.write(id, 0, 'latin1');
    header.writeUInt32LE(body.length, 4);
    return Buffer.concat([header, body]);
  };
  const body = Buffer.concat([Buffer.from('WAVE', 'latin1'), chunk('fmt ', format),
                              chunk('data', samples)]);
  const riff = Buffer.alloc(8);
  riff.write('RIFF', 0, 'latin1');
  riff.writeUInt32LE(body.length, 4);
  return Buffer.concat([riff, body]);
}

// The demo's tracks as files, written by the Linux host at 48 kHz.
const demo = path.join(workDir, 'demo');
execFileSync(linuxHost, ['--out', demo], { stdio: 'ignore' });
const demoTrack = (name) => waveChunks(readFileSync(path.join(demo, `${name}.wav`)));

// The demo track's samples played at another rate.
const atRate = (name, rate) => (file) => {
  const chunks = demoTrack(name);
  writeFileSync(file, floatWave(rate, chunks.get('fmt ').readUInt16LE(2), chunks.get('data')));
};
// Six seconds of a 12 kHz tone, above every band the analysis learns from.
const highTone = (file) => {
  const rate = 48000;
  const samples = Buffer.alloc(6 * rate * 4);
  for (let i = 0; i < 6 * rate; ++i)
    samples.writeFloatLE(0.3 * Math.sin(2 * Math.PI * 12000 * i / rate), 4 * i);
  writeFileSync(file, floatWave(rate, 1, samples));
};

const cases = [
  { name: 'the demo', tracks: {} },
  {
    name: 'tracks at 44.1 and 96 kHz',
    tracks: { kick: atRate('kick', 44100), snare: atRate('snare', 44100),
              bass: atRate('bass', 96000), voice: atRate('voice', 96000) },
  },
  {
    name: 'a track left out of the group',
    tracks: { hats: highTone, bass: atRate('bass', 44100), voice: atRate('voice', 96000) },
  },
];

// The host's own lines on standard output; the plug-in's, which start with '[', tell when the
// analyses finished and differ between runs by nature.
const tableLines = (out) => out.split('\n').filter((line) => !line.startsWith('[')).join('\n');

const failures = [];
cases.forEach((testCase, index) => {
  const fail = (what) => failures.push(`${testCase.name}: ${what}`);
  const dir = path.join(workDir, `case-${index}`);
  mkdirSync(path.join(dir, 'in'), { recursive: true });
  const tracks = Object.entries(testCase.tracks).map(([stem, write]) => {
    write(path.join(dir, 'in', `${stem}.wav`));
    return path.join('in', `${stem}.wav`);
  });
  const runs = ['first', 'second'].map((name) => {
    const run = spawnSync(windowsCommand[0],
                          [...windowsCommand.slice(1), '--out', `${name}-out`, '--report',
                           `${name}.json`, ...tracks],
                          { cwd: dir, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    if (run.status !== 0)
      fail(`the ${name} run: status ${run.status}: ${run.stderr}`);
    return run;
  });
  if (runs.some((run) => run.status !== 0))
    return;

  for (const change of folderChanges(folderState(path.join(dir, 'first-out')),
                                     folderState(path.join(dir, 'second-out'))))
    fail(`second run: ${change}`);
  if (!readFileSync(path.join(dir, 'first.json')).equals(readFileSync(path.join(dir, 'second.json'))))
    fail('the reports differ');
  if (tableLines(runs[0].stdout) !== tableLines(runs[1].stdout))
    fail(`the tables differ:\n${tableLines(runs[0].stdout)}\n${tableLines(runs[1].stdout)}`);
  for (const name of readdirSync(path.join(dir, 'second-out'))) {
    const format = waveChunks(readFileSync(path.join(dir, 'second-out', name))).get('fmt ');
    if (!format || format.readUInt16LE(0) !== 3 || format.readUInt16LE(14) !== 32)
      fail(`${name} is not 32-bit float WAV`);
  }
});

if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
