#!/bin/sh
# run_fuzz.sh TARGET SEEDS WORK: fuzzes TARGET for KX_FUZZ_TIME seconds (20
# unless set), starting from the committed SEEDS, which it only reads.  New
# inputs go to WORK/corpus and a failing input to WORK/findings/; a failed
# check or a sanitizer report ends the run with a non-zero status.
set -eu
target=$1 seeds=$2 work=$3
mkdir -p "$work/corpus" "$work/findings"
"$target" -max_total_time="${KX_FUZZ_TIME:-20}" -max_len=512 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$work/corpus" "$seeds" 2>"$work/log" || status=$?
grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' "$work/log" || true
if [ "${status:-0}" -ne 0 ]; then
    tail -n 60 "$work/log"
    exit "$status"
fi
