// What a folder holds, entry by entry (kind, size, a hash of the content, a link's target), and
// the changes between two such records in a few lines, so that a check that fails says what
// changed without printing files.
import { createHash } from 'node:crypto';
import { lstatSync, readFileSync, readdirSync, readlinkSync } from 'node:fs';
import path from 'node:path';

export function folderState(folder) {
  const entries = new Map();
  const visit = (relative) => {
    for (const name of readdirSync(path.join(folder, relative))) {
      const entry = path.join(relative, name);
      const full = path.join(folder, entry);
      const stat = lstatSync(full);
      if (stat.isSymbolicLink())
        entries.set(entry, `link to ${readlinkSync(full)}`);
      else if (stat.isDirectory()) {
        entries.set(entry, 'folder');
        visit(entry);
      } else
        entries.set(entry, `${stat.size} bytes, ` +
                           createHash('sha256').update(readFileSync(full)).digest('hex').slice(0, 16));
    }
  };
  visit('');
  return entries;
}

// The entries added, removed or changed since `before`; empty when none.
export function folderChanges(before, after) {
  const changes = [];
  for (const [name, description] of before) {
    if (!after.has(name))
      changes.push(`removed ${name} (${description})`);
    else if (after.get(name) !== description)
      changes.push(`changed ${name} (${description} -> ${after.get(name)})`);
  }
  for (const [name, description] of after)
    if (!before.has(name))
      changes.push(`added ${name} (${description})`);
  return changes;
}
