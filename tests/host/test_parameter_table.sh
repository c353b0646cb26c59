# The host sees the 35 parameters in their order, with their ids, names, defaults and
# value texts, and the ids, texts and typed values reach the plug-in.
source "$(dirname "$0")/common.sh"
TABLE="$(dirname "$0")/parameter_table.tsv"

listed=$(host params "$BUNDLE" --ids-file "$TABLE" --expect-defaults)
actual=$(cut -f2-6 <<<"$listed" | sed -e 's/\tdefault=/\t/' -e 's/\tmin=/\t/' -e 's/\tmax=/\t/')
expected=$(grep -v '^#' "$TABLE")
if [ "$actual" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$actual") || true
    fail "the parameter list differs from the table"
fi

# Values typed as text go through the plug-in's own text-to-value rules.
row() { sed -n "$(( $1 + 1 ))p" <<<"$2" | cut -f7; }
set_list=$(host params "$BUNDLE" --ids-file "$TABLE" \
    bq_t604_decilp_sldr=2k bq_t604_decihp_sldr=1.5K bq_t604_input_sldr=-6.5 bq_t604_hiss_sldr=40 \
    bq_t604_decirate_sldr=1 bq_t604_tapemode_sldr=1 bq_t604_lsactv_btn=ON bq_t604_wowperc_sldr=33.3)
[ "$(row 10 "$set_list")" = "value=2.0 kHz" ]   || fail "DLY LP=2k gave $(row 10 "$set_list")"
[ "$(row 11 "$set_list")" = "value=1.5 kHz" ]   || fail "DLY HP=1.5K gave $(row 11 "$set_list")"
[ "$(row 12 "$set_list")" = "value=-6.50" ]     || fail "Input=-6.5 gave $(row 12 "$set_list")"
[ "$(row 14 "$set_list")" = "value=40%" ]       || fail "Hiss=40 gave $(row 14 "$set_list")"
[ "$(row 6 "$set_list")" = "value=15 Ips" ]     || fail "DLY Ips=1 gave $(row 6 "$set_list")"
[ "$(row 23 "$set_list")" = "value=ON" ]        || fail "Tape SW=1 gave $(row 23 "$set_list")"
[ "$(row 17 "$set_list")" = "value=OFF" ]       || fail "LS SW=ON (read as the number 0) gave $(row 17 "$set_list")"
[ "$(row 32 "$set_list")" = "value=33.3" ]      || fail "Wow=33.3 gave $(row 32 "$set_list")"

# The same parameter by id, by index and by name.
by_id=$(host params "$BUNDLE" bq_t604_flutterperc_sldr=55 | sed -n 34p)
by_index=$(host params "$BUNDLE" "#33=55" | sed -n 34p)
by_name=$(host params "$BUNDLE" "Flutter=55" | sed -n 34p)
[ "$(cut -f7 <<<"$by_id")" = "value=55.0" ] || fail "setting by id: $by_id"
[ "$by_index" = "$by_id" ] && [ "$by_name" = "$by_id" ] || fail "id, index and name disagree"

# Settings travel in the state blob to a fresh instance, byte for byte.
host state-check "$BUNDLE" --require-blob-form bq_t604_decilp_sldr=2k bq_t604_bypass_btn=1 bq_t604_modmode_sldr=0
