#!/bin/sh
# run_fuzz.sh TARGET WORK MAX_LEN SEEDS...: fuzzes TARGET for KX_FUZZ_TIME
# seconds (20 unless set) on inputs of at most MAX_LEN bytes, starting from
# the folders of SEEDS, which it only reads.  New inputs go to WORK/corpus
# and a failing input to WORK/findings/; a failed check or a sanitizer
# report ends the run with a non-zero status.  A run that ends without one
# writes WORK/summary, "executions seconds", which make fuzz gathers into
# docs/results.md (tests/fuzz/record.py).
#
# A long run goes in runs of at most ten minutes on the same corpus: every
# input loads the module afresh, and the sanitizers keep a few kilobytes of
# every load for good, which would reach the fuzzer's memory limit of 2 GB
# within half an hour.
set -eu
target=$1 work=$2 max_len=$3
shift 3
total=${KX_FUZZ_TIME:-20}
mkdir -p "$work/corpus" "$work/findings"
: >"$work/log"
rm -f "$work/summary"
left=$total
while [ "$left" -gt 0 ]; do
    run=$((left < 600 ? left : 600))
    status=0
    "$target" -max_total_time="$run" -max_len="$max_len" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/findings/" "$work/corpus" "$@" 2>>"$work/log" || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$work/log"
        exit "$status"
    fi
    left=$((left - run))
done
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | awk '{n += $1} END {print n + 0}')
echo "$executions $total" >"$work/summary"
echo "$(basename "$target"): $executions executions in $total seconds, no failure"
