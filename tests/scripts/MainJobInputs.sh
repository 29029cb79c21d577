#!/usr/bin/env bash
# The main job (scripts/run) on inputs a newcomer brings: a file it cannot decode fails and
# leaves none of an earlier run's outputs behind; an MP3 of a tenth of a second (shorter than
# the spectrum's analysis window) runs through both formats and gets its picture. scripts/test
# runs it after the suite, on the tree it just built.
#   tests/scripts/MainJobInputs.sh <root>
set -u
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export THRUMWELL_RUN_DIR="$scratch/run"
mkdir -p "$THRUMWELL_RUN_DIR"
outputs=(output-VST3.wav output-VST3-sub50.wav output-VST2.wav output-VST2-sub50.wav spectra.png)
for name in "${outputs[@]}"; do echo stale >"$THRUMWELL_RUN_DIR/$name"; done
echo "not audio" >"$scratch/bad.wav"
if "$root/scripts/run" "$scratch/bad.wav" >"$scratch/log" 2>&1; then
    echo "FAIL: scripts/run took a file that is no audio"
    exit 1
fi
# One line that says what is wrong, after whatever the build printed.
grep -v '^\[' "$scratch/log" | grep -vE '^(ninja|-- )' >"$scratch/said"
[[ $(wc -l <"$scratch/said") == 1 ]] && grep -q "^run: $scratch/bad.wav: not an audio file sox reads" "$scratch/said" ||
    { echo "FAIL: scripts/run on a file that is no audio said:"; cat "$scratch/said"; exit 1; }
for name in "${outputs[@]}"; do
    [[ -e $THRUMWELL_RUN_DIR/$name ]] && { echo "FAIL: $name of an earlier run left beside a failed one"; exit 1; }
done

sox -q -n -r 44100 -c 1 "$scratch/short.wav" synth 0.1 sine 40 && lame --quiet "$scratch/short.wav" "$scratch/short.mp3" ||
    exit 1
if ! "$root/scripts/run" "$scratch/short.mp3" >"$scratch/log" 2>&1; then
    echo "FAIL: scripts/run on a 0.1 s MP3:"
    tail -20 "$scratch/log"
    exit 1
fi
for name in "${outputs[@]}"; do
    [[ -s $THRUMWELL_RUN_DIR/$name && $(head -c 5 "$THRUMWELL_RUN_DIR/$name") != stale ]] ||
        { echo "FAIL: scripts/run on a 0.1 s MP3 made no $name"; exit 1; }
done
grep -c "sub-octave band 18-25 Hz: RMS -[0-9.]* dBFS" "$scratch/log" | grep -qx 5 ||
    { echo "FAIL: not every band figure printed:"; cat "$scratch/log"; exit 1; }
grep -q "^note: the file is shorter than the band filter" "$scratch/log" ||
    { echo "FAIL: no word that the band figures of a 0.1 s file mean little"; exit 1; }
echo "scripts/run: a file it cannot decode fails cleanly; a 0.1 s MP3 runs"
