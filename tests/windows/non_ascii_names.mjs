// A track whose file name is not ASCII, balanced by the Windows host under Wine: it is read,
// reaches its instance as its name, and its output and the report are written under the right
// names (the wide-character file API; the narrow one would garble them).
//   node non_ascii_names.mjs WORK_DIR LINUX_HOST -- WINDOWS_HOST_COMMAND...
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';

const [workDir, linuxHost, separator, ...windowsCommand] = process.argv.slice(2);
if (!linuxHost || separator !== '--' || windowsCommand.length === 0) {
  console.error('usage: non_ascii_names.mjs WORK_DIR LINUX_HOST -- WINDOWS_HOST_COMMAND...');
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

const out = path.join(workDir, `out ä`);
const report = path.join(workDir, 'Bericht ü.json');
execFileSync(windowsCommand[0], [...windowsCommand.slice(1), path.join(demo, 'kick.wav'), track,
                                 '--out', out, '--report', report],
             { stdio: ['ignore', 'inherit', 'ignore'] });

const failures = [];
if (!existsSync(path.join(out, `${name}.wav`)))
  failures.push(`no output named ${name}.wav in ${out}`);
if (!existsSync(report))
  failures.push(`no report at ${report}`);
else {
  const names = JSON.parse(readFileSync(report, 'utf8')).instances.map((i) => i.name);
  if (!names.includes(name))
    failures.push(`the report names ${JSON.stringify(names)}, not ${name}`);
}
if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
