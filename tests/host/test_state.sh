# The state blob survives a round trip byte for byte, in the same and in a fresh instance,
# and a saved state file restores the same parameters.
source "$(dirname "$0")/common.sh"

# The first instance creates the preset folder with a Default preset in the blob form,
# and clears hidden leftovers of interrupted writes (stale ones: a fresh one may be another
# writer's save in progress).
[ ! -e "$PRESETS" ] || fail "the preset folder exists before the first instance"
host state-check "$BUNDLE" --require-blob-form
[ -s "$PRESETS/Default.T604Preset" ] || fail "no Default preset was created"
host state-check "$BUNDLE" --require-blob-form --file "$PRESETS/Default.T604Preset"
: >"$PRESETS/.leftover.T604Preset"
touch -d '2 minutes ago' "$PRESETS/.leftover.T604Preset"
: >"$PRESETS/.inprogress.T604Preset"
host info "$BUNDLE" >/dev/null
[ ! -e "$PRESETS/.leftover.T604Preset" ] || fail "a hidden leftover survived the tidy"
[ -e "$PRESETS/.inprogress.T604Preset" ] || fail "a save in progress was deleted"
rm -f "$PRESETS/.inprogress.T604Preset"

SETTINGS=(bq_t604_hiss_sldr=40 bq_t604_modmode_sldr=0 bq_t604_output_sldr=-3.25 bq_t604_flange_btn=1)
host state-check "$BUNDLE" --require-blob-form "${SETTINGS[@]}"

host state-save "$BUNDLE" "$WORK/state.bin" "${SETTINGS[@]}"
saved=$(host state-load "$BUNDLE" "$WORK/state.bin")
expected=$(host params "$BUNDLE" "${SETTINGS[@]}")
[ "$saved" = "$expected" ] || { diff <(echo "$saved") <(echo "$expected"); fail "a loaded state differs"; }
host state-check "$BUNDLE" --file "$WORK/state.bin"

# --preset restores a state file before the id=value pairs apply on top of it.
with_preset=$(host params "$BUNDLE" --preset "$WORK/state.bin")
[ "$with_preset" = "$expected" ] || fail "--preset did not restore the saved settings"
on_top=$(host params "$BUNDLE" --preset "$WORK/state.bin" bq_t604_hiss_sldr=7 | sed -n 15p | cut -f7)
[ "$on_top" = "value=7%" ] || fail "a pair after --preset did not apply: $on_top"
