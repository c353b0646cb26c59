# The state blob survives a round trip byte for byte, in the same and in a fresh instance,
# and a saved state file restores the same parameters.
source "$(dirname "$0")/common.sh"

check=$(host state-check "$BUNDLE")
echo "$check"
if grep -qx "blob: 0 bytes" <<<"$check"; then
    echo "the plug-in stores no state yet: nothing more to check"
    exit 0
fi
host state-check "$BUNDLE" "#0=@1"

host state-save "$BUNDLE" "$WORK/state.bin" "#0=@1"
saved=$(host state-load "$BUNDLE" "$WORK/state.bin")
expected=$(host params "$BUNDLE" "#0=@1")
[ "$saved" = "$expected" ] || { diff <(echo "$saved") <(echo "$expected"); fail "a loaded state differs"; }
host state-check "$BUNDLE" --file "$WORK/state.bin"
