# SPDX-License-Identifier: MIT
# Shared set-up of scripts/run and scripts/test: the Debian packages the build and the tests
# need, installed when missing.
set -euo pipefail

QX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

QX_PACKAGES=(
  build-essential cmake pkg-config g++ clang libclang-rt-14-dev clang-format clang-tidy
  googletest libgtest-dev libbenchmark-dev
  libsdl2-dev libadplug-dev libpng-dev console-data
  libcli11-dev libinih-dev
  xvfb xauth x11-utils xdotool imagemagick tmux python3 libgl1-mesa-dri libglx-mesa0
  scdoc desktop-file-utils appstream man-db dpkg-dev file
  libncurses-dev ncurses-term
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
)

# The WebAssembly build and its tests (scripts/test, scripts/run --web).
QX_WEB_PACKAGES=(
  emscripten binaryen nodejs chromium chromium-driver python3-selenium
)

qx_install_web_packages() {
  local saved=("${QX_PACKAGES[@]}")
  QX_PACKAGES=("${QX_WEB_PACKAGES[@]}")
  qx_install_packages
  QX_PACKAGES=("${saved[@]}")
}

qx_install_packages() {
  local missing=()
  for p in "${QX_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "Installing missing Debian packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

qx_jobs() { # QX_JOBS, or every processor
  if [ -n "${QX_JOBS:-}" ]; then
    echo "$QX_JOBS"
  else
    nproc 2>/dev/null || echo 2
  fi
}

qx_configure() { # PRESET
  cmake --preset "$1" -S "$QX_ROOT" >/dev/null
}

qx_build() { # PRESET [TARGET...]: every target of the preset's build, or only those named
  local preset=$1
  shift
  qx_configure "$preset"
  if (($# > 0)); then
    cmake --build --preset "$preset" -j "$(qx_jobs)" --target "$@"
  else
    cmake --build --preset "$preset" -j "$(qx_jobs)"
  fi
}
