# The editor opens in a real window under a private X server and shows something.
source "$(dirname "$0")/common.sh"
start_xvfb

host snapshot "$BUNDLE" "$WORK/editor.png" --min-colours 3
[ -s "$WORK/editor.png" ] || fail "no PNG written"
[ "$(head -c 8 "$WORK/editor.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "not a PNG"
