#!/usr/bin/env bash
# Nulls two folders of renders written by the sound-fingerprint test
# (T604_FINGERPRINT_DUMP=DIR ./build/t604_tests --gtest_filter='SoundFingerprint*').
#
#   bash tools/null-renders.sh OLD_DIR NEW_DIR [--worst-allowed DB]
#
# One line per case found in both folders: the largest sample difference and the RMS of the
# difference, each in dB below the RMS of the old render (larger is better; "identical" when
# the files hold the same samples), then the worst case. Exits non-zero when a case is missing
# from NEW_DIR or differs in form, and with --worst-allowed DB (e.g. 80) also when a case's
# largest difference is less than DB below its signal.
set -euo pipefail

if [ $# -lt 2 ]; then
    sed -n '2,11p' "$0" >&2
    exit 2
fi

exec python3 - "$@" <<'PY'
import math, os, struct, sys
from array import array

def read_wav(path):
    """32-bit float (or 16/24-bit PCM) WAV -> (rate, channels, interleaved samples)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise ValueError(path + ': not a WAV file')
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b'fmt ':
            tag, channels, rate = struct.unpack('<HHI', body[:8])
            bits = struct.unpack('<H', body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack('<H', body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b'data':
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(path + ': no fmt or data chunk')
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        values = array('f')
        values.frombytes(samples[:len(samples) // 4 * 4])
    elif tag == 1 and bits == 16:
        values = array('h')
        values.frombytes(samples[:len(samples) // 2 * 2])
        values = array('d', (v / 32768.0 for v in values))
    elif tag == 1 and bits == 24:
        values = array('d', (int.from_bytes(samples[i:i + 3], 'little', signed=True) / 8388608.0
                             for i in range(0, len(samples) - 2, 3)))
    else:
        raise ValueError(path + ': unsupported sample format')
    if sys.byteorder != 'little' and values.typecode == 'f':
        values.byteswap()
    return rate, channels, values

def db(x):
    return 20.0 * math.log10(x) if x > 0 else -math.inf

args = sys.argv[1:]
worst_allowed = None
if '--worst-allowed' in args:
    i = args.index('--worst-allowed')
    worst_allowed = float(args[i + 1])
    del args[i:i + 2]
old_dir, new_dir = args[0], args[1]

names = sorted(n for n in os.listdir(old_dir) if n.endswith('.wav'))
if not names:
    sys.exit('no .wav files in ' + old_dir)

worst, worst_name, missing, failed = math.inf, None, [], False
print('%-44s %12s %12s   (dB below the signal rms)' % ('case', 'max diff', 'rms diff'))
for name in names:
    new_path = os.path.join(new_dir, name)
    case = name[:-4]
    if not os.path.exists(new_path):
        missing.append(case)
        print('%-44s missing in %s' % (case, new_dir))
        continue
    rate_a, ch_a, a = read_wav(os.path.join(old_dir, name))
    rate_b, ch_b, b = read_wav(new_path)
    if (rate_a, ch_a, len(a)) != (rate_b, ch_b, len(b)):
        print('%-44s differs in rate, channels or length' % case)
        failed = True
        continue
    signal = math.sqrt(math.fsum(v * v for v in a) / len(a)) if a else 0.0
    if a == b:
        print('%-44s %12s %12s' % (case, 'identical', 'identical'))
        continue
    diffs = [x - y for x, y in zip(a, b)]
    largest = max(abs(d) for d in diffs)
    rms = math.sqrt(math.fsum(d * d for d in diffs) / len(diffs))
    below_max = db(signal) - db(largest)
    below_rms = db(signal) - db(rms)
    print('%-44s %12.1f %12.1f' % (case, below_max, below_rms))
    if below_max < worst:
        worst, worst_name = below_max, case

if worst_name is None:
    print('worst: every compared case is identical')
else:
    print('worst: %s, largest difference %.1f dB below the signal rms' % (worst_name, worst))

if missing or failed or (worst_allowed is not None and worst_name is not None and worst < worst_allowed):
    sys.exit(1)
PY
