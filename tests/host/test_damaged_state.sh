# Damaged preset files are neither read nor rewritten, and damaged state blobs change nothing.
source "$(dirname "$0")/common.sh"
TABLE="$(dirname "$0")/parameter_table.tsv"

# A valid blob with changed settings, to damage in several ways.
host state-save "$BUNDLE" "$WORK/good.bin" bq_t604_decilp_sldr=2k bq_t604_hiss_sldr=40 >/dev/null
size=$(stat -c %s "$WORK/good.bin")
[ "$size" -gt 100 ] || fail "the saved state is too small ($size bytes)"

mkdir -p "$PRESETS"
head -c $((size / 2)) "$WORK/good.bin" >"$PRESETS/Default.T604Preset"          # truncated Default
pseudo_random_bytes 777 noise >"$PRESETS/Noise.T604Preset"                        # random bytes
sed "s/<T604>/<T60X>/; s/<\/T604>/<\/T60X>/" "$WORK/good.bin" >"$WORK/renamed.bin"          # wrong root tag
head -c $((size - 40)) "$WORK/good.bin" >"$PRESETS/Cut.T604Preset"
cp -a "$PRESETS" "$WORK/before"

# A new instance tidies the folder: damaged files stay as they were, and the damaged
# Default is not loaded, so every parameter is at its default.
host params "$BUNDLE" --ids-file "$TABLE" --expect-defaults >/dev/null
for f in Default Noise Cut; do
    cmp -s "$WORK/before/$f.T604Preset" "$PRESETS/$f.T604Preset" || fail "$f.T604Preset was rewritten"
done

# Damaged blobs handed to the plug-in change nothing.
head -c 0 "$WORK/good.bin" >"$WORK/empty.bin"
head -c 20 "$WORK/good.bin" >"$WORK/short.bin"
pseudo_random_bytes 4096 random >"$WORK/random.bin"
reference=$(host params "$BUNDLE" bq_t604_flutterperc_sldr=55 bq_t604_tapemode_sldr=1)
for blob in empty short random renamed; do
    after=$(host state-load "$BUNDLE" "$WORK/$blob.bin" bq_t604_flutterperc_sldr=55 bq_t604_tapemode_sldr=1)
    [ "$after" = "$reference" ] || { diff <(echo "$reference") <(echo "$after"); fail "the $blob blob changed the state"; }
done

# The intact blob does restore its settings.
restored=$(host state-load "$BUNDLE" "$WORK/good.bin")
[ "$(sed -n 11p <<<"$restored" | cut -f7)" = "value=2.0 kHz" ] || fail "the intact blob was not restored"
