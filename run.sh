#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quarvex (with the file, if given).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
quarvex_install_missing
# Only the program and what it links: tests and benchmarks wait for test.sh.
quarvex_build quarvex_app
exec "${QUARVEX_BUILD_DIR:-build}/bin/quarvex" "$@"
