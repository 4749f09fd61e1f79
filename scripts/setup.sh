#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: install what is missing (Debian 12),
# configure and build into build/. Sourced, not run.
set -euo pipefail

# GStreamer, Qt Multimedia's backend on Debian 12, decodes MPEG movies only with
# gstreamer1.0-libav, recognises common containers and sound files with
# gstreamer1.0-plugins-good, and reads MPEG program streams (the program's own
# movies) with gstreamer1.0-plugins-bad; without them Play Movie refuses them.
QUARVEX_PACKAGES=(
  cmake g++ ninja-build pkg-config python3
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-multimedia-dev
  qt6-webengine-dev qt6-5compat-dev qt6-datavisualization-dev qt6-image-formats-plugins
  libglu1-mesa-dev libgl1-mesa-dri libfftw3-dev
  libavcodec-dev libavutil-dev libswscale-dev libavformat-dev
  libhdf5-dev libboost-math-dev libgif-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libcifpp-data gemmi-dev
  tao-pegtl-dev libcifpp-dev
  gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
)

quarvex_install_missing() {
  local missing=()
  local p
  for p in "${QUARVEX_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q "${missing[@]}"
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    echo "Installing: ${missing[*]}"
    sudo DEBIAN_FRONTEND=noninteractive apt-get update -q
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  else
    echo "Some packages are missing. Run as root:"
    echo "  apt-get install -y ${missing[*]}"
    exit 1
  fi
}

# Builds the given targets (all when none): run.sh asks only for the program
# and what it links, test.sh for everything. QUARVEX_JOBS sets the number of
# parallel jobs (default: one per processor); QUARVEX_BUILD_TYPE the CMake
# build type of a new build folder (default Release: optimised, no debug
# information; RelWithDebInfo adds it).
quarvex_build() {
  local root build_dir jobs target_args=()
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build_dir="${QUARVEX_BUILD_DIR:-$root/build}"
  jobs="${QUARVEX_JOBS:-$(nproc)}"
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${QUARVEX_BUILD_TYPE:-Release}"
  fi
  if [ $# -gt 0 ]; then
    target_args=(--target "$@")
  fi
  cmake --build "$build_dir" -j "$jobs" "${target_args[@]}"
}
