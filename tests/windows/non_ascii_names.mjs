// Names that are not ASCII, under the Windows host under Wine: a track whose file name is not
// ASCII is read, reaches its instance as its name, and its output and the report are written
// under the right names; the table lines up the row of a CJK name with its header on a terminal,
// where each of its characters takes two columns; the plug-in is loaded from a folder whose name is
// not ASCII; and a refused output folder leaves none of the levels it made behind (the
// wide-character file API; the narrow one would garble the names).
//   node non_ascii_names.mjs WORK_DIR LINUX_HOST WINDOWS_MODULE -- WINDOWS_HOST_COMMAND...
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, cpSync, existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';

const [workDir, linuxHost, windowsModule, separator, ...windowsCommand] = process.argv.slice(2);
if (!windowsModule || separator !== '--' || windowsCommand.length === 0) {
  console.error('usage: non_ascii_names.mjs WORK_DIR LINUX_HOST WINDOWS_MODULE -- ' +
                'WINDOWS_HOST_COMMAND...');
  process.exit(2);
}
rmSync(workDir, { recursive: true, force: true });
mkdirSync(workDir, { recursive: true });

// The demo's tracks as files, written by the Linux host.
const demo = path.join(workDir, 'demo');
execFileSync(linuxHost, ['--out', demo], { stdio: 'ignore' });
const name = 'Bäss ドラム';
const track = path.join(workDir, `${name}.wav`);
copyFileSync(path.join(demo, 'bass.wav'), track);
const cjkName = '鼓の音';
const cjkTrack = path.join(workDir, `${cjkName}.wav`);
copyFileSync(path.join(demo, 'snare.wav'), cjkTrack);

// The bundle folder holds Contents/x86_64-win/<module>.
const bundle = path.dirname(path.dirname(path.dirname(windowsModule)));
const plugin = path.join(workDir, 'Plug-ins ö', path.basename(bundle));
cpSync(bundle, plugin, { recursive: true });

// Terminal columns of the text: two for the ideographs, kana and Hangul these names use, none for
// a combining mark.
const wide = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]/u;
const displayWidth = (text) =>
  [...text].reduce((width, c) => width + (/[\p{Mn}\p{Me}]/u.test(c) ? 0 : wide.test(c) ? 2 : 1), 0);

// The table closes the host's output: a header, then a row for each track, cells apart by two
// spaces or more. Text columns start where their header does, the numbers (LUFS, gain dB) end
// where it does.
function misalignedRows(output, names) {
  const lines = output.split(/\r?\n/);
  const top = lines.findIndex((line) => /^track +detected +chosen +LUFS +gain dB +state$/
    .test(line));
  if (top < 0)
    return [`no table in the output:\n${output}`];
  const cells = (line) =>
    [...line.matchAll(/\S+(?: \S+)*/g)].map((m) => ({
      start: displayWidth(line.slice(0, m.index)),
      end: displayWidth(line.slice(0, m.index + m[0].length)),
    }));
  const header = cells(lines[top]);
  const numbers = [3, 4];
  const problems = [];
  for (const name of names) {
    const row = lines.slice(top + 1).find((line) => line.startsWith(`${name}  `));
    const rowCells = row === undefined ? [] : cells(row);
    const lined = rowCells.length === header.length && header.every((h, c) =>
      numbers.includes(c) ? rowCells[c].end === h.end : rowCells[c].start === h.start);
    if (!lined)
      problems.push(`the row of ${name} does not line up with the header:\n` +
                    lines.slice(top).join('\n'));
  }
  return problems;
}

const runHost = (args) =>
  spawnSync(windowsCommand[0], [...windowsCommand.slice(1), '--plugin', plugin, ...args],
            { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
const failures = [];

const out = path.join(workDir, `out ä`);
const report = path.join(workDir, 'Bericht ü.json');
const balanced = runHost([path.join(demo, 'kick.wav'), track, cjkTrack, '--out', out,
                          '--report', report]);
if (balanced.status !== 0)
  failures.push(`the run ended with status ${balanced.status}: ${balanced.stderr}`);
failures.push(...misalignedRows(balanced.stdout, [name, cjkName]));
if (!existsSync(path.join(out, `${name}.wav`)))
  failures.push(`no output named ${name}.wav in ${out}`);
if (!existsSync(report))
  failures.push(`no report at ${report}`);
else {
  const names = JSON.parse(readFileSync(report, 'utf8')).instances.map((i) => i.name);
  if (!names.includes(name))
    failures.push(`the report names ${JSON.stringify(names)}, not ${name}`);
}
// A level Windows cannot make ('*' is not allowed in a name) under a new one: the run is refused
// and the new level removed again.
const madeLevel = path.join(workDir, 'neu ö');
const refused = runHost(['--out', path.join(madeLevel, 'a*b'), track]);
if (refused.status !== 2 || !refused.stderr.includes('cannot be used as the output folder'))
  failures.push(`a folder that cannot be made: status ${refused.status}, ${refused.stderr}`);
if (existsSync(madeLevel))
  failures.push(`the refused run left ${madeLevel} behind`);

if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
