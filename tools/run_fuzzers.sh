#!/usr/bin/env bash
# Runs the fuzz harnesses of a fuzz build (cmake -DQUARVEX_FUZZ=ON) for a
# while each, a few at a time on one core each, with seeds from the test
# fixtures, and prints what each run reached.
#
#   tools/run_fuzzers.sh BUILD_DIR SECONDS OUTDIR [PARALLEL] [HARNESS...]
#
# Harnesses: tiff mrc dm3 ser ebn hdf5 (libFuzzer, one per image reader and
# the HDF5 inspector), cif_cache (libFuzzer, the compiled CIF caches), and
# structure cif cache (fuzz_readers' mutation loops); all of them when none
# is named. OUTDIR/<harness>/ receives the seeds, the growing corpus, the
# log and any crashing input (crash-*, leak-*, oom-*, timeout-*; for
# fuzz_readers the input in work/current.cif). The harnesses must be built:
#   cmake --build BUILD_DIR -j4 --target fuzz_tiff_reader ... fuzz_cif_cache fuzz_readers
set -uo pipefail

build=$(cd "$1" && pwd)
seconds=$2
out=$3
parallel=${4:-4}
shift $(( $# >= 4 ? 4 : 3 ))
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=(tiff mrc dm3 ser ebn hdf5 cif_cache structure cif cache)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
images=$root/tests/data/imagefiles/data
cifs=("$root"/tests/data/crystal/cif_fixtures/*.cif "$root"/tests/cif/fixture_data.cif)
export QUARVEX_CIF_DIR=$build/bin/cif
# Leaks of the libraries below (Qt, fontconfig, Mesa) are not ours to find.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$out"
out=$(cd "$out" && pwd)

seed() { # harness, files...
  local dir=$out/$1/seeds
  mkdir -p "$dir" "$out/$1/corpus"
  shift
  for f in "$@"; do [ -f "$f" ] && cp "$f" "$dir/"; done
}

for h in "${harnesses[@]}"; do
  case $h in
    tiff) seed $h "$images"/*.tif "$images"/written/*.tif ;;
    mrc) seed $h "$images"/*.mrc "$images"/written/*.mrc ;;
    dm3) seed $h "$images"/*.dm3 "$images"/*.dm4 ;;
    ser) seed $h "$images"/*.ser ;;
    ebn) seed $h "$images"/*.ebn ;;
    hdf5) seed $h "$images"/*.h5 ;;
    cif_cache)
      seed $h
      "$build/bin/fuzz_readers" caches "$out/$h/seeds" "${cifs[@]}" >/dev/null ;;
    structure) seed $h "$root"/tests/data/app/*.at "$root"/tests/data/*/*.xyz ;;
    cif | cache) seed $h "${cifs[@]}" ;;
    *) echo "unknown harness $h" >&2; exit 2 ;;
  esac
done

run() { # harness
  local h=$1 dir=$out/$1 status
  # A temporary folder of the run's own, removed afterwards: a harness
  # removes its own folder when it ends normally, but not after a crash or
  # a timeout.
  local tmp
  tmp=$(mktemp -d "$dir/tmp.XXXXXX") || return
  case $h in
    structure | cif | cache)
      TMPDIR=$tmp "$build/bin/fuzz_readers" "$h" "$seconds" "$dir/work" "$dir"/seeds/* >"$dir/log" 2>&1 ;;
    *)
      local binary=$build/bin/fuzz_${h}_reader
      [ "$h" = cif_cache ] && binary=$build/bin/fuzz_cif_cache
      TMPDIR=$tmp "$binary" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=60 -print_final_stats=1 \
        -artifact_prefix="$dir/" "$dir/corpus" "$dir/seeds" >"$dir/log" 2>&1 ;;
  esac
  status=$?
  rm -rf "$tmp"
  echo "$h: exit $status"
}
export -f run
export build seconds out
printf '%s\n' "${harnesses[@]}" | xargs -P "$parallel" -I{} bash -c 'run {}'

for h in "${harnesses[@]}"; do
  log=$out/$h/log
  case $h in
    structure | cif | cache) echo "$h: $(grep -a 'inputs in' "$log" || echo 'no summary; see the log')" ;;
    *)
      execs=$(grep -a 'stat::number_of_executed_units' "$log" | awk '{print $2}')
      last=$(grep -a -E '^#[0-9]+' "$log" | grep -a 'cov:' | tail -1)
      echo "$h: ${execs:-?} runs; last: ${last:-none}; $(grep -a -c 'ERROR: \|runtime error' "$log") faults" ;;
  esac
  ls "$out/$h" | grep -E '^(crash|leak|oom|timeout|slow-unit)-' | sed "s|^|  $h: |"
done
