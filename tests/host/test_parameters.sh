# The host sees parameters with names and value texts, and can set them.
source "$(dirname "$0")/common.sh"

list=$(host params "$BUNDLE" --expect-defaults)
echo "$list"
[ "$(grep -c . <<<"$list")" -ge 1 ] || fail "no parameters listed"
while IFS=$'\t' read -r index id name def min max value; do
    [ -n "$name" ] || fail "parameter $index has no name"
    [ "${def#default=}" != "" ] || [ "$name" = "InfoDump" ] || fail "parameter $name has no default text"
done <<<"$list"

# Setting by index and by name reaches the plug-in (the last parameter, set to its maximum).
last=$(( $(grep -c . <<<"$list") - 1 ))
row=$(sed -n "$((last + 1))p" <<<"$list")
name=$(cut -f3 <<<"$row")
max_text=$(cut -f6 <<<"$row"); max_text=${max_text#max=}
by_index=$(host params "$BUNDLE" "#$last=@1" | sed -n "$((last + 1))p")
[ "$(cut -f7 <<<"$by_index")" = "value=$max_text" ] || fail "setting #$last to its maximum did not stick: $by_index"
by_name=$(host params "$BUNDLE" "$name=@1" | sed -n "$((last + 1))p")
[ "$by_name" = "$by_index" ] || fail "setting $name by name failed: $by_name"

# An unknown parameter is an error, not silently ignored.
if "$HOST" params "$BUNDLE" "no_such_parameter=1" >/dev/null 2>&1; then
    fail "an unknown parameter was accepted"
fi
