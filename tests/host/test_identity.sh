# The bundle loads in a VST3 host and identifies itself.
source "$(dirname "$0")/common.sh"

info=$(host info "$BUNDLE")
echo "$info"
expect_line "$info" "name: T604 ZLT Tape"
expect_line "$info" "vendor: Brelix Quandel"
expect_line "$info" "version: 1.2.2"
expect_line "$info" "instrument: no"
expect_line "$info" "tail: 0"
expect_line "$info" "mono: yes"
expect_line "$info" "stereo: yes"
expect_line "$info" "mono in, stereo out: no"
expect_line "$info" "midi in: no"
expect_line "$info" "midi out: no"
expect_line "$info" "double: yes"
expect_line "$info" "editor: yes"
expect_line "$info" "parameters: 35"
