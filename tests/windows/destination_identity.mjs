// Destinations of the Windows host under Wine, by what they are rather than how they are spelt:
// a `\\?\` prefix or another drive letter for one folder, and a short name that only the file
// system knows, are refused as two destinations of one file; an output folder renamed and
// replaced by a link while the run goes gets nothing, and nor does the folder it leads to.
//   node destination_identity.mjs WORK_DIR LINUX_HOST -- WINDOWS_HOST_COMMAND...
// WINDOWS_HOST_COMMAND is scripts/wine-run, its Wine prefix, and the program.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, renameSync, rmSync, symlinkSync } from 'node:fs';
import path from 'node:path';
import { folderChanges, folderState } from './folder_state.mjs';
import { writeNoiseTrack } from './noise_track.mjs';

const [workDir, linuxHost, separator, ...windowsCommand] = process.argv.slice(2);
if (!linuxHost || separator !== '--' || windowsCommand.length < 3) {
  console.error('usage: destination_identity.mjs WORK_DIR LINUX_HOST -- WINE_RUN PREFIX HOST');
  process.exit(2);
}
const wine = windowsCommand.slice(0, -1);
const drive = path.join(windowsCommand[windowsCommand.length - 2], 'drive_c');
rmSync(workDir, { recursive: true, force: true });
mkdirSync(workDir, { recursive: true });
const files = path.join(workDir, 'files');
const demo = path.join(workDir, 'demo');
execFileSync(linuxHost, ['--out', demo], { stdio: 'ignore' });
const copy = (from, to) => {
  mkdirSync(path.dirname(to), { recursive: true });
  copyFileSync(path.join(demo, `${from}.wav`), to);
};
copy('kick', path.join(files, 'kick.wav'));
copy('bass', path.join(files, 'bass.wav'));
copy('kick', path.join(files, 'x', 'longtrackname.wav'));

// A Unix path as Wine shows it on its drive Z:.
const onZ = (unixPath) => `Z:${unixPath.replaceAll('/', '\\')}`;
// The short name Wine gives a file, from its `dir /x`.
function shortName(file) {
  const listing = spawnSync(wine[0], [...wine.slice(1), 'cmd', '/c', 'dir', '/x',
                                      onZ(path.dirname(file))], { encoding: 'utf8' }).stdout;
  const line = listing.split(/\r?\n/).find((text) => text.endsWith(` ${path.basename(file)}`));
  const words = line ? line.trim().split(/\s+/) : [];
  return words.length >= 2 ? words[words.length - 2] : undefined;
}
const short = shortName(path.join(files, 'x', 'longtrackname.wav'));
if (!short || !short.includes('~')) {
  console.error(`no short name for longtrackname.wav: ${short}`);
  process.exit(1);
}
copy('bass', path.join(files, 'y', short.replace(/\.WAV$/i, '.wav')));

// A folder on drive C:, which Wine also shows under drive Z: by its Unix path.
const onC = mkdtempSync(path.join(drive, 'stavemark-identity-'));
const onCAsC = `C:\\${path.basename(onC)}`;

// Each case writes to an output folder of its own, which a run that is refused leaves unmade.
const sameFile = 'the output of "kick" and the report would be the same file';
const cases = [
  [['--out', 'o1', '--report', `\\\\?\\${onZ(path.join(files, 'o1', 'kick.wav'))}`,
    'kick.wav', 'bass.wav'], sameFile],
  [['--out', `\\\\?\\${onZ(path.join(files, 'o2'))}`, '--report', 'o2\\kick.wav',
    'kick.wav', 'bass.wav'], sameFile],
  [['--out', `${onCAsC}\\o`, '--report', onZ(path.join(onC, 'o', 'kick.wav')),
    'kick.wav', 'bass.wav'], sameFile],
  // Found once both are written: the second took the place of the first.
  [['--out', 'o3', 'x\\longtrackname.wav', `y\\${short}`], 'would be the same file'],
];
const failures = [];
for (const [args, message] of cases) {
  const before = [folderState(files), folderState(onC)];
  const run = spawnSync(windowsCommand[0], [...windowsCommand.slice(1), ...args],
                        { cwd: files, encoding: 'utf8', stdio: ['ignore', 'ignore', 'pipe'] });
  const lines = run.stderr.split('\n').filter((line) => line !== '');
  if (run.status !== 2 || lines.length !== 1 || !lines[0].includes(message))
    failures.push(`${args.join(' ')}: status ${run.status}, ${JSON.stringify(run.stderr)}`);
  for (const change of [...folderChanges(before[0], folderState(files)),
                        ...folderChanges(before[1], folderState(onC))])
    failures.push(`${args.join(' ')}: ${change}`);
}
rmSync(onC, { recursive: true, force: true });

// The swap: long enough that the analysis still runs when the test sees it has begun.
const kTrackSeconds = 60;
const kTimeoutMs = 300_000;
const swap = path.join(workDir, 'swap');
const src = path.join(swap, 'src');
mkdirSync(src, { recursive: true });
writeNoiseTrack(path.join(src, 'one.wav'), 1, kTrackSeconds);
writeNoiseTrack(path.join(src, 'two.wav'), 2, kTrackSeconds);
const sources = folderState(src);
const host = spawn(windowsCommand[0],
                   [...windowsCommand.slice(1), '--out', 'o', 'src\\one.wav', 'src\\two.wav'],
                   { cwd: swap, stdio: ['ignore', 'pipe', 'pipe'] });
let out = '';
let err = '';
let exit;
let swapped = false;
const ended = new Promise((resolve) => host.on('exit', (code) => { exit = code; resolve(); }));
host.stderr.on('data', (data) => { err += data; });
host.stdout.on('data', (data) => {
  out += data;
  // Once the transport stopped, the analysis runs and nothing has been rendered yet.
  if (!swapped && out.includes('transport Stop; offline analysis')) {
    swapped = true;
    renameSync(path.join(swap, 'o'), path.join(swap, 'o.moved'));
    symlinkSync(src, path.join(swap, 'o'));
  }
});
const timer = setTimeout(() => host.kill('SIGKILL'), kTimeoutMs);
await ended;
clearTimeout(timer);
const errLines = err.split(/\r?\n/).filter((line) => line !== '');
if (!swapped)
  failures.push(`swap: the host never reached its analysis (exit ${exit}):\n${out}${err}`);
else if (exit !== 1 || errLines.length !== 1 ||
         !errLines[0].includes('o: the output folder was moved or replaced during the run'))
  failures.push(`swap: status ${exit}, ${JSON.stringify(err)}`);
for (const change of folderChanges(sources, folderState(src)))
  failures.push(`swap: ${change}`);
for (const change of folderChanges(new Map(), folderState(path.join(swap, 'o.moved'))))
  failures.push(`swap: o.moved: ${change}`);

if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
