// Ctrl-C stops the Windows host under Wine cleanly: Wine hands a SIGINT to the console's control
// handlers as CTRL_C_EVENT. The host says so on one line, ends with STATUS_CONTROL_C_EXIT, and
// the output folder it made and its temporary files are gone, the old report kept.
//   node stop_signal.mjs WORK_DIR -- WINDOWS_HOST_COMMAND...
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { writeNoiseTrack } from './noise_track.mjs';

const [workDir, separator, ...windowsCommand] = process.argv.slice(2);
if (!workDir || separator !== '--' || windowsCommand.length === 0) {
  console.error('usage: stop_signal.mjs WORK_DIR -- WINDOWS_HOST_COMMAND...');
  process.exit(2);
}
rmSync(workDir, { recursive: true, force: true });
const files = path.join(workDir, 'files');
mkdirSync(files, { recursive: true });

// Wine reports a Windows exit code by its low byte.
const kControlCExit = 0xC000013A & 0xff;
// Long enough that the play is not over before the signal is handled, on a busy machine too.
const kTrackSeconds = 120;
const kStageTimeoutMs = 180_000;
const kStopTimeoutMs = 30_000;

// Every path under the folder with a digest of its contents.
function snapshot(folder) {
  const entries = {};
  for (const name of readdirSync(folder, { recursive: true })) {
    const full = path.join(folder, name);
    try {
      entries[name] = createHash('sha256').update(readFileSync(full)).digest('hex');
    } catch {
      entries[name] = 'folder';
    }
  }
  return JSON.stringify(entries);
}

// The process of `root` or one of its descendants that runs the program: the Windows process,
// whichever of Wine's processes that is.
function windowsProcess(root, program) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry))
      continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // it ended meanwhile
    }
  }
  const pending = [root];
  while (pending.length > 0) {
    const pid = pending.shift();
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(program))
        return pid;
    } catch {
      // it ended meanwhile
    }
    pending.push(...(children.get(pid) ?? []));
  }
  return undefined;
}

const waitFor = (condition, timeoutMs) =>
  new Promise((resolve) => {
    const deadline = Date.now() + timeoutMs;
    const poll = () => {
      if (condition())
        resolve(true);
      else if (Date.now() > deadline)
        resolve(false);
      else
        setTimeout(poll, 10);
    };
    poll();
  });

const tracks = ['one', 'two'].map((name, i) => {
  const file = path.join(files, `${name}.wav`);
  writeNoiseTrack(file, i + 1, kTrackSeconds);
  return file;
});
const report = path.join(files, 'report.json');
writeFileSync(report, '{"instances":[]}\n'); // an earlier run's
const before = snapshot(files);

const outDir = path.join(files, 'new');
const host = spawn(windowsCommand[0],
                   [...windowsCommand.slice(1), '--out', outDir, '--report', report, ...tracks],
                   { stdio: ['ignore', 'pipe', 'pipe'] });
let out = '';
let err = '';
let exit;
host.stdout.on('data', (data) => { out += data; });
host.stderr.on('data', (data) => { err += data; });
host.on('exit', (code, signal) => { exit = { code, signal }; });

const failures = [];
const program = path.basename(windowsCommand[windowsCommand.length - 1]);
// The instances log their capture while the transport plays.
const playing = await waitFor(() => exit !== undefined || out.includes('awaiting Stop'),
                              kStageTimeoutMs);
const pid = playing && exit === undefined ? windowsProcess(host.pid, program) : undefined;
if (pid === undefined) {
  failures.push(`the host was not found playing (${JSON.stringify(exit)}):\n${out}${err}`);
  host.kill('SIGKILL');
} else {
  process.kill(pid, 'SIGINT');
  if (!(await waitFor(() => exit !== undefined, kStopTimeoutMs))) {
    failures.push('the host did not stop');
    host.kill('SIGKILL');
  } else {
    if (exit.code !== kControlCExit)
      failures.push(`exit ${JSON.stringify(exit)}, not status ${kControlCExit}`);
    if (err.replaceAll('\r\n', '\n') !== 'stavemark-host: stopped\n')
      failures.push(`standard error: ${JSON.stringify(err)}`);
  }
}
if (existsSync(outDir))
  failures.push(`the run left ${outDir} behind: ${readdirSync(outDir)}`);
else if (snapshot(files) !== before)
  failures.push('the folder is not as it was');

if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
