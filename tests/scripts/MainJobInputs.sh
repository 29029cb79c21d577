#!/usr/bin/env bash
# The main job (scripts/run) on inputs a newcomer brings, in a run folder that holds the user's
# own files: an MP3 of a tenth of a second (shorter than the spectrum's analysis window) runs
# through both formats and gets its picture; an earlier run's output given as the input is
# processed; of a WAV cut short it says how much was read; a file it cannot decode fails and
# leaves none of an earlier run's outputs behind.
# The user's files stay byte-equal all along, also those under names the job's outputs resemble,
# and a user's file under a name the job writes stops it before it writes anything. scripts/test
# runs it after the suite, on the tree it just built.
#   tests/scripts/MainJobInputs.sh <root>
set -u
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# What the job starts (the render tool's GL driver keeps a shader cache) writes here, not into
# the user's folders; the build it checks keeps the user's ccache.
if command -v ccache >/dev/null; then export CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}; fi
export HOME=$scratch/home XDG_CACHE_HOME=$scratch/home/.cache XDG_CONFIG_HOME=$scratch/home/.config \
    XDG_DATA_HOME=$scratch/home/.local/share XDG_STATE_HOME=$scratch/home/.local/state
mkdir -p "$HOME"
run=$scratch/run
export THRUMWELL_RUN_DIR=$run
mkdir -p "$run" "$scratch/kept"
outputs=(input.wav output-VST3.wav output-VST3-sub50.wav output-VST2.wav output-VST2-sub50.wav spectra.png)
# What a user keeps in a folder such as ~/Music: the input, and files named like the job's.
sox -q -n -r 44100 -c 1 "$scratch/short.wav" synth 0.1 sine 40 && lame --quiet "$scratch/short.wav" "$run/short.mp3" ||
    exit 1
# A WAV cut short: its header gives 2 s, its data holds 1 s.
sox -q -n -r 48000 -c 2 -b 16 "$scratch/whole.wav" synth 2 sine 40 vol 0.5 && head -c $((44 + 48000 * 4)) "$scratch/whole.wav" >"$run/cut.wav" ||
    exit 1
mine=(short.mp3 cut.wav output-mix-final.wav output-.wav input.wav.bak spectra.png.old notes.txt)
for name in "${mine[@]:2}"; do head -c 4096 /dev/urandom >"$run/$name"; done
for name in "${mine[@]}"; do cp -p "$run/$name" "$scratch/kept/"; done
# The user's files are as they were, and the folder holds nothing else but the job's own.
untouched() { # <after what>
    local name
    for name in "${mine[@]}"; do
        cmp -s "$run/$name" "$scratch/kept/$name" || fail "$1: the user's $name changed or went"
    done
    for name in $(ls -A "$run"); do
        [[ " ${mine[*]} ${outputs[*]} .thrumwell-run " == *" $name "* ]] || fail "$1 left $name in the run folder"
    done
}
# The log without what the build printed.
said() { grep -v '^\[' "$scratch/log" | grep -vE '^(ninja|-- )'; }

if ! "$root/scripts/run" "$run/short.mp3" >"$scratch/log" 2>&1; then
    tail -20 "$scratch/log"
    fail "scripts/run on a 0.1 s MP3 in a folder of the user's"
fi
for name in "${outputs[@]}"; do
    [[ -s $run/$name ]] || fail "scripts/run on a 0.1 s MP3 made no $name"
done
grep -c "sub-octave band 18-25 Hz: RMS -[0-9.]* dBFS" "$scratch/log" | grep -qx 5 ||
    { cat "$scratch/log"; fail "not every band figure printed"; }
grep -q "^note: the file is shorter than 0.8 s: its band figures are over the whole file" "$scratch/log" ||
    fail "no word that the band figures of a 0.1 s file mean little"
grep -qF "your file: $run/short.mp3, 1 channel(s) at 44100 Hz (made 48 kHz stereo: the one channel on both, rate converted)" \
    "$scratch/log" || { said; fail "what making the MP3 48 kHz stereo did is not said"; }
untouched "a run on the user's MP3"

# An earlier run's output as the input: read before its name is replaced, and processed.
cp "$run/output-VST3.wav" "$scratch/earlier.wav"
if ! "$root/scripts/run" "$run/output-VST3.wav" >"$scratch/log" 2>&1; then
    said
    fail "scripts/run on an earlier run's output"
fi
grep -qF "your file: $run/output-VST3.wav, 2 channel(s) at 48000 Hz (already 48 kHz stereo)" "$scratch/log" ||
    { said; fail "scripts/run on an earlier output did not take it as it was"; }
[[ $(soxi -s "$run/input.wav") == $(soxi -s "$scratch/earlier.wav") ]] ||
    fail "the input made of an earlier output is $(soxi -s "$run/input.wav") frames long, not $(soxi -s "$scratch/earlier.wav")"
# The same samples, as 24 bits hold them.
difference=$(sox -m -v 1 "$scratch/earlier.wav" -v -1 "$run/input.wav" -n stats 2>&1 | awk '/^Pk lev dB/ {print $4}')
awk -v d="$difference" 'BEGIN {exit !(d == "-inf" || d < -120)}' ||
    fail "the input made of an earlier output differs from it by $difference dBFS"
for name in "${outputs[@]}"; do
    [[ -s $run/$name ]] || fail "scripts/run on an earlier output made no $name"
done
untouched "a run on an earlier output"

"$root/scripts/run" "$run/cut.wav" >"$scratch/log" 2>&1 || { said; fail "scripts/run on a WAV cut short"; }
grep -qx "note: $run/cut.wav is cut short: its header gives 2.00 s, its data holds 1.00 s; the 1.00 s read are processed" \
    "$scratch/log" || { said; fail "scripts/run does not say that a WAV is cut short"; }
grep -q "cut short" <(said | grep -v "^note: $run/cut.wav") && fail "more than the input is said to be cut short"
untouched "a run on a WAV cut short"

echo "not audio" >"$scratch/bad.wav"
if "$root/scripts/run" "$scratch/bad.wav" >"$scratch/log" 2>&1; then
    fail "scripts/run took a file that is no audio"
fi
# One line that says what is wrong, after whatever the build printed.
said >"$scratch/said"
[[ $(wc -l <"$scratch/said") == 1 ]] && grep -q "^run: $scratch/bad.wav: not an audio file sox reads" "$scratch/said" ||
    { cat "$scratch/said"; fail "scripts/run on a file that is no audio said the above"; }
for name in "${outputs[@]}"; do
    [[ -e $run/$name ]] && fail "$name of an earlier run left beside a failed one"
done
untouched "a run on a file that is no audio"

# A user's file under a name the job writes: named, and nothing written.
theirs=$scratch/theirs
mkdir "$theirs"
head -c 4096 /dev/urandom >"$theirs/spectra.png"
cp "$theirs/spectra.png" "$scratch/their-spectra.png"
if THRUMWELL_RUN_DIR=$theirs "$root/scripts/run" >"$scratch/log" 2>&1; then
    fail "scripts/run wrote into a folder with the user's own spectra.png"
fi
said >"$scratch/said"
grep -qx "run: $theirs/spectra.png is not a file of an earlier run, so it stays as it is: .*" "$scratch/said" ||
    { cat "$scratch/said"; fail "a user's file under a name the job writes is not named"; }
cmp -s "$theirs/spectra.png" "$scratch/their-spectra.png" && [[ $(ls -A "$theirs") == spectra.png ]] ||
    fail "scripts/run touched a folder with the user's own spectra.png: $(ls -A "$theirs")"
echo "scripts/run: the user's files in its folder stay as they were; an earlier output, a 0.1 s MP3, a WAV cut short" \
    "and a file it cannot decode are each handled"
