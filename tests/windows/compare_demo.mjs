// The Windows host, run through Wine, balances the demo multitrack as the Linux host does: the
// same tracks in the same order, and every gain within 0.01 dB.
//   node compare_demo.mjs WORK_DIR LINUX_HOST -- WINDOWS_HOST_COMMAND...
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

const [workDir, linuxHost, separator, ...windowsCommand] = process.argv.slice(2);
if (!linuxHost || separator !== '--' || windowsCommand.length === 0) {
  console.error('usage: compare_demo.mjs WORK_DIR LINUX_HOST -- WINDOWS_HOST_COMMAND...');
  process.exit(2);
}
mkdirSync(workDir, { recursive: true });

function balance(command, reportName) {
  const report = path.join(workDir, reportName);
  const table = execFileSync(command[0], [...command.slice(1), '--report', report],
                             { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  return { table, instances: JSON.parse(readFileSync(report, 'utf8')).instances };
}

const linux = balance([linuxHost], 'linux-report.json');
const windows = balance(windowsCommand, 'windows-report.json');
console.log('Linux:\n' + linux.table + '\nWindows (Wine):\n' + windows.table);

const failures = [];
if (windows.instances.length !== linux.instances.length)
  failures.push(`${windows.instances.length} tracks, not ${linux.instances.length}`);
linux.instances.forEach((expected, i) => {
  const actual = windows.instances[i];
  if (!actual)
    return;
  const gain = (instance) => instance.status.targetGain;
  if (actual.name !== expected.name)
    failures.push(`track ${i}: ${actual.name}, not ${expected.name}`);
  if (!(Math.abs(gain(actual) - gain(expected)) <= 0.01))
    failures.push(`${expected.name}: gain ${gain(actual)} dB, not ${gain(expected)} dB`);
});
if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
