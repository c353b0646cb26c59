# Offline rendering of WAV files through the bundle, at every output bit depth, with a preset.
source "$(dirname "$0")/common.sh"

# Bits per sample from the WAV file's "fmt " chunk (it may follow a JUNK chunk).
bits_of() {
    local at
    at=$(grep -obUa "fmt " "$1" | head -n1 | cut -d: -f1)
    od -An -tu2 -j $((at + 22)) -N2 "$1" | tr -d ' '
}

host process "$BUNDLE" --signal sweep --seconds 0.25 --channels 2 --rate 44100 --out "$WORK/stereo.wav" --bits 24 >/dev/null
host process "$BUNDLE" --signal noise --seconds 0.1 --channels 1 --rate 96000 --level 0.9 --out "$WORK/mono.wav" --bits 16 >/dev/null

for bits in 16 24 32; do
    out=$(host render "$BUNDLE" "$WORK/stereo.wav" "$WORK/out$bits.wav" --bits "$bits")
    echo "$out"
    grep -q "^rendered: 11025 frames, 2 channel(s), 44100 Hz, $bits-bit" <<<"$out" || fail "render summary"
    [ "$(bits_of "$WORK/out$bits.wav")" = "$bits" ] || fail "$bits-bit output has $(bits_of "$WORK/out$bits.wav") bits"
done

out=$(host render "$BUNDLE" "$WORK/mono.wav" "$WORK/mono_out.wav" --block 77 --precision float)
grep -q "^rendered: 9600 frames, 1 channel(s), 96000 Hz, 24-bit" <<<"$out" || fail "mono render: $out"

# A preset file and id=value pairs on top of it.
host state-save "$BUNDLE" "$WORK/preset.T604Preset" >/dev/null
last=$(( $(host params "$BUNDLE" | grep -c .) - 1 ))
if [ -s "$WORK/preset.T604Preset" ]; then
    host render "$BUNDLE" "$WORK/stereo.wav" "$WORK/preset_out.wav" --preset "$WORK/preset.T604Preset" "#$last=@0"
fi

# Bad input fails clearly.
if "$HOST" render "$BUNDLE" "$WORK/missing.wav" "$WORK/x.wav" >/dev/null 2>&1; then fail "a missing input was accepted"; fi
if "$HOST" render "$BUNDLE" "$WORK/stereo.wav" "$WORK/x.wav" --bits 12 >/dev/null 2>&1; then fail "12-bit output was accepted"; fi
if "$HOST" render "$BUNDLE" "$WORK/stereo.wav" "$WORK/x.wav" --preset "$WORK/missing" >/dev/null 2>&1; then fail "a missing preset was accepted"; fi

# The compare command: a file equals itself, and a tolerance catches a real difference.
same=$(host compare "$WORK/out24.wav" "$WORK/out24.wav" --tolerance 0)
expect_line "$same" "max difference: 0.000000000"
if "$HOST" compare "$WORK/stereo.wav" "$WORK/stereo.wav" --offset 50 --tolerance 1e-6 >/dev/null 2>&1; then
    fail "a shifted sweep compared as equal"
fi
