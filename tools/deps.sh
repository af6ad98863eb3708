#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Sourced by the top-level scripts; needs root (or sudo) only when something is missing.
KORVO_PACKAGES=(
  cmake ninja-build g++ pkg-config
  dpf-source
  libgtest-dev libgmock-dev libbenchmark-dev
  binutils
  libsndfile1-dev
  libcairo2-dev libjpeg62-turbo-dev libstb-dev fonts-dejavu-core
  locales
  xvfb
  ngspice
  clang libclang-rt-14-dev
)
# The real-host tests need Ardour and a JACK server, without the desktop around them.
KORVO_PACKAGES_NO_RECOMMENDS=(
  ardour jackd2
)

korvo_missing() { # package...
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

korvo_install_deps() {
  local missing lean
  missing=$(korvo_missing "${KORVO_PACKAGES[@]}")
  lean=$(korvo_missing "${KORVO_PACKAGES_NO_RECOMMENDS[@]}")
  [ -z "$missing$lean" ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "installing:" $missing $lean
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  [ -z "$missing" ] || $sudo -E apt-get install -y -q $missing
  [ -z "$lean" ] || $sudo -E apt-get install -y -q --no-install-recommends $lean
}

# The state and value-text tests run once under a decimal-comma locale.
korvo_ensure_test_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen
}
