#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Sourced by the top-level scripts; needs root (or sudo) only when something is missing.
KORVO_PACKAGES=(
  cmake ninja-build g++ pkg-config
  dpf-source
  libgtest-dev libgmock-dev libbenchmark-dev
  binutils
  libsndfile1-dev
)

korvo_install_deps() {
  local missing=()
  for p in "${KORVO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "installing: ${missing[*]}"
  $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
}
