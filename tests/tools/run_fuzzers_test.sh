#!/usr/bin/env bash
# tools/run_fuzzers.sh against stand-in harnesses in a build folder of its
# own: one that runs through, one killed part way, one missing from the
# build, one that leaves a crashing input, one that fails without one, and
# fuzz_readers' summary line. Every run that ended without its summary, or
# failed, must be listed as a fault and make the script fail; runs that
# went through alone must leave it at 0.
#   run_fuzzers_test.sh SOURCE_DIR
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/build/bin
mkdir -p "$bin"

harness() { # name, body
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}
summary='echo "#42 DONE cov: 7 ft: 9 corp: 3/1Kb"; echo "stat::number_of_executed_units: 42"'
artifact='for a in "$@"; do case $a in -artifact_prefix=*) prefix=${a#-artifact_prefix=} ;; esac; done'
harness fuzz_tiff_reader "$summary"
harness fuzz_ser_reader 'echo "#2 INITED cov: 7"; kill -KILL $$'
harness fuzz_dm3_reader "$artifact; echo x >\"\${prefix}crash-0123\"; $summary; exit 1"
harness fuzz_ebn_reader "$summary; exit 3"
harness fuzz_readers 'echo "$1: 10 inputs in 1 s, 4 read as structures, 6 messages"'
# fuzz_mrc_reader is not built.

failing=$("$root/tools/run_fuzzers.sh" "$work/build" 1 "$work/out" 2 tiff ser mrc dm3 ebn structure)
status=$?
passing=$("$root/tools/run_fuzzers.sh" "$work/build" 1 "$work/out2" 2 tiff structure)
passing_status=$?

fail=0
expect() { # description, condition...
  if ! "${@:2}"; then
    echo "FAILED: $1"
    fail=1
  fi
}
has() { grep -q -F -- "$2" <<<"$1"; }
expect "the faults make the script fail" [ "$status" -ne 0 ]
expect "four faults are counted" has "$failing" "4 faults"
expect "the killed run is listed" has "$failing" "ser: ended without its summary: killed by signal 9 (exit 137)"
expect "the missing harness is listed" has "$failing" "mrc: not built: $bin/fuzz_mrc_reader is not built"
expect "the crashing input is listed" has "$failing" "dm3: crash-0123"
expect "the failing status is listed" has "$failing" "ebn: exit 3 without a crashing input"
expect "a run that went through has no fault" has "$failing" "tiff: 42 runs; last: #42 DONE cov: 7 ft: 9 corp: 3/1Kb; 0 faults"
expect "fuzz_readers' summary is shown" has "$failing" "structure: structure: 10 inputs in 1 s"
expect "runs that went through leave the script at 0" [ "$passing_status" -eq 0 ]
expect "and count no fault" has "$passing" "0 faults"
if [ "$fail" -ne 0 ] || [ -n "${VERBOSE:-}" ]; then
  printf '%s\n--- with faults (exit %d):\n%s\n--- without (exit %d):\n%s\n' "" "$status" "$failing" \
    "$passing_status" "$passing"
fi
exit "$fail"
