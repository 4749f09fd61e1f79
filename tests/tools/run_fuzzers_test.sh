#!/usr/bin/env bash
# tools/run_fuzzers.sh against stand-in harnesses in a build folder of its
# own: one that runs through, one killed part way, one missing from the
# build, one that leaves a crashing input, one that fails without one, and
# fuzz_readers' summary line. Every run that ended without its summary, or
# failed, must be listed as a fault and make the script fail; runs that
# went through alone must leave it at 0. Every harness is seeded from every
# fixture of its reader, in whatever folder of the tests it lies, and a seed
# pattern that matches no file stops the script.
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
harness fuzz_emi_reader "$summary"
harness fuzz_ser_reader 'echo "#2 INITED cov: 7"; kill -KILL $$'
harness fuzz_dm3_reader "$artifact; echo x >\"\${prefix}crash-0123\"; $summary; exit 1"
harness fuzz_ebn_reader "$summary; exit 3"
harness fuzz_readers 'echo "$1: 10 inputs in 1 s, 4 read as structures, 6 messages"'
# fuzz_mrc_reader is not built.

failing=$("$root/tools/run_fuzzers.sh" "$work/build" 1 "$work/out" 2 tiff ser mrc dm3 ebn structure)
status=$?
passing=$("$root/tools/run_fuzzers.sh" "$work/build" 1 "$work/out2" 2 tiff emi structure cif)
passing_status=$?
# A fixture tree with structure files but no EMI file.
mkdir -p "$work/fixtures/data/a" "$work/fixtures/data/b/c"
echo 1 >"$work/fixtures/data/a/x.xyz"
echo 2 >"$work/fixtures/data/b/c/y.at"
unseeded=$(QUARVEX_FUZZ_FIXTURES=$work/fixtures "$root/tools/run_fuzzers.sh" "$work/build" 1 "$work/out3" 2 \
  structure emi 2>&1)
unseeded_status=$?
# The fixtures of each reader as the tests hold them.
fixtures() { find "$root/tests" -type f \( "$@" \) | wc -l; }
seeds() { find "$1" -type f | wc -l; }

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
expect "every .xyz and .at fixture seeds the structure harness" \
  [ "$(seeds "$work/out2/structure/seeds")" -eq "$(fixtures -name '*.xyz' -o -name '*.at')" ]
expect "the structure seeds reach the real file shapes" \
  [ -f "$work/out2/structure/seeds/data_crystal_real_file_shapes_rock_salt_lattice.xyz" ]
expect "every .cif and .mcif fixture seeds the cif harness" \
  [ "$(seeds "$work/out2/cif/seeds")" -eq "$(fixtures -name '*.cif' -o -name '*.mcif')" ]
expect "every .emi fixture seeds the emi harness" \
  [ "$(seeds "$work/out2/emi/seeds")" -eq "$(fixtures -name '*.emi')" -a "$(seeds "$work/out2/emi/seeds")" -gt 0 ]
expect "a seed pattern that matches no file stops the script" [ "$unseeded_status" -eq 2 ]
expect "and is named" has "$unseeded" "seed pattern $work/fixtures/**/*.emi matches no file"
expect "nothing ran then" [ ! -e "$work/out3/structure/log" ]
if [ "$fail" -ne 0 ] || [ -n "${VERBOSE:-}" ]; then
  printf '%s\n--- with faults (exit %d):\n%s\n--- without (exit %d):\n%s\n--- unseeded (exit %d):\n%s\n' "" \
    "$status" "$failing" "$passing_status" "$passing" "$unseeded_status" "$unseeded"
fi
exit "$fail"
