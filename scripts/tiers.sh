# Sourced by the scripts that run test tiers. Each tier runs even when an earlier one failed and
# says how long it took; finish_tiers sums them up and fails naming the tiers that did.

jobs=$(nproc)

# Steinberg's VST 3 validator and moduleinfotool: only the folder STAVEMARK_VST3_TOOLS names;
# without it the conformance tests are skipped.
vst3_tools=()
[[ -n ${STAVEMARK_VST3_TOOLS:-} ]] &&
  vst3_tools=(-DSTAVEMARK_VST3_TOOLS="$(realpath -m "$STAVEMARK_VST3_TOOLS")")

tier_failed=()
tier_summary=()

# run_tier <name> <command...>
run_tier() {
  local name=$1 start=$SECONDS status=passed
  shift
  echo "== tier $name"
  "$@" || status=failed
  [[ $status == passed ]] || tier_failed+=("$name")
  local took=$((SECONDS - start))
  local line
  line=$(printf '%-10s %s in %dm%02ds' "$name" "$status" $((took / 60)) $((took % 60)))
  tier_summary+=("$line")
  echo "== tier $line"
}

# finish_tiers <what>: prints every tier's time and status; fails if any tier failed.
finish_tiers() {
  echo "== $1: tiers"
  printf '   %s\n' "${tier_summary[@]}"
  if ((${#tier_failed[@]} > 0)); then
    echo "$1 failed in: ${tier_failed[*]}" >&2
    return 1
  fi
  echo "$1 passed: every tier"
}
