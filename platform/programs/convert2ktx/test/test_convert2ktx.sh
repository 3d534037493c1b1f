#!/bin/sh
# Convert2KTX.sh in a copy of the install folder: the encoder's options against its own usage
# text, which files it converts (names that look like options included), stale results removed,
# a broken image and a missing encoder reported by the exit code, results read by ktx-parse.
# Arguments: the install folder holding Convert2KTX.sh and basisu, the npm folder, a work folder.
set -u
bin=$1 npm=$2 root=$3
fails=0
check() {  # what, expected, actual
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2], got [$3]"; fails=$((fails + 1)); fi
}
rm -rf "$root" && mkdir -p "$root/install" "$root/work/convert"
cp "$bin/Convert2KTX.sh" "$bin/basisu" "$root/install/"

usage=$("$root/install/basisu" 2>&1)
for option in -ktx2 -mipmap -file -output_file; do
  printf "%s\n" "$usage" | grep -q -- "^ $option[: ]" || check "usage names $option" yes no
done

png() {  # file, size
  python3 -c '
import struct, sys, zlib
w = int(sys.argv[1])
raw = b"".join(b"\0" + bytes(v for x in range(w) for v in (x * 9 & 255, y * 5 & 255, 99)) for y in range(w))
c = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
sys.stdout.buffer.write(b"\x89PNG\r\n\x1a\n" + c(b"IHDR", struct.pack(">IIBBBBB", w, w, 8, 2, 0, 0, 0)) + c(b"IDAT", zlib.compress(raw)) + c(b"IEND", b""))
' "$2" > "$1"
}
cd "$root/work" || exit 1
png ./-dash.png 8
png ./UPPER.PNG 8
png ./.hidden.png 8
cp ./-dash.png ./pic.bmp
echo "not an image" > ./broken.png
echo "old" > ./convert/UPPER.ktx2
echo "old" > ./broken.ktx2
: > sourceList.txt
"$root/install/Convert2KTX.sh"
check "exit with a broken image" 1 $?
check "files" "-dash.ktx2 -dash.png .hidden.png UPPER.PNG UPPER.ktx2 broken.png convert convert.log pic.bmp sourceList.txt" \
  "$(LC_ALL=C ls -A | grep -v '^\.$' | sort | tr '\n' ' ' | sed 's/ $//')"
check "stale result in convert/ removed" "" "$(ls convert)"
for f in ./-dash.ktx2 ./UPPER.ktx2; do
  check "ktx-parse reads $f" "8 4" "$(node -e "
    const k = require(process.argv[1] + '/node_modules/ktx-parse');
    const c = k.read(new Uint8Array(require('fs').readFileSync(process.argv[2])));
    console.log(c.pixelWidth + ' ' + c.levels.length)" "$npm" "$f" 2>&1)"
done

rm -f ./broken.png
"$root/install/Convert2KTX.sh"
check "exit when all converted" 0 $?
rm "$root/install/basisu"
"$root/install/Convert2KTX.sh"
check "exit without the encoder" 2 $?
[ "$fails" -eq 0 ] && echo "all passed"
exit "$fails"
