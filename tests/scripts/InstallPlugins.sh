#!/usr/bin/env bash
# scripts/install-plugins under a home of its own: it asks CMake for a Release tree of the two
# plug-in libraries only, compiled with -g (a stand-in cmake hands it this build's libraries,
# which carry debug information), installs them without any debug section, the debug
# information, line table included, kept in the tree in a file the library names; the installed copies load in the test host; --dry-run
# changes nothing and ends with "would install"; --uninstall leaves nothing of it, the folders
# it made included, and keeps a folder the user had; a tree of another build type is refused.
#   tests/scripts/InstallPlugins.sh <root> <Thrumwell.so> <Thrumwell.vst3> <thrumwell-host>
set -u
root=$1 vst2=$2 vst3=$3 host=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The stand-in cmake notes its arguments; a configure writes the cache with the type asked for,
# a build puts this build's two libraries where a real one would.
mkdir "$scratch/bin"
cat >"$scratch/bin/cmake" <<EOF
#!/usr/bin/env bash
echo "\$*" >>"$scratch/cmake.log"
if [[ \$1 == --build ]]; then
    mkdir -p "\$2/plugins" && cp "$vst2" "\$2/plugins/Thrumwell.so" && cp -R "$vst3" "\$2/plugins/"
else
    while [[ \$# -gt 0 ]]; do
        case "\$1" in
        -B) tree=\$2 ;;
        -DCMAKE_BUILD_TYPE=*) type=\${1#*=} ;;
        esac
        shift
    done
    mkdir -p "\$tree" && echo "CMAKE_BUILD_TYPE:STRING=\$type" >"\$tree/CMakeCache.txt"
fi
EOF
chmod +x "$scratch/bin/cmake"
export PATH="$scratch/bin:$PATH" HOME="$scratch/home" THRUMWELL_BUILD_DIR="$scratch/release"
mkdir "$HOME"
install="$root/scripts/install-plugins"
debug_sections() { readelf -SW "$1" | grep -c ' \.debug_'; }
installed=("$HOME/.vst/Thrumwell.so" "$HOME/.vst3/Thrumwell.vst3/Contents/x86_64-linux/Thrumwell.so")

"$install" --dry-run >"$scratch/out" 2>&1 || fail "--dry-run: exit $?: $(cat "$scratch/out")"
tail -1 "$scratch/out" | grep -q "^install-plugins: would install the Release build" ||
    fail "--dry-run does not end with what it would install: $(tail -1 "$scratch/out")"
[[ -z $(ls -A "$HOME") && ! -e $scratch/cmake.log && ! -e $scratch/release ]] ||
    fail "--dry-run changed something: $(ls -A "$HOME") $(cat "$scratch/cmake.log" 2>/dev/null)"

for round in first again; do
    "$install" >"$scratch/out" 2>&1 || fail "install ($round): exit $?: $(tail -5 "$scratch/out")"
done
grep -qx -- "-S $root -B $scratch/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DCMAKE_C_FLAGS=-g .*" "$scratch/cmake.log" &&
    grep -qx -- "--build $scratch/release --target thrumwell_vst2_module thrumwell_vst3_module" "$scratch/cmake.log" ||
    fail "not a Release tree with debug information of the two libraries: $(cat "$scratch/cmake.log")"
tail -1 "$scratch/out" | grep -q "^install-plugins: installed the Release build of .* from $scratch/release/plugins" ||
    fail "does not say which build it installed: $(tail -1 "$scratch/out")"
for library in "${installed[@]}"; do
    [[ -f $library ]] || { fail "$library not installed"; continue; }
    [[ $(debug_sections "$library") == 0 ]] || fail "$library has debug sections: $(readelf -SW "$library" | grep ' \.debug_')"
    # The copy names its debug file, which holds what was taken out.
    link=$(readelf -p .gnu_debuglink "$library" 2>/dev/null | sed -n 's/^ *\[ *0\] *//p')
    kept=$(find "$scratch/release/debug" -name "$link" 2>/dev/null | head -1)
    [[ -n $link && -n $kept ]] || { fail "$library names no debug file in the tree (${link:-none})"; continue; }
    # Source lines for gdb, not only the symbol table.
    [[ $(debug_sections "$vst2") == 0 ]] || readelf -SW "$kept" | grep -q ' \.debug_line ' ||
        fail "$kept holds no line table"
done
[[ $(debug_sections "$vst2") != 0 ]] || echo "note: this build has no debug information to take out"
for library in "$HOME/.vst/Thrumwell.so" "$HOME/.vst3/Thrumwell.vst3"; do
    "$host" "$library" >"$scratch/scan" 2>&1 && grep -qx "name: Thrumwell" "$scratch/scan" ||
        fail "the test host does not load $library: $(head -5 "$scratch/scan")"
done

"$install" --uninstall >"$scratch/out" 2>&1 || fail "--uninstall: exit $?"
[[ -z $(ls -A "$HOME") ]] || fail "--uninstall left $(find "$HOME" -mindepth 1)"

# A folder the user had stays, with what else is in it.
mkdir -p "$HOME/.vst" && echo other >"$HOME/.vst/Other.so"
"$install" >/dev/null 2>&1 && "$install" --uninstall >/dev/null 2>&1 || fail "install and --uninstall beside Other.so"
[[ $(cd "$HOME" && find . -mindepth 1 | sort | paste -sd' ' -) == "./.vst ./.vst/Other.so" ]] ||
    fail "--uninstall beside a user's plug-in left: $(cd "$HOME" && find . -mindepth 1)"

# A tree CMake keeps for another build type is not made Release behind the user's back.
mkdir "$scratch/other" && echo "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo" >"$scratch/other/CMakeCache.txt"
THRUMWELL_BUILD_DIR="$scratch/other" "$install" >"$scratch/out" 2>&1
rc=$?
[[ $rc == 1 ]] && grep -q "is a RelWithDebInfo build, not Release" "$scratch/out" ||
    fail "a RelWithDebInfo tree: exit $rc, $(cat "$scratch/out")"

((failures == 0)) && echo "install-plugins installs a stripped Release build and removes all of it"
exit $((failures > 0))
