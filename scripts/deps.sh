#!/usr/bin/env bash
# Installs (as root) or names (otherwise) the Debian packages the build needs, then configures a build tree.
# Sourced by ./run and ./test.

KNOTLESS_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libepoxy-dev libimgui-dev libstb-dev libglm-dev fonts-dejavu-core
  libgl1-mesa-dri libegl-mesa0 libegl1 xvfb xauth xdotool libx11-dev
  nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev libssl-dev openssl ca-certificates
  libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev libbullet-dev libcpp-httplib-dev
  python3
)
# The fuzz build's compiler and libFuzzer: ./test installs them when run as root and runs the fuzz targets
# briefly when they are there (scripts/fuzz.sh).
KNOTLESS_FUZZ_PACKAGES=(clang libclang-rt-dev)

# knotless_missing_packages [PACKAGE...]: those not installed (default: KNOTLESS_PACKAGES).
knotless_missing_packages() {
  local missing=()
  local wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${KNOTLESS_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]}"
}

# knotless_ensure_packages [PACKAGE...]: installs what is missing (default: KNOTLESS_PACKAGES).
knotless_ensure_packages() {
  local missing
  missing=$(knotless_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing Debian packages: $missing" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >&2 || return 1
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing >&2 || return 1
  else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    return 1
  fi
}

# knotless_build PRESET [TARGET...]: configures once, then builds incrementally.
knotless_build() {
  local preset=$1; shift
  local dir=build
  [ "$preset" = asan ] && dir=build-asan
  [ "$preset" = fuzz ] && dir=build-fuzz
  if [ ! -f "$dir/build.ninja" ]; then
    cmake --preset "$preset" -DKNOTLESS_WERROR="${KNOTLESS_WERROR:-OFF}" >&2 || return 1
  fi
  if [ $# -gt 0 ]; then
    cmake --build "$dir" --target "$@" >&2
  else
    cmake --build "$dir" >&2
  fi
}
