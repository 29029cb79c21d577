#!/usr/bin/env bash
# scripts/check-clang --record and --changed on a small project of two files in a git checkout
# of its own: after a record, a header change that only clang refuses fails the files that
# include it, and only those are parsed; nothing changed parses nothing; a changed CMakeLists.txt
# parses every file. Exit 77 (skipped) without clang.
#   tests/scripts/ClangChanged.sh <root>
set -u
root=$1
command -v clang++ >/dev/null || { echo "clang++ is not installed"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
tree=$scratch/tree
mkdir -p "$tree/scripts" "$tree/lib"
cp "$root/scripts/check-clang" "$root/scripts/common.sh" "$root/scripts/setup-deps" "$tree/scripts/"
cat >"$tree/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(small CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
add_compile_options(-Wall -Wextra)
add_library(small lib/Includer.cpp lib/Alone.cpp)
EOF
printf 'struct S\n{\n    int F() { return 1; }\n};\n' >"$tree/lib/Shared.h"
printf '#include "Shared.h"\nint Use() { return S().F(); }\n' >"$tree/lib/Includer.cpp"
printf 'int Alone() { return 2; }\n' >"$tree/lib/Alone.cpp"
git -C "$tree" init -q && git -C "$tree" add -A &&
    git -C "$tree" -c user.name=t -c user.email=t@t commit -qm start
export THRUMWELL_BUILD_DIR=$scratch/build
check() { (cd "$tree" && scripts/check-clang -j 1 "$@") >"$scratch/log" 2>&1; }

check --record || { echo "FAIL: --record on the clean checkout: $(cat "$scratch/log")"; exit 1; }
git -C "$tree" add scripts/clang-parsed &&
    git -C "$tree" -c user.name=t -c user.email=t@t commit -qm record

# name | change made | exit wanted | text wanted in the output | text that must not be there
cases=(
    "nothing|true|0|0 of 2 files reach a change|parsed"
    "header|sed -i 's/return 1;/auto g = [this] { return 1; }; return g();/' lib/Shared.h|1|1 of 2 files reach.*Includer.cpp.*unused-lambda-capture.*1 files parsed, 1 with|every file"
    "build definition|echo >>CMakeLists.txt|0|every file, since CMakeLists.txt changed.*2 files parsed, 0 with|reach a change"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name change rc wanted unwanted <<<"$entry"
    git -C "$tree" checkout -q -- .
    (cd "$tree" && eval "$change")
    check --changed
    got=$?
    text=$(tr '\n' ' ' <"$scratch/log")
    if [[ $got != "$rc" ]] || ! grep -Eq "$wanted" <<<"$text" || grep -q "$unwanted" <<<"$text"; then
        echo "FAIL: $name: exit $got, wanted $rc and /$wanted/ without '$unwanted':"
        cat "$scratch/log"
        failures=$((failures + 1))
    fi
done
((failures == 0)) && echo "check-clang --changed parses what reaches a change since its record"
exit $((failures > 0))
