# Shared set-up for the host tests: sourced by each test_*.sh with the host binary and the
# bundle as $1 and $2. Every test gets a private documents folder and cleans up after itself.
set -euo pipefail

HOST=$1
BUNDLE=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/t604host.XXXXXX")
export T604_DOCUMENTS_DIR="$WORK/documents"
mkdir -p "$T604_DOCUMENTS_DIR"
PRESETS="$T604_DOCUMENTS_DIR/Brelix Quandel/T604 ZLT Tape/Presets"
XVFB_PID=

cleanup() {
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs the host, echoing its output; fails the test when it fails.
host() {
    local out status=0
    out=$("$HOST" "$@" 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
        echo "$out"
        fail "t604host $1 failed (exit status $status, DISPLAY=${DISPLAY:-unset}, output ${#out} bytes)"
    fi
    echo "$out"
}

# Asserts that the text holds a line.
expect_line() {
    local text=$1 line=$2
    grep -qxF -- "$line" <<<"$text" || { echo "$text"; fail "expected the line: $line"; }
}

# JUCE falls back to display :0 when DISPLAY is unset, and would then attach to (and die with)
# another test's Xvfb. Point it at a display no server uses, so tests without a display stay
# headless.
export DISPLAY=":1023"

# Writes N reproducible pseudo-random bytes for the seed text to stdout.
pseudo_random_bytes() {
    local count=$1 seed=$2 hex="" i=0
    while [ ${#hex} -lt $((count * 2)) ]; do
        hex+=$(printf '%s-%s' "$seed" "$i" | sha256sum | cut -c1-64)
        i=$((i + 1))
    done
    printf "$(sed 's/../\\x&/g' <<<"${hex:0:$((count * 2))}")"
}

# Starts a private Xvfb on a free display from :100 upwards and exports DISPLAY.
start_xvfb() {
    command -v Xvfb >/dev/null || fail "Xvfb is not installed (tools/setup.sh installs it)"
    local fifo="$WORK/display" n=100
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    : >"$fifo"
    Xvfb ":$n" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do
        if [ -s "$fifo" ]; then
            export DISPLAY=":$(head -n1 "$fifo" | tr -d '[:space:]')"
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    cat "$WORK/xvfb.log" >&2
    fail "Xvfb did not start"
}
