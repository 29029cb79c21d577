#!/usr/bin/env bash
# The README's scripts/test command lines, copied from it and run as written from the checkout's
# root: the clang line with its relative THRUMWELL_BUILD_DIR, and the plain ones. A stand-in
# cmake and ctest build nothing; the "build" leaves small stand-ins of the programs the script
# then runs (the kernel tests from tests/kernels, the host and the render tool of the main job),
# so every path the script takes to the build folder is followed, whatever folder it is in then.
#   tests/scripts/ReadmeCommands.sh <root>
set -u
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

mkdir "$scratch/bin"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/ctest"
cat >"$scratch/bin/cmake" <<'EOF'
#!/usr/bin/env bash
# Configure: a cache naming the compiler. Build: a stand-in for each program the scripts run.
if [[ $1 != --build ]]; then
    while [[ $# -gt 0 ]]; do [[ $1 == -B ]] && tree=$2; shift; done
    mkdir -p "$tree" && echo "CMAKE_CXX_COMPILER:FILEPATH=$(command -v "${CXX:-c++}")" >"$tree/CMakeCache.txt"
    exit
fi
tree=$2
[[ -f $tree/CMakeCache.txt ]] || { echo "cmake: $tree is not configured" >&2; exit 1; }
mkdir -p "$tree/tools" "$tree/tests/kernels" "$tree/plugins/Thrumwell.vst3"
printf '#!/bin/sh\nexit 0\n' >"$tree/tests/kernels/test_kernels"
# The host copies its input to its output; the render tool writes the picture it is asked for.
printf '#!/bin/bash\ncp "${@: -2:1}" "${@: -1}" && echo "input level: stand-in"\n' >"$tree/tools/thrumwell-host"
printf '#!/bin/sh\necho picture > "$2"\n' >"$tree/tools/thrumwell-render"
chmod +x "$tree/tests/kernels/test_kernels" "$tree/tools/thrumwell-host" "$tree/tools/thrumwell-render"
touch "$tree/plugins/Thrumwell.so"
EOF
chmod +x "$scratch/bin/cmake" "$scratch/bin/ctest"

# Every line of the README that runs scripts/test, in a code span or a code block.
mapfile -t commands < <(grep -oE '(`|^)([A-Z_]+=[^ `]+ )*scripts/test( -D[^ `]+)*(`|$)' "$root/README.md" | tr -d '`' | sort -u)
[[ ${#commands[@]} -ge 2 ]] || { echo "FAIL: found ${#commands[@]} scripts/test lines in the README"; exit 1; }
# A copy of the checkout's scripts, so the relative build folders land in the scratch folder.
mkdir "$scratch/tree"
cp -R "$root/scripts" "$root/README.md" "$scratch/tree/"
mkdir -p "$scratch/tree/tests" && cp -R "$root/tests/scripts" "$scratch/tree/tests/"
mkdir "$scratch/tree/tests/kernels"
for command in "${commands[@]}"; do
    # shellcheck disable=SC2086
    (cd "$scratch/tree" && PATH="$scratch/bin:$PATH" env -u THRUMWELL_BUILD_DIR -u THRUMWELL_RUN_DIR $command) \
        >"$scratch/log" 2>&1
    rc=$?
    if [[ $rc != 0 ]]; then
        echo "FAIL: '$command' from the checkout's root: exit $rc"
        tail -5 "$scratch/log"
        failures=$((failures + 1))
    fi
done
# The clang line's folder is the checkout's, not one under tests/kernels.
[[ -f $scratch/tree/build-clang/CMakeCache.txt && ! -e $scratch/tree/tests/kernels/build-clang ]] ||
    { echo "FAIL: the clang build folder is not build-clang in the checkout"; failures=$((failures + 1)); }
((failures == 0)) && echo "the README's scripts/test lines run as written: ${commands[*]}"
exit $((failures > 0))
