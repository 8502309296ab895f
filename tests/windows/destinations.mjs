// Destinations under the Windows host under Wine, whose file names are compared without regard
// to case as Windows compares them: a run that would write over one of its tracks, or give two
// tracks one output, is refused before anything is made, and leaves every file as it was.
//   node destinations.mjs WORK_DIR LINUX_HOST -- WINDOWS_HOST_COMMAND...
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { folderChanges, folderState } from './folder_state.mjs';

const [workDir, linuxHost, separator, ...windowsCommand] = process.argv.slice(2);
if (!linuxHost || separator !== '--' || windowsCommand.length === 0) {
  console.error('usage: destinations.mjs WORK_DIR LINUX_HOST -- WINDOWS_HOST_COMMAND...');
  process.exit(2);
}
rmSync(workDir, { recursive: true, force: true });
const demo = path.join(workDir, 'demo');
execFileSync(linuxHost, ['--out', demo], { stdio: 'ignore' });

// Files whose names differ only in case, as a Linux file system holds them.
const files = path.join(workDir, 'files');
for (const [from, to] of [['kick', 'Kick.WAV'], ['bass', 'kick.wav'], ['kick', 'a/Kick.wav'],
                          ['bass', 'b/kick.wav'], ['voice', 't1.wav']]) {
  mkdirSync(path.dirname(path.join(files, to)), { recursive: true });
  copyFileSync(path.join(demo, `${from}.wav`), path.join(files, to));
}

const anotherTrack = 'another track is also named';
const cases = [
  [['--out', '.', 'Kick.WAV', 'kick.wav'], anotherTrack],
  [['--out', 'o', 'a/Kick.wav', 'b/kick.wav'], anotherTrack],
  // One file, given twice in two cases.
  [['T1.WAV', 't1.wav'], anotherTrack],
  [['--report', 'KICK.wav', 'kick.wav'], 'would replace the track'],
  [['--out', '.', 'T1.wav'], 'would replace the track'],
];
const failures = [];
for (const [args, message] of cases) {
  const before = folderState(files);
  const run = spawnSync(windowsCommand[0], [...windowsCommand.slice(1), ...args],
                        { cwd: files, encoding: 'utf8', stdio: ['ignore', 'ignore', 'pipe'] });
  const lines = run.stderr.split('\n').filter((line) => line !== '');
  if (run.status !== 2 || lines.length !== 1 || !lines[0].includes(message))
    failures.push(`${args.join(' ')}: status ${run.status}, ${JSON.stringify(run.stderr)}`);
  for (const change of folderChanges(before, folderState(files)))
    failures.push(`${args.join(' ')}: ${change}`);
}

if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
