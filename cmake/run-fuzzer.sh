#!/bin/sh
# run-fuzzer.sh FUZZER CORPUS WORKDIR SECONDS: fuzzes for a bounded time on a copy of the
# saved corpus, so a run never changes the checked-in inputs.
set -eu
fuzzer=$1 corpus=$2 work=$3 seconds=$4
rm -rf "$work" && mkdir -p "$work"
cp "$corpus"/* "$work"/ 2>/dev/null || true
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$work"
