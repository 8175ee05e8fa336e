#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset: clang, ASan, UBSan) and runs
# each for SECONDS (default 20), at most FUZZ_JOBS at once (default 4), on a
# corpus in build-fuzz/corpus/<target>/ seeded from the sample BBS. Prints the
# executions per target; fails when a target finds a crash, a hang or a leak
# (its input and log stay in build-fuzz/findings/).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
jobs=${FUZZ_JOBS:-4}
./scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${BUILD_JOBS:-6}" >/dev/null

out=$PWD/build-fuzz
rm -rf "$out/seeds"
"$out/sample_bbs" seeds "$out/seeds" >/dev/null
mkdir -p "$out/corpus" "$out/findings" "$out/logs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$out"/fuzz/*_fuzz; do
    name=$(basename "$program")
    targets+=("${name%_fuzz}")
  done
fi

# ncurses' terminfo allocation is not ours to free (see .ci/lsan.supp).
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

run_one() {
  local name=$1 corpus=$out/corpus/$1 flags=()
  mkdir -p "$corpus"
  [ -d "$out/seeds/$name" ] && cp -n "$out/seeds/$name"/* "$corpus"/ 2>/dev/null || true
  # A target's own limits (fuzz/<name>.flags) come after the defaults and win.
  [ -f "fuzz/$name.flags" ] && read -r -a flags <"fuzz/$name.flags"
  "$out/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${flags[@]}" \
    -print_final_stats=1 -artifact_prefix="$out/findings/${name}-" "$corpus" \
    >"$out/logs/$name.log" 2>&1
}

pids=()
names=()
for name in "${targets[@]}"; do
  [ -x "$out/fuzz/${name}_fuzz" ] || { echo "fuzz: no target $name" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$name" &
  pids+=($!)
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" && status=0 || status=$?
  name=${names[$i]}
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$name.log" | tail -1)
  if [ "$status" -eq 0 ]; then
    printf '%-12s %12s executions in %s s\n' "$name" "${runs:-?}" "$seconds"
  else
    printf '%-12s %12s executions: FAILED (exit %s), see %s\n' "$name" "${runs:-?}" "$status" \
      "$out/logs/$name.log"
    failed=1
  fi
done
exit $failed
