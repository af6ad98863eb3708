#!/usr/bin/env bash
# The package installation of tools/deps.sh, with apt-get, dpkg-query, sudo and id replaced by
# stubs that log what they are asked to do: as root and as a user with sudo, with everything,
# nothing or part of it installed. Usage: deps_test.sh path/to/deps.sh
set -euo pipefail
deps=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
stubs=$scratch/bin
mkdir -p "$stubs"

# Each stub appends one line per call to $scratch/log. dpkg-query reports the packages listed in
# $scratch/installed; apt-get install adds its packages to that list.
cat >"$stubs/id" <<'EOF'
#!/bin/sh
[ "$1" = -u ] && echo "$STUB_UID"
EOF
cat >"$stubs/sudo" <<'EOF'
#!/bin/sh
echo "sudo $*" >>"$STUB_DIR/log"
exec "$@"
EOF
cat >"$stubs/dpkg-query" <<'EOF'
#!/bin/sh
for last; do :; done
grep -qx "$last" "$STUB_DIR/installed" && printf 'install ok installed' && exit 0
echo "dpkg-query: no packages found matching $last" >&2
exit 1
EOF
cat >"$stubs/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $* [DEBIAN_FRONTEND=$DEBIAN_FRONTEND]" >>"$STUB_DIR/log"
[ "$1" = install ] || exit 0
for a; do case $a in -*|install) ;; *) echo "$a" >>"$STUB_DIR/installed" ;; esac; done
EOF
chmod +x "$stubs"/*

failures=0
# check NAME UID "already installed packages" FUNCTION EXPECTED-LOG
check() {
  local name=$1 uid=$2 installed=$3 fn=$4 expected=$5
  : >"$scratch/log"
  printf '%s\n' $installed >"$scratch/installed"
  if ! (export PATH="$stubs:$PATH" STUB_DIR="$scratch" STUB_UID="$uid"
        unset DEBIAN_FRONTEND
        source "$deps"
        "$fn") >"$scratch/out" 2>&1; then
    echo "FAIL $name: $fn failed:"; cat "$scratch/out"; failures=$((failures + 1)); return
  fi
  if [ "$(cat "$scratch/log")" != "$expected" ]; then
    echo "FAIL $name: expected"; printf '%s\n' "$expected"; echo "got"; cat "$scratch/log"
    failures=$((failures + 1)); return
  fi
  echo "ok   $name"
}

source "$deps"
build="${KORVO_BUILD_PACKAGES[*]}"
tests="${KORVO_TEST_PACKAGES[*]}"
lean="${KORVO_TEST_PACKAGES_NO_RECOMMENDS[*]}"
nf='[DEBIAN_FRONTEND=noninteractive]'

check "root installs the build packages without sudo" 0 "" korvo_install_build_deps \
"apt-get update -q $nf
apt-get install -y -q $build $nf"

check "a user installs them through sudo" 1000 "" korvo_install_build_deps \
"sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
apt-get update -q $nf
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $build
apt-get install -y -q $build $nf"

check "nothing runs when the build packages are installed (root)" 0 "$build" korvo_install_build_deps ""
check "nothing runs when the build packages are installed (user)" 1000 "$build" korvo_install_build_deps ""

check "only what is missing is installed" 0 "$(echo "$build" | sed 's/\bcmake\b//')" \
  korvo_install_build_deps \
"apt-get update -q $nf
apt-get install -y -q cmake $nf"

check "the tests add their packages, the real-host ones without recommends" 1000 "$build" korvo_install_test_deps \
"sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
apt-get update -q $nf
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $tests
apt-get install -y -q $tests $nf
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $lean
apt-get install -y -q --no-install-recommends $lean $nf"

check "only the real-host packages missing (root)" 0 "$build $tests" korvo_install_test_deps \
"apt-get update -q $nf
apt-get install -y -q --no-install-recommends $lean $nf"

check "nothing runs when the test packages are installed" 1000 "$build $tests $lean" korvo_install_test_deps ""

# A second run after an installation finds everything and does nothing.
: >"$scratch/installed"
(export PATH="$stubs:$PATH" STUB_DIR="$scratch" STUB_UID=0; source "$deps"; korvo_install_test_deps) >/dev/null
check "a second run installs nothing" 0 "$(cat "$scratch/installed")" korvo_install_test_deps ""

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
