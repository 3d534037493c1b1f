#!/bin/sh
# Converts the texture images of the current folder to KTX2 with the basisu encoder that lies
# beside this script (ETC1S, sRGB, mip-maps). For every regular file not starting with "." whose
# extension is png, jpg, jpeg or tga (any case), <base>.ktx2 and convert/<base>.ktx2 are removed
# first, so a result of an earlier run is never taken for this one's; the encoder writes
# .nktmp-<base>.ktx2, which is renamed to <base>.ktx2 when it succeeds. Each encoder run is
# bounded by NORKA_KTX_TIMEOUT seconds (default 600). Encoder output goes to convert.log.
# Exit: 0 all converted, 1 some failed, 2 encoder missing.
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
encoder="$here/basisu"
limit="${NORKA_KTX_TIMEOUT:-600}"
case "$limit" in
  '' | *[!0-9]*) limit=600 ;;
esac
[ -x "$encoder" ] || exit 2

status=0
: > convert.log
for file in ./*; do
  [ -f "$file" ] || continue
  name=${file#./}
  case "$name" in
    .*) continue ;;
  esac
  ext=$(printf '%s' "${name##*.}" | tr 'A-Z' 'a-z')
  [ "$ext" != "$name" ] || continue
  case "$ext" in
    png | jpg | jpeg | tga) ;;
    *) continue ;;
  esac
  base=${name%.*}
  rm -f -- "./$base.ktx2" "./convert/$base.ktx2" "./.nktmp-$base.ktx2"
  # Names are always passed as "./name", so none is read as an option.
  if timeout -k 5 "$limit" "$encoder" -ktx2 -mipmap -file "./$name" \
      -output_file "./.nktmp-$base.ktx2" >> convert.log 2>&1 &&
      [ -s "./.nktmp-$base.ktx2" ]; then
    mv -f -- "./.nktmp-$base.ktx2" "./$base.ktx2" || status=1
  else
    rm -f -- "./.nktmp-$base.ktx2"
    echo "failed: $name" >> convert.log
    status=1
  fi
done
exit $status
