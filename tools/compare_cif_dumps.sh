#!/usr/bin/env bash
# Compares what two builds of the CIF library make of the same files:
#
#   tools/compare_cif_dumps.sh BEFORE_BUILD AFTER_BUILD [DATA.cif ...]
#
# Each build folder needs its bin/cif_dump (cmake --build BUILD --target cif_dump).
# Both read bin/cif/ddl_core and bin/cif/cif_mm.dic of BEFORE_BUILD and the
# data files (against cif_mm.dic) in the same scratch folder, one after the
# other, so that the paths inside messages and caches agree; then every dump
# and every cache file is compared byte for byte.
set -euo pipefail
before="$1"; after="$2"; shift 2
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
files=("$before/bin/cif/ddl_core" "$before/bin/cif/cif_mm.dic" "$@")
for side in before after; do
  build="$before"; [ "$side" = after ] && build="$after"
  start=$(date +%s.%N)
  "$build/bin/cif_dump" "$scratch/work" "${files[@]}"
  echo "$side: $(echo "$(date +%s.%N) - $start" | bc) s"
  mv "$scratch/work" "$scratch/$side"
done
status=0
for f in dump.txt $(cd "$scratch/before/.ciflib" && ls); do
  a="$scratch/before/$f"; b="$scratch/after/$f"
  [ "$f" = dump.txt ] || { a="$scratch/before/.ciflib/$f"; b="$scratch/after/.ciflib/$f"; }
  if cmp -s "$a" "$b"; then
    echo "identical: $f ($(stat -c %s "$a") bytes, sha256 $(sha256sum < "$a" | cut -c1-16))"
  else
    echo "DIFFERENT: $f"; status=1
  fi
done
exit $status
