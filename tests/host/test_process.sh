# Float and double processing, mono and stereo, with block sizes that change every block.
source "$(dirname "$0")/common.sh"

for channels in 1 2; do
    host process "$BUNDLE" --precision float --channels "$channels" --signal sine --seconds 0.3 \
        --blocks 512,1,64,17,2048,5 --prepare 2048 --expect-signal
    host process "$BUNDLE" --precision float --channels "$channels" --signal noise --rate 96000 --seconds 0.2 \
        --blocks 4096,333 --expect-signal --expect-no-denormals
done

for channels in 1 2; do
    host process "$BUNDLE" --precision double --channels "$channels" --signal sine --seconds 0.3 \
        --blocks 256,3,1024 --prepare 1024 --expect-signal
    host process "$BUNDLE" --precision double --channels "$channels" --signal dc --rate 22050 --seconds 0.2 \
        --blocks 8192 --expect-no-denormals
done

# An impulse comes out no earlier than it went in.
impulse=$(host process "$BUNDLE" --signal impulse --seconds 0.1 --blocks 64)
first=$(grep '^first non-zero: ' <<<"$impulse" | cut -d' ' -f3)
[ "$first" -ge 0 ] || fail "the impulse vanished"

# Audio from a file through the host and back.
host process "$BUNDLE" --signal sweep --seconds 0.2 --channels 2 --out "$WORK/in.wav" --bits 32 >/dev/null
host process "$BUNDLE" --in "$WORK/in.wav" --out "$WORK/out.wav" --blocks 100 --expect-signal
[ -s "$WORK/out.wav" ] || fail "no output file"

# Blocks longer than the prepared maximum break the VST3 contract: the host refuses them.
if "$HOST" process "$BUNDLE" --blocks 1024 --prepare 512 >/dev/null 2>&1; then
    fail "a block above the prepared maximum was sent"
fi

