// Destinations the Windows host under Wine refuses before anything plays, with one line and
// exit status 2, leaving every file as it was: a report or an output named as one of Windows'
// devices, which the run could only write to once it had played, and a report over a file that
// is not a report or over a link to a device.
//   node report_destinations.mjs WORK_DIR LINUX_HOST -- WINDOWS_HOST_COMMAND...
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { folderChanges, folderState } from './folder_state.mjs';

const [workDir, linuxHost, separator, ...windowsCommand] = process.argv.slice(2);
if (!linuxHost || separator !== '--' || windowsCommand.length === 0) {
  console.error('usage: report_destinations.mjs WORK_DIR LINUX_HOST -- WINDOWS_HOST_COMMAND...');
  process.exit(2);
}
rmSync(workDir, { recursive: true, force: true });
const demo = path.join(workDir, 'demo');
execFileSync(linuxHost, ['--out', demo], { stdio: 'ignore' });

const files = path.join(workDir, 'files');
mkdirSync(path.join(files, 'tracks'), { recursive: true });
copyFileSync(path.join(demo, 'kick.wav'), path.join(files, 'kick.wav'));
copyFileSync(path.join(demo, 'bass.wav'), path.join(files, 'tracks', 'con.wav'));
writeFileSync(path.join(files, 'notes.txt'), 'call the studio on Monday\n');
symlinkSync('/dev/null', path.join(files, 'to-null.json'));

// Windows reads a file whose name is a device's only by its full path after \\?\.
const conTrack = `\\\\?\\Z:${path.resolve(files, 'tracks', 'con.wav').replaceAll('/', '\\')}`;
const device = "is a device's name on Windows, not a file's";
const notAReport = 'would replace a file that is not a report';
const toStandardOutput = '(for standard output, give --report -)';
const cases = [
  [['--report', 'NUL', 'kick.wav'], `NUL: ${device}`],
  [['--report', 'CON', 'kick.wav'], `CON: ${device}`],
  [['--report', 'aux.json', 'kick.wav'], `aux.json: ${device}`],
  [['--report', 'Nul.txt', 'kick.wav'], `Nul.txt: ${device}`],
  [['--out', 'o', conTrack], `o\\con.wav: ${device}`],
  [['--report', 'notes.txt', 'kick.wav'], `notes.txt: ${notAReport}`],
  [['--report', 'to-null.json', 'kick.wav'], `to-null.json: ${notAReport} ${toStandardOutput}`],
];
const failures = [];
for (const [args, line] of cases) {
  const before = folderState(files);
  const run = spawnSync(windowsCommand[0], [...windowsCommand.slice(1), ...args],
                        { cwd: files, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  const stderr = run.stderr.replaceAll('\r\n', '\n');
  if (run.status !== 2 || stderr !== `stavemark-host: ${line}\n`)
    failures.push(`${args.join(' ')}: status ${run.status}, ${JSON.stringify(stderr)}`);
  // Refused before play: no instance printed a line.
  if (run.stdout.includes('Stavemark]'))
    failures.push(`${args.join(' ')}: played before it was refused`);
  for (const change of folderChanges(before, folderState(files)))
    failures.push(`${args.join(' ')}: ${change}`);
}

if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
