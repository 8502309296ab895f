// Names that are not ASCII, under the Windows host under Wine: a track whose file name is not
// ASCII is read, reaches its instance as its name, and its output and the report are written
// under the right names; the plug-in is loaded from a folder whose name is not ASCII; and a refused
// output folder leaves none of the levels it made behind (the wide-character file API; the narrow
// one would garble the names).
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

// The bundle folder holds Contents/x86_64-win/<module>.
const bundle = path.dirname(path.dirname(path.dirname(windowsModule)));
const plugin = path.join(workDir, 'Plug-ins ö', path.basename(bundle));
cpSync(bundle, plugin, { recursive: true });

const runHost = (args) =>
  spawnSync(windowsCommand[0], [...windowsCommand.slice(1), '--plugin', plugin, ...args],
            { encoding: 'utf8', stdio: ['ignore', 'inherit', 'pipe'] });
const failures = [];

const out = path.join(workDir, `out ä`);
const report = path.join(workDir, 'Bericht ü.json');
const balanced = runHost([path.join(demo, 'kick.wav'), track, '--out', out, '--report', report]);
if (balanced.status !== 0)
  failures.push(`the run ended with status ${balanced.status}: ${balanced.stderr}`);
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
