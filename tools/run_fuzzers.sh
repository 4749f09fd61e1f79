#!/usr/bin/env bash
# Runs the fuzz harnesses of a fuzz build (cmake -DQUARVEX_FUZZ=ON) for a
# while each, a few at a time on one core each, with seeds from the test
# fixtures, and prints what each run reached.
#
#   tools/run_fuzzers.sh BUILD_DIR SECONDS OUTDIR [PARALLEL] [HARNESS...]
#
# Harnesses: tiff mrc dm3 ser emi ebn hdf5 (libFuzzer, one per image reader,
# the EMI scan beside SER files, and the HDF5 inspector), cif_cache
# (libFuzzer, the compiled CIF caches), and structure cif cache (fuzz_readers'
# mutation loops); all of them when none is named. Each is seeded from every
# fixture of its reader under tests/ (tests/data/**/*.xyz and *.at for
# structure, every *.cif and *.mcif for cif, cache and cif_cache, ...); the
# script stops with status 2 when a seed pattern matches no file.
# OUTDIR/<harness>/ receives the seeds, the growing corpus, the log, the
# run's exit status and any crashing input (crash-*, leak-*, oom-*,
# timeout-*; for fuzz_readers the input in work/current.cif). A fault is
# such an input, or a run that ended without its summary (killed, missing
# from the build) or with a failing status and no input to show for it;
# the script lists every fault and exits 1 when there are any, 0 otherwise.
# The harnesses must be built:
#   cmake --build BUILD_DIR -j4 --target fuzz_tiff_reader ... fuzz_emi_reader ... fuzz_cif_cache fuzz_readers
set -uo pipefail

build=$(cd "$1" && pwd)
seconds=$2
out=$3
parallel=${4:-4}
shift $(( $# >= 4 ? 4 : 3 ))
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=(tiff mrc dm3 ser emi ebn hdf5 cif_cache structure cif cache)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The fixtures every harness is seeded from (another tree's for the script's
# own test).
fixtures=${QUARVEX_FUZZ_FIXTURES:-$root/tests}
export QUARVEX_CIF_DIR=$build/bin/cif
# Leaks of the libraries below (Qt, fontconfig, Mesa) are not ours to find.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The seed patterns of each harness: every fixture its reader reads, in
# whatever folder of the tests it lies (** reaches every depth), so that a
# new folder of fixtures seeds its harness without being named here.
shopt -s globstar nullglob
seed_patterns() { # harness
  case $1 in
    tiff) echo '**/*.tif' ;;
    mrc) echo '**/*.mrc' ;;
    dm3) echo '**/*.dm3' ;;
    ser) echo '**/*.ser' ;;
    emi) echo '**/*.emi' ;;
    ebn) echo '**/*.ebn' ;;
    hdf5) echo '**/*.h5 **/*.emd' ;;
    structure) echo '**/*.xyz **/*.at' ;;
    cif | cache | cif_cache) echo '**/*.cif **/*.mcif' ;;
    *) return 1 ;;
  esac
}

# The files of one pattern under the fixtures; a pattern that matches none
# would leave its reader unreached without a word, so it stops the script.
seed_files() { # pattern
  local files=("$fixtures"/$1)
  if [ ${#files[@]} -eq 0 ]; then
    echo "seed pattern $fixtures/$1 matches no file" >&2
    return 1
  fi
  printf '%s\n' "${files[@]}"
}

for h in "${harnesses[@]}"; do
  patterns=$(seed_patterns "$h") || { echo "unknown harness $h" >&2; exit 2; }
  dir=$out/$h/seeds
  rm -rf "$dir"
  mkdir -p "$dir" "$out/$h/corpus"
  files=()
  read -r -a patterns <<<"$patterns"
  for pattern in "${patterns[@]}"; do
    list=$(seed_files "$pattern") || exit 2
    mapfile -t -O ${#files[@]} files <<<"$list"
  done
  if [ "$h" = cif_cache ]; then
    # The caches the program writes for the CIF fixtures.
    "$build/bin/fuzz_readers" caches "$dir" "${files[@]}" >/dev/null
  else
    # Named by their path under the fixtures, as names repeat across folders.
    for f in "${files[@]}"; do
      rel=${f#"$fixtures"/}
      cp "$f" "$dir/${rel//\//_}"
    done
  fi
done

run() { # harness
  local h=$1 dir=$out/$1 status
  # A temporary folder of the run's own, removed afterwards: a harness
  # removes its own folder when it ends normally, but not after a crash or
  # a timeout.
  local tmp binary=$build/bin/fuzz_${h}_reader
  case $h in
    structure | cif | cache) binary=$build/bin/fuzz_readers ;;
    cif_cache) binary=$build/bin/fuzz_cif_cache ;;
  esac
  # The status left by an earlier run into the same folder must not stand
  # for this one.
  rm -f "$dir/status"
  if [ ! -x "$binary" ]; then
    echo "$binary is not built" >"$dir/log"
    echo "not built" >"$dir/status"
    echo "$h: not built"
    return
  fi
  tmp=$(mktemp -d "$dir/tmp.XXXXXX") || return
  case $h in
    structure | cif | cache)
      TMPDIR=$tmp "$binary" "$h" "$seconds" "$dir/work" "$dir"/seeds/* >"$dir/log" 2>&1 ;;
    *)
      TMPDIR=$tmp "$binary" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=60 -print_final_stats=1 \
        -artifact_prefix="$dir/" "$dir/corpus" "$dir/seeds" >"$dir/log" 2>&1 ;;
  esac
  status=$?
  rm -rf "$tmp"
  echo "$status" >"$dir/status"
  echo "$h: exit $status"
}
export -f run
export build seconds out
printf '%s\n' "${harnesses[@]}" | xargs -P "$parallel" -I{} bash -c 'run {}'

# A fault is an input the harness left behind as a crash, leak, out-of-memory
# or timeout file, or a run that ended without its summary line (killed part
# way, missing from the build) or with a failing status, when it left no
# such input to show for it; the logs also hold the harnesses' own messages
# about the damaged inputs they were fed, which are not faults. The script
# lists every fault and exits 1 when there are any, 0 otherwise.
faults=0
for h in "${harnesses[@]}"; do
  log=$out/$h/log
  status=$(cat "$out/$h/status" 2>/dev/null || echo 'no status')
  found=$(find "$out/$h" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' \
    -o -name 'timeout-*' -o -name 'slow-unit-*' \) -printf '%f\n' | sort)
  case $h in
    structure | cif | cache) summary=$(grep -a 'inputs in' "$log" 2>/dev/null) ;;
    *) summary=$(grep -a 'stat::number_of_executed_units' "$log" 2>/dev/null) ;;
  esac
  # fuzz_readers keeps the input it was working on when the process died.
  case $h in
    structure | cif | cache)
      if [ -z "$summary" ] && [ -f "$out/$h/work/current.cif" ]; then
        found+=$'\n'work/current.cif
      fi ;;
  esac
  found=$(sed '/^$/d' <<<"$found")
  if [ -z "$found" ]; then
    if [ "$status" = "not built" ]; then
      found="not built: $(head -1 "$log")"
    elif [ -z "$summary" ]; then
      if [[ $status =~ ^[0-9]+$ ]] && [ "$status" -gt 128 ]; then
        found="ended without its summary: killed by signal $((status - 128)) (exit $status); see $log"
      else
        found="ended without its summary (exit $status); see $log"
      fi
    elif [ "$status" != 0 ]; then
      found="exit $status without a crashing input; see $log"
    fi
  fi
  count=$(grep -c . <<<"$found")
  faults=$((faults + count))
  case $h in
    structure | cif | cache) echo "$h: ${summary:-no summary}; $count faults" ;;
    *)
      execs=$(awk '{print $2}' <<<"$summary")
      last=$(grep -a -E '^#[0-9]+' "$log" 2>/dev/null | grep -a 'cov:' | tail -1)
      echo "$h: ${execs:-?} runs; last: ${last:-none}; $count faults" ;;
  esac
  [ -n "$found" ] && sed "s|^|  $h: |" <<<"$found"
done
echo "$faults faults"
[ "$faults" -eq 0 ]
