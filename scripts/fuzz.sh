#!/bin/sh
# Runs every libFuzzer target of a build for the given minutes, all at once, each from its seed
# corpus in fuzz/corpus/<reader>. New inputs go to BUILD/corpus/<reader>, findings to
# BUILD/findings. Fails when a target finds a crash, a leak or a sanitizer report.
#   scripts/fuzz.sh BUILD MINUTES
set -u
build=${1:?build folder}
minutes=${2:?minutes}
source=$(cd "$(dirname "$0")/.." && pwd)
case $minutes in
'' | *[!0-9]* | 0) echo "minutes must be a whole number from 1" >&2; exit 2 ;;
esac
seconds=$((minutes * 60))

# The longest input of each target: past the readers' limits (lines and fields beyond 1,024
# bytes, the 101st field, rows past the last one) for the two readers, past the longest
# formula text for the compiler.
max_len() {
    case $1 in
    formula | compiler) echo 2048 ;;
    *) echo 16384 ;;
    esac
}

mkdir -p "$build/findings"
pids=""
names=""
for target in "$build"/bin/fuzz_*; do
    [ -x "$target" ] || continue
    name=${target##*/fuzz_}
    seeds=$name
    [ "$name" = compiler ] && seeds=formula  # the same texts, compiled without a book
    mkdir -p "$build/corpus/$name"
    log="$build/fuzz-$name.log"
    echo "fuzz_$name: $minutes min, max_len $(max_len "$name"), log $log"
    "$target" -max_total_time="$seconds" -max_len="$(max_len "$name")" -timeout=30 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
        "$build/corpus/$name" "$source/fuzz/corpus/$seeds" >"$log" 2>&1 &
    pids="$pids $!"
    names="$names $name"
done
[ -n "$pids" ] || { echo "no fuzz targets in $build/bin" >&2; exit 1; }

status=0
set -- $names
for pid in $pids; do
    name=$1
    shift
    log="$build/fuzz-$name.log"
    if wait "$pid"; then result=ok; else result=FAILED; status=1; fi
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "fuzz_$name: $result, ${runs:-?} executions; ${done_line:-no final line}"
    [ "$result" = ok ] || grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -n 5
done
exit $status
