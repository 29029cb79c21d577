#!/usr/bin/env bash
# The main job's output (thrumwell-host <library> in.wav out.wav) replaces the old one only
# whole: killed at 200 random moments it leaves the old output or the new one, never a part;
# a write-protected output is refused (also for root), and so is a missing folder or a folder,
# each with its reason (the hint about a write-protected file only where one is in the way); as
# root, on a full file system, the old output stays. An unknown --set name lists the names there
# are, also the VST3 bundle's 137 in lines of up to 100 columns. Of a file cut short it says what
# was read.
#   tests/scripts/MainJobOutput.sh <thrumwell-host> <plug-in library> [kills] [VST3 bundle]
set -u
host=$1 library=$2 kills=${3:-200} bundle=${4:-}
dir=$(mktemp -d) || exit 1
trap 'mountpoint -q "$dir/small" 2>/dev/null && umount "$dir/small"; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

sox -q -n -r 48000 -b 24 -c 2 "$dir/old.wav" synth 0.5 sine 100 &&
    sox -q -n -r 48000 -b 24 -c 2 "$dir/new.wav" synth 20 sine 200 || fail "sox made no inputs"
"$host" "$library" "$dir/old.wav" "$dir/ref-old.wav" > /dev/null && "$host" "$library" "$dir/new.wav" "$dir/ref-new.wav" > /dev/null ||
    fail "the main job did not run"
start=$(date +%s%N)
"$host" "$library" "$dir/new.wav" "$dir/timed.wav" > /dev/null || fail "the timed run failed"
span_ms=$(( ($(date +%s%N) - start) / 1000000 + 1 ))

# Kills anywhere from the start to a little after the run's usual end.
old=0 new=0
for ((i = 0; i < kills; i++)); do
    cp "$dir/ref-old.wav" "$dir/out.wav"
    "$host" "$library" "$dir/new.wav" "$dir/out.wav" > /dev/null 2>&1 &
    pid=$!
    sleep "$(awk -v r=$RANDOM -v s="$span_ms" 'BEGIN { printf "%.4f", r / 32768 * s * 1.2 / 1000 }')"
    kill -9 "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    if cmp -s "$dir/out.wav" "$dir/ref-old.wav"; then
        old=$((old + 1))
    elif cmp -s "$dir/out.wav" "$dir/ref-new.wav"; then
        new=$((new + 1))
    else
        fail "kill $i left a partial output ($(stat -c %s "$dir/out.wav") bytes)"
    fi
done
echo "$kills kills: $old left the old output, $new the new one, none a partial file (a run takes ${span_ms} ms)"
# The temporaries of killed runs go with the next run's save.
"$host" "$library" "$dir/old.wav" "$dir/out.wav" > /dev/null || fail "a run after the kills failed"
leftovers=$(find "$dir" -name 'out.wav.~*' | wc -l)
[[ $leftovers == 0 ]] || fail "$leftovers temporaries of killed runs are left"

# Refusals name their reason and change nothing.
refused() { # <output> <reason> <hint: 1 when a write-protected file is in the way>
    "$host" "$library" "$dir/new.wav" "$1" > /dev/null 2> "$dir/stderr" && fail "$1 was written"
    grep -q "^thrumwell-host: $1: the file could not be made: .*" "$dir/stderr" && grep -qF "Error: \"$2\"." "$dir/stderr" ||
        { cat "$dir/stderr"; fail "$1 not refused with \"$2\""; }
    [[ $(grep -c "Make sure there is no write-protected file already existing" "$dir/stderr") == "$3" ]] ||
        { cat "$dir/stderr"; fail "$1: the write-protected file hint is $( (($3)) && echo missing || echo wrong) here"; }
}
cp "$dir/ref-old.wav" "$dir/locked.wav" && chmod 0444 "$dir/locked.wav"
refused "$dir/locked.wav" "Permission denied" 1
cmp -s "$dir/locked.wav" "$dir/ref-old.wav" || fail "a write-protected output changed"
refused "$dir/no/folder/out.wav" "No such file or directory" 0
[[ -e $dir/no ]] && fail "a folder was made for the output"
mkdir "$dir/folder"
refused "$dir/folder" "Is a directory" 0

"$host" "$library" --set sub=0.5 "$dir/new.wav" "$dir/named.wav" > /dev/null 2> "$dir/stderr" && fail "--set sub was taken"
grep -q '^thrumwell-host: no parameter named "sub"; the names are .*"Sub"' "$dir/stderr" ||
    { cat "$dir/stderr"; fail "an unknown --set name does not list the names"; }
if [[ -n $bundle && -e $bundle ]]; then
    "$host" "$bundle" --set sub=0.5 "$dir/new.wav" "$dir/named.wav" > /dev/null 2> "$dir/stderr" && fail "VST3: --set sub was taken"
    grep -q '^thrumwell-host: no parameter named "sub"; the names are .*"Sub"' "$dir/stderr" &&
        grep -q '"MIDI CC 129" (or give a row identifier)$' "$dir/stderr" && [[ $(wc -L < "$dir/stderr") -le 100 ]] ||
        { cat "$dir/stderr"; fail "VST3: an unknown --set name does not list the names in lines of up to 100 columns"; }
fi

# A file cut short (a header that promises 20 s, data of about 1 s) is processed as far as it
# goes, and said so.
head -c $((48000 * 6)) "$dir/new.wav" > "$dir/cut.wav"
"$host" "$library" "$dir/cut.wav" "$dir/cut-out.wav" > "$dir/stdout" 2>&1 &&
    grep -qx "$dir/cut.wav: cut short: its header gives 20.00 s, its data holds 1.00 s; the 1.00 s read are processed" "$dir/stdout" ||
    { cat "$dir/stdout"; fail "a file cut short is not said so"; }
"$host" "$library" "$dir/new.wav" "$dir/whole.wav" | grep -q "cut short" && fail "a whole file is said to be cut short"

# A full file system: only where this test may mount one (as root).
mkdir "$dir/small"
if [[ $(id -u) == 0 ]] && mount -t tmpfs -o size=1m tmpfs "$dir/small" 2> /dev/null; then
    cp "$dir/ref-old.wav" "$dir/small/out.wav"
    "$host" "$library" "$dir/new.wav" "$dir/small/out.wav" > /dev/null 2> "$dir/stderr" && fail "a full disk took the output"
    grep -q "the file could not be written (the old one is kept)" "$dir/stderr" || { cat "$dir/stderr"; fail "full disk: no message"; }
    cmp -s "$dir/small/out.wav" "$dir/ref-old.wav" || fail "a full disk lost the old output"
    [[ $(ls "$dir/small" | wc -l) == 1 ]] || fail "a full disk left a temporary: $(ls "$dir/small")"
    umount "$dir/small"
    echo "a full file system keeps the old output"
else
    echo "full file system not tried: mounting one needs root"
fi
echo "the main job's output: replaced whole or not at all"
