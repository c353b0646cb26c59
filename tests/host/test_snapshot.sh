# The editor opens in a real window under a private X server at its default size, and its
# meters, input knob and preset box sit where the layout puts them. Art may change: pictures
# are found by what changes when their setting changes (confined to their own rectangle), and
# the preset box by its fill colour, which the code draws.
source "$(dirname "$0")/common.sh"
start_xvfb

snapshot() { # OUT.png [host arguments...]
    local out=$1
    shift
    local text
    text=$(host snapshot "$BUNDLE" "$out" --min-colours 3 "$@")
    expect_line "$text" "size: 784x630"
}

# Writes the blob IN with its XML text edited by the sed expression to OUT, in the plug-in's
# own blob form: "VC2!", the text's byte count (32-bit little endian), the text, a zero byte.
blob_with() { # IN OUT SED-EXPRESSION
    local xml n
    xml=$(tail -c +9 "$1" | tr -d '\0' | sed "$3")
    n=$(printf '%s' "$xml" | wc -c)
    {
        printf 'VC2!'
        printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))"
        printf '%s' "$xml"
        printf '\0'
    } >"$2"
}

# The value after "key" on the line of the named region, e.g. field "$out" box changed.
field() { # TEXT REGION KEY
    sed -n "s/^region $2: .*\b$3 \([0-9]*\).*/\1/p" <<<"$1"
}

outside() { # TEXT
    sed -n 's/^changed-outside: //p' <<<"$1"
}

# Regions in pixels of the 784 x 630 window (FX page shown, lower bar hidden; one design unit
# is one pixel). The main page starts at 25 + 330 + 1 = 356; its grid is twice the units.
LEFT_METER=196,381,202,101    # grid 392,50 404x203
RIGHT_METER=398,381,202,101   # grid 796,50 404x203
INPUT_KNOB=240,494,80,115     # grid 481,277 160x230
# Preset bar at x (int)((int)(784 - 225) * 0.5) = 279, y 4, 225 x 19; the box is 125 wide,
# centred in it.
PRESET_BOX=329,4,125,19

snapshot "$WORK/default.png"
[ "$(head -c 8 "$WORK/default.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "not a PNG"
[ "$(od -An -tu1 -j16 -N8 "$WORK/default.png" | tr -s ' ' | sed 's/^ //')" = "0 0 3 16 0 0 2 118" ] ||
    fail "the PNG is not 784 x 630"

# Preset box: mostly its grey fill (the text covers the rest).
out=$(host image-regions "$WORK/default.png" --colour c9c9c9 box=$PRESET_BOX)
[ "$(field "$out" box colour-share)" -ge 600 ] || { echo "$out"; fail "no preset box at $PRESET_BOX"; }

# Changed settings repaint their own controls and nothing else: Input +18 dB turns the knob,
# the Classic theme swaps the meter faces, another preset name rewrites the box.
host state-save "$BUNDLE" "$WORK/state.bin" >/dev/null
blob_with "$WORK/state.bin" "$WORK/changed.bin" \
    's#id="bq_t604_presetname" value="[^"]*"#id="bq_t604_presetname" value="Zz Other Name"#; s#</T604>#<EXTRA id="bq_metertheme_btn" value="2"/></T604>#'
snapshot "$WORK/changed.png" --preset "$WORK/changed.bin" bq_t604_input_sldr=18

out=$(host image-regions "$WORK/changed.png" --against "$WORK/default.png" \
    knob=$INPUT_KNOB left=$LEFT_METER right=$RIGHT_METER box=$PRESET_BOX)
for check in knob:5 left:200 right:200 box:50; do
    region=${check%%:*}
    [ "$(field "$out" "$region" changed)" -ge "${check#*:}" ] || { echo "$out"; fail "nothing changed in the $region region"; }
done
[ "$(outside "$out")" -le 100 ] || { echo "$out"; fail "pixels changed outside the regions of the changed settings"; }
