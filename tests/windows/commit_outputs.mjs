// Moving the outputs into place under the Windows host under Wine: a destination that is a link
// is replaced as a link (the file it leads to stays), and when a destination cannot be replaced
// every file that was there stays as it was and nothing of the run is left behind.
//   node commit_outputs.mjs WORK_DIR LINUX_HOST -- WINDOWS_HOST_COMMAND...
import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { folderChanges, folderState } from './folder_state.mjs';

const [workDir, linuxHost, separator, ...windowsCommand] = process.argv.slice(2);
if (!linuxHost || separator !== '--' || windowsCommand.length === 0) {
  console.error('usage: commit_outputs.mjs WORK_DIR LINUX_HOST -- WINDOWS_HOST_COMMAND...');
  process.exit(2);
}
rmSync(workDir, { recursive: true, force: true });
mkdirSync(workDir, { recursive: true });

// The demo's tracks as files, written by the Linux host.
const demo = path.join(workDir, 'demo');
execFileSync(linuxHost, ['--out', demo], { stdio: 'ignore' });

const write = (file, text) => {
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, text);
};
const link = (file, target) => {
  mkdirSync(path.dirname(file), { recursive: true });
  symlinkSync(target, file);
};
const keptElsewhere = (dir) => write(path.join(dir, 'elsewhere', 'kept.txt'), 'kept\n');
// A report replaces only a report: a link to an earlier one.
const reportLinkedElsewhere = (dir) => {
  write(path.join(dir, 'elsewhere', 'report.json'), '{"instances":[]}\n');
  link(path.join(dir, 'rep.json'), path.join('elsewhere', 'report.json'));
};

// Each case runs in a folder of its own: `prepare` lays out what is there before the run, which
// balances `tracks` (the demo's, or copies under other names) into `o` with a report `rep.json`.
// A run that succeeds replaces exactly the outputs; one that fails names `failsOn` and leaves
// everything as it was.
const cases = [
  {
    name: 'a report that links to a file in another folder',
    prepare: (dir) => {
      reportLinkedElsewhere(dir);
    },
  },
  {
    name: 'an output that links to a file',
    prepare: (dir) => {
      keptElsewhere(dir);
      link(path.join(dir, 'o', 'kick.wav'), path.join('..', 'elsewhere', 'kept.txt'));
    },
  },
  {
    name: 'an output folder holding names that differ only in case',
    tracks: { Kick: 'kick', bass: 'bass' },
    prepare: (dir) => {
      write(path.join(dir, 'o', 'Kick.wav'), 'upper\n');
      write(path.join(dir, 'o', 'kick.wav'), 'lower\n');
    },
  },
  {
    name: 'a new first output and a read-only second one',
    failsOn: 'bass.wav',
    prepare: (dir) => {
      write(path.join(dir, 'o', 'bass.wav'), 'old bass\n');
      chmodSync(path.join(dir, 'o', 'bass.wav'), 0o444);
    },
  },
  {
    name: 'a replaced first output, a read-only second one and a report that is a link',
    failsOn: 'bass.wav',
    prepare: (dir) => {
      reportLinkedElsewhere(dir);
      write(path.join(dir, 'o', 'kick.wav'), 'old kick\n');
      write(path.join(dir, 'o', 'bass.wav'), 'old bass\n');
      chmodSync(path.join(dir, 'o', 'bass.wav'), 0o444);
    },
  },
  {
    name: 'a first output that is a link and a read-only second one',
    failsOn: 'bass.wav',
    prepare: (dir) => {
      keptElsewhere(dir);
      link(path.join(dir, 'o', 'kick.wav'), path.join('..', 'elsewhere', 'kept.txt'));
      write(path.join(dir, 'o', 'bass.wav'), 'old bass\n');
      chmodSync(path.join(dir, 'o', 'bass.wav'), 0o444);
    },
  },
];

const failures = [];
cases.forEach((testCase, index) => {
  const dir = path.join(workDir, `case-${index}`);
  mkdirSync(dir);
  const tracks = Object.entries(testCase.tracks ?? { kick: 'kick', bass: 'bass' }).map(
    ([stem, demoName]) => {
      const file = path.join(dir, 'in', `${stem}.wav`);
      mkdirSync(path.dirname(file), { recursive: true });
      copyFileSync(path.join(demo, `${demoName}.wav`), file);
      return path.join('in', `${stem}.wav`);
    });
  testCase.prepare(dir);
  const before = folderState(dir);
  const run = spawnSync(windowsCommand[0],
                        [...windowsCommand.slice(1), '--out', 'o', '--report', 'rep.json',
                         ...tracks],
                        { cwd: dir, encoding: 'utf8', stdio: ['ignore', 'ignore', 'pipe'] });
  const after = folderState(dir);
  const fail = (what) => failures.push(`${testCase.name}: ${what}`);

  const expectedStatus = testCase.failsOn ? 1 : 0;
  if (run.status !== expectedStatus)
    fail(`status ${run.status}, not ${expectedStatus}: ${run.stderr}`);
  if (testCase.failsOn) {
    const lastLine = run.stderr.trim().split('\n').pop() ?? '';
    if (!lastLine.includes(testCase.failsOn))
      fail(`the last line does not name ${testCase.failsOn}: ${lastLine}`);
  } else {
    // The outputs are new files; the output folder may be new; everything else is as it was.
    const outputs = [...tracks.map((track) => path.join('o', path.basename(track))), 'rep.json'];
    for (const output of outputs) {
      const state = after.get(output) ?? 'missing';
      if (state === 'missing' || state === 'folder' || state.startsWith('link'))
        fail(`${output} is ${state}, not the new file`);
      before.delete(output);
      after.delete(output);
    }
    if (!before.has('o'))
      after.delete('o');
  }
  for (const change of folderChanges(before, after))
    fail(change);
});

if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
