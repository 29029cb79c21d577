# Sourced by the scripts (not run): what they share. Each script sets `usage` first.

# The usage on --help (exit 0); on anything else the caller did not take, the usage on stderr
# and exit 2.
show_usage() { echo "$usage"; exit 0; }
refuse_argument() {
    echo "${0##*/}: unknown argument '$1'" >&2
    echo "$usage" >&2
    exit 2
}

# The build folder: THRUMWELL_BUILD_DIR when set, else the script's default under the checkout. A
# relative THRUMWELL_BUILD_DIR is taken from the checkout's root whatever folder the script runs
# in (and whatever folder it changes into later), as the README writes it.
#   build=$(build_folder "$root" build)
build_folder() {
    local folder=${THRUMWELL_BUILD_DIR:-$2}
    [[ $folder == /* ]] || folder=$1/$folder
    echo "$folder"
}

# A build folder the user cannot write ends in hundreds of CMake errors that never name it:
# checked before anything else runs.
check_build_folder() {
    local folder=$1 probe=$1
    while [[ ! -e $probe && $probe != / ]]; do probe=$(dirname "$probe"); done
    if [[ ! -d $probe || ! -w $probe ]] || [[ -e $folder/CMakeCache.txt && ! -w $folder/CMakeCache.txt ]]; then
        echo "${0##*/}: cannot write the build folder $folder; set THRUMWELL_BUILD_DIR to a folder" \
            "you can write, e.g. THRUMWELL_BUILD_DIR=\$HOME/thrumwell-build $0" >&2
        exit 1
    fi
}
