#!/usr/bin/env bash
# The scripts' own arguments: each answers --help with its usage (exit 0) and refuses what it
# does not know (exit 2, the usage on stderr) before it installs, configures or builds anything;
# a build folder that cannot be written is named, with THRUMWELL_BUILD_DIR, before anything
# runs; setup-deps as a user without sudo names the missing packages and the apt-get line, and
# as root waits while another process holds apt's lock, or names it when it holds it too long
# (install-plugins itself: tests/scripts/InstallPlugins.sh).
#   tests/scripts/ScriptArguments.sh <root>
set -u
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Whatever gets past the arguments by mistake stops at once instead of installing or building.
mkdir "$scratch/bin"
for tool in cmake ctest apt-get sudo; do
    printf '#!/bin/sh\necho "%s ran" >&2\nexit 99\n' "$tool" >"$scratch/bin/$tool"
    chmod +x "$scratch/bin/$tool"
done
export PATH="$scratch/bin:$PATH" THRUMWELL_BUILD_DIR="$scratch/build" HOME="$scratch/home"

for name in run test bench block-footprint install-plugins setup-deps sanitize check-layers check-clang; do
    script="$root/scripts/$name"
    "$script" --help >"$scratch/out" 2>"$scratch/err"
    rc=$?
    [[ $rc == 0 ]] && grep -q "^usage: scripts/$name" "$scratch/out" ||
        fail "$name --help: exit $rc, $(head -c 300 "$scratch/out" "$scratch/err")"
    for wrong in --no-such-option "-j x" no-such-program; do
        # A file name is an argument of run; a folder one of check-layers; programs of bench.
        [[ $wrong == no-such-program && $name != bench ]] && continue
        # shellcheck disable=SC2086
        "$script" $wrong >"$scratch/out" 2>"$scratch/err"
        rc=$?
        [[ $rc == 2 && ! -s $scratch/out ]] && grep -q "^usage: scripts/$name" "$scratch/err" ||
            fail "$name $wrong: exit $rc, $(head -c 300 "$scratch/out" "$scratch/err")"
    done
done
[[ -e $scratch/build ]] && fail "a build folder was made"

# A build folder that cannot be written (under a file here, since root may write anywhere).
touch "$scratch/file"
for name in run test bench block-footprint sanitize install-plugins check-clang; do
    THRUMWELL_BUILD_DIR="$scratch/file/build" "$root/scripts/$name" >"$scratch/out" 2>"$scratch/err"
    rc=$?
    [[ $rc == 1 ]] && grep -q "cannot write the build folder $scratch/file/build.*THRUMWELL_BUILD_DIR" "$scratch/err" &&
        ! grep -q " ran$" "$scratch/err" || fail "$name with an unwritable build folder: exit $rc, $(cat "$scratch/err")"
done

# setup-deps as a user without sudo, on a machine that has none of the packages.
mkdir "$scratch/nosudo"
printf '#!/bin/sh\necho 1000\n' >"$scratch/nosudo/id"
printf '#!/bin/sh\nexit 1\n' >"$scratch/nosudo/dpkg-query"
chmod +x "$scratch/nosudo/id" "$scratch/nosudo/dpkg-query"
ln -s "$(command -v dirname)" "$scratch/nosudo/dirname"
PATH="$scratch/nosudo" "$BASH" "$root/scripts/setup-deps" >"$scratch/out" 2>"$scratch/err"
rc=$?
[[ $rc == 1 ]] && grep -q "^setup-deps: missing packages: g++ cmake" "$scratch/err" &&
    grep -q "^    apt-get update && apt-get install --no-install-recommends g++ cmake .* sox " "$scratch/err" ||
    fail "setup-deps without sudo: exit $rc, $(cat "$scratch/out" "$scratch/err")"

# setup-deps as root while another process holds apt's lock (a lock file of this test's own).
mkdir "$scratch/root"
printf '#!/bin/sh\necho 0\n' >"$scratch/root/id"
printf '#!/bin/sh\nexit 1\n' >"$scratch/root/dpkg-query"
printf '#!/bin/sh\necho de_DE.utf8\n' >"$scratch/root/locale"
# apt-get notes whether the lock was free when it ran.
printf '#!/bin/sh\nflock -n "%s" true && echo "apt-get ran, the lock free: $*" >&2\n' "$scratch/apt.lock" \
    >"$scratch/root/apt-get"
chmod +x "$scratch/root/"*
touch "$scratch/apt.lock"
for wait in 30 1; do
    flock "$scratch/apt.lock" sleep $((wait == 1 ? 10 : 2)) &
    holder=$!
    while ! grep -q "^[0-9]*: FLOCK .* $holder " /proc/locks; do sleep 0.05; done
    PATH="$scratch/root:$PATH" THRUMWELL_APT_LOCKS="/no/such/lock $scratch/apt.lock" THRUMWELL_APT_WAIT=$wait \
        "$root/scripts/setup-deps" >"$scratch/out" 2>"$scratch/err"
    rc=$?
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    grep -q "^setup-deps: waiting for process $holder: flock $scratch/apt.lock sleep [0-9]*, which holds apt's lock (up to $wait s)" \
        "$scratch/err" || fail "setup-deps as root with apt's lock held: $(cat "$scratch/err")"
    if ((wait == 30)); then
        [[ $rc == 0 ]] && grep -q "^apt-get ran, the lock free: -o DPkg::Lock::Timeout=30 update" "$scratch/err" &&
            grep -q "^apt-get ran, the lock free: -o DPkg::Lock::Timeout=30 install .* sox " "$scratch/err" ||
            fail "setup-deps as root did not install once apt's lock was free: exit $rc, $(cat "$scratch/err")"
    else
        [[ $rc == 1 ]] && grep -q "^setup-deps: process $holder: flock .* still holds apt's lock after 1 s; run" "$scratch/err" &&
            ! grep -q "^apt-get ran" "$scratch/err" && ! grep -q "as root (or with sudo)" "$scratch/err" ||
            fail "setup-deps as root with apt's lock held too long: exit $rc, $(cat "$scratch/err")"
    fi
done

((failures == 0)) && echo "every script answers --help and refuses unknown arguments"
exit $((failures > 0))
