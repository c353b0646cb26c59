# The latency a host reads once the plug-in is active, and renders that compensate it.
source "$(dirname "$0")/common.sh"

latency_of() { grep '^latency: ' <<<"$1" | cut -d' ' -f2; }
onset_of() { grep '^first non-zero: ' <<<"$1" | cut -d' ' -f3; }

le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }

# A mono 32-bit float WAV file of FRAMES samples holding one 0.5 sample at AT: written
# directly, so the input is exact and the impulse sits well past the plug-in's start.
impulse_wav() {
    local file=$1 rate=$2 frames=$3 at=$4
    {
        printf '%b' "RIFF$(le32 $((36 + frames * 4)))WAVEfmt $(le32 16)$(le16 3)$(le16 1)$(le32 "$rate")$(le32 $((rate * 4)))$(le16 4)$(le16 32)data$(le32 $((frames * 4)))"
        head -c $((at * 4)) /dev/zero
        printf '\x00\x00\x00\x3f'
        head -c $(((frames - at - 1) * 4)) /dev/zero
    } >"$file"
}

# Default switches (Modulation SW on, Flange SW off): 1.1 ms in whole samples.
for case in 44100:48 48000:52 96000:105; do
    rate=${case%%:*} expected=${case##*:}
    at=$((rate / 2))

    out=$(host process "$BUNDLE" --signal silence --seconds 0.05 --rate "$rate")
    [ "$(latency_of "$out")" = "$expected" ] || { echo "$out"; fail "process at $rate Hz printed latency $(latency_of "$out"), not $expected"; }

    impulse_wav "$WORK/in$rate.wav" "$rate" $((rate * 6 / 10)) "$at"

    # Compensated, the processed impulse lands where it went in (the wow and flutter delay
    # adds a sample or two of its own), not a latency later.
    out=$(host render "$BUNDLE" "$WORK/in$rate.wav" "$WORK/out$rate.wav" --bits 32 --compensate-latency)
    expect_line "$out" "latency: $expected (compensated)"
    onset=$(onset_of "$out")
    [ "$onset" -ge "$at" ] && [ "$onset" -le $((at + 4)) ] || { echo "$out"; fail "compensated impulse at $onset, input at $at ($rate Hz)"; }

    # Bypassed, the output is the input delayed by exactly the reported latency.
    host render "$BUNDLE" "$WORK/in$rate.wav" "$WORK/bypassed$rate.wav" --bits 32 --compensate-latency \
        bq_t604_bypass_btn=1 >/dev/null
    host compare "$WORK/in$rate.wav" "$WORK/bypassed$rate.wav" --tolerance 0 >/dev/null
done

out=$(host render "$BUNDLE" "$WORK/in48000.wav" "$WORK/plain.wav" --bits 32 bq_t604_bypass_btn=1)
expect_line "$out" "latency: 52"
[ "$(onset_of "$out")" = 24052 ] || { echo "$out"; fail "uncompensated bypassed impulse at $(onset_of "$out")"; }
host compare "$WORK/in48000.wav" "$WORK/plain.wav" --offset 52 --tolerance 0 >/dev/null

# info prepares at 44.1 kHz.
expect_line "$(host info "$BUNDLE")" "latency: 48"

# No latency with Flange SW on or Modulation SW off.
for switch in bq_t604_flange_btn=1 bq_t604_wfactv_btn=0; do
    out=$(host process "$BUNDLE" --signal silence --seconds 0.05 "$switch")
    [ "$(latency_of "$out")" = 0 ] || { echo "$out"; fail "latency $(latency_of "$out") with $switch"; }
done
