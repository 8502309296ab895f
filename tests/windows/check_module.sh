#!/usr/bin/env bash
# A Windows module as a user's machine loads it: it exports exactly the given names and needs
# no DLL beyond Windows' own and those lying beside it, which ship with it (a missing one is the
# classic reason a plug-in fails to load).
#   check_module.sh OBJDUMP MODULE EXPORTED_NAME...
set -euo pipefail
objdump=$1
module=$2
shift 2

dump=$("$objdump" -p "$module")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | sort -u)
echo "exports: $(tr '\n' ' ' <<<"$exports")"
echo "imports: $(tr '\n' ' ' <<<"$imports")"

failed=0
expected=$(printf '%s\n' "$@" | sort)
if [[ "$exports" != "$expected" ]]; then
  echo "exports differ from: $(tr '\n' ' ' <<<"$expected")" >&2
  failed=1
fi
system_dlls='^(kernel32|user32|gdi32|shell32|advapi32|ole32|oleaut32|msvcrt|ucrtbase|ws2_32|api-ms-win-.*)\.dll$'
while read -r dll; do
  if [[ -n "$dll" ]] && ! grep -qiE "$system_dlls" <<<"$dll" &&
    [[ ! -f "$(dirname "$module")/$dll" ]]; then
    echo "imports $dll, which neither Windows has nor lies beside it" >&2
    failed=1
  fi
done <<<"$imports"
exit "$failed"
