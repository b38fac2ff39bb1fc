#!/usr/bin/env bash
# Generates the ringtones and the call-waiting tone with sox. The results are committed; run this again
# after changing a melody.
#
#   app/assets/sounds/make-sounds.sh
#
# Each ringtone is a short melody followed by a pause, so that it loops naturally while a call rings.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=16000
format=(-r "$rate" -c 1 -b 16)

# note <file> <seconds> <voice> <pitch>: one note; pitch is a note name (C5, F#4) or "rest".
note() {
    local file=$1 length=$2 voice=$3 pitch=$4
    if [ "$pitch" = rest ]; then
        sox -n "${format[@]}" "$file" trim 0 "$length"
        return
    fi
    case $voice in
        pluck) sox -n "${format[@]}" "$file" synth "$length" pluck "$pitch" fade 0.005 "$length" 0.04 ;;
        bell) sox -n "${format[@]}" "$file" synth "$length" sine "$pitch" sine "$pitch" remix 1,2 \
                  fade q 0.005 "$length" "$length" ;;
        marimba) sox -n "${format[@]}" "$file" synth "$length" sine "$pitch" fade l 0.003 "$length" "$length" ;;
        soft) sox -n "${format[@]}" "$file" synth "$length" triangle "$pitch" fade h 0.02 "$length" 0.08 ;;
        beep) sox -n "${format[@]}" "$file" synth "$length" square "$pitch" lowpass 1800 fade 0.005 "$length" 0.01 ;;
        ring) sox -n "${format[@]}" "$file" synth "$length" sine 440 sine 480 remix 1,2 tremolo 20 90 \
                  fade 0.01 "$length" 0.02 ;;
        *) echo "unknown voice $voice" >&2; exit 1 ;;
    esac
}

# melody <out file> <voice> <seconds per beat> <note[:beats]>...
melody() {
    local out=$1 voice=$2 beat=$3
    shift 3
    local parts=() index=0
    for token in "$@"; do
        local pitch=${token%%:*} beats=1
        [ "$token" != "$pitch" ] && beats=${token#*:}
        local length
        length=$(awk -v b="$beat" -v n="$beats" 'BEGIN { printf "%.3f", b * n }')
        note "$work/n$index.wav" "$length" "$voice" "$pitch"
        parts+=("$work/n$index.wav")
        index=$((index + 1))
    done
    sox "${parts[@]}" "$work/melody.wav"
    sox "$work/melody.wav" "$out" norm -3
}

melody Ringtone1.wav pluck 0.14 C5 E5 G5 C6:2 rest C5 E5 G5 C6:2 rest:6
melody Ringtone2.wav ring 0.4 x x:0.5 rest:0.5 x x:0.5 rest:4
melody Ringtone3.wav marimba 0.16 G5 E5 C5 G4 rest G5 E5 C5 G4:2 rest:6
melody Ringtone4.wav bell 0.32 B5 G5 A5 D5:2 rest D5 A5 B5 G5:2 rest:3
melody Ringtone5.wav beep 0.07 E6 G6 E6 G6 rest:2 E6 G6 E6 G6 rest:2 E6 G6 E6 G6 rest:12
melody Ringtone6.wav soft 0.18 A4 C5 E5 A5:2 G5 E5:2 rest:6
melody Ringtone7.wav soft 0.12 C5 D5 E5 G5 A5 G5 E5 D5 C5:2 rest:10
melody Ringtone8.wav bell 0.36 D4 A4 D4 A4 F4 C5:2 rest:3
melody Ringtone9.wav marimba 0.06 E6 C6 E6 C6 E6 C6 E6 C6 rest:6 E6 C6 E6 C6 E6 C6 E6 C6 rest:20
melody Ringtone10.wav pluck 0.15 F5 A5:0.5 C6:1.5 A5 F5 rest D5 F5:0.5 A5:1.5 G5:2 rest:6

# The default ringtone: the Merovox signature, a plucked phrase over a soft bell.
melody "$work/lead.wav" pluck 0.15 G5 B5 D6 G6:2 rest D6 E6 D6 B5:2 rest:5
melody "$work/pad.wav" bell 0.6 G4:2 D5:2 rest:1.75
sox -m "$work/lead.wav" "$work/pad.wav" "$work/default.wav" norm -3
sox "$work/default.wav" -C 48 file_example_MP3_700KB.mp3

# The call-waiting tone: two short, quiet 440 Hz beeps.
melody "$work/wait.wav" marimba 0.2 A4 rest A4 rest:2
sox "$work/wait.wav" -C 48 call_wait.mp3 vol 0.5
