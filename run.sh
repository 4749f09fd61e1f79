#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quarvex (with the file, if given).
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
source "$root/scripts/setup.sh"
# The set-up and the build run in the checkout; the program starts in the
# caller's folder, so that a file named relative to it opens.
(
  cd "$root"
  quarvex_install_missing
  # Only the program and what it links: tests and benchmarks wait for test.sh.
  quarvex_build quarvex_app
)
build_dir="${QUARVEX_BUILD_DIR:-build}"
case "$build_dir" in
  /*) ;;
  *) build_dir="$root/$build_dir" ;;
esac
exec "$build_dir/bin/quarvex" "$@"
