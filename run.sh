#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quarvex (with the file, if given).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
quarvex_install_missing
quarvex_build
exec "${QUARVEX_BUILD_DIR:-build}/bin/quarvex" "$@"
