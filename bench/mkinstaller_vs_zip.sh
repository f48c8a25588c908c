#!/usr/bin/env bash
# Builds an installer from a folder of about 256 MiB (a few large files and 20,000 small
# ones) with mkinstaller and, in the same run, zips the same folder with Info-ZIP
# (`zip -r -6`), the peer. Prints both times and their ratio (goal: <= 1.0).
#   bench/mkinstaller_vs_zip.sh [path/to/mkinstaller]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$top/build/native/mkinstaller}
work=$(mktemp -d "${TMPDIR:-/tmp}/mkinstaller-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

data=$work/product
mkdir -p "$data/large" "$data/small"
# Large files (the generators end by SIGPIPE, which is no failure here): half random text (compresses to about 75 %), half repetitive logs.
set +o pipefail
for i in 1 2 3 4; do
  base64 -w 76 /dev/urandom | head -c $((24 << 20)) >"$data/large/blob$i.dat"
  yes "2024-01-0$i 12:00:00 INFO request served in 12 ms from cache node $i" | head -c $((24 << 20)) >"$data/large/log$i.txt"
done
set -o pipefail
# 20,000 small files of about 3 KiB in 100 folders.
python3 - "$data/small" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(1)
words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 9))) for _ in range(4000)]
for d in range(100):
    folder = os.path.join(root, 'd%03d' % d)
    os.mkdir(folder)
    for f in range(200):
        text = ' '.join(random.choice(words) for _ in range(random.randint(300, 700)))
        with open(os.path.join(folder, 'f%03d.txt' % f), 'w') as out:
            out.write(text)
PY
size=$(du -sb "$data" | cut -f1)

# Runs alternate (tool, peer, tool, peer, ...) so that changing load from other work on
# the machine falls on both alike; the best of three counts for each.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc)" = 1 ]; then echo "$2"; else echo "$1"; fi; }

export SOURCE_DATE_EPOCH=1700000000
mk= zp=
for _ in 1 2 3; do
  mk=$(min "$mk" "$(seconds "$tool" build "$data" --name Bench -o "$work/installer.exe")")
  zp=$(min "$zp" "$(seconds sh -c "cd '$data' && rm -f '$work/peer.zip' && zip -q -r -6 '$work/peer.zip' .")")
done
printf 'folder: %d bytes, %d files\n' "$size" "$(find "$data" -type f | wc -l)"
printf 'mkinstaller build: %6.2f s  (installer %d bytes)\n' "$mk" "$(stat -c %s "$work/installer.exe")"
printf 'zip -r -6:         %6.2f s  (archive %d bytes)\n' "$zp" "$(stat -c %s "$work/peer.zip")"
printf 'ratio mkinstaller/zip: %.2f (goal <= 1.0)\n' "$(echo "$mk / $zp" | bc -l)"
