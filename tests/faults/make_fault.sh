# Sourced: damages one run-time file in place in one of the ways a user's copy can be damaged.

# A BMP header that is valid in every field but claims 30,000 x 30,000 pixels of 24 bits, with no pixels after it.
huge_bmp() {
  local out=$1
  le32() { printf '%b' "$(printf '\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"; }
  le16() { printf '%b' "$(printf '\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)))"; }
  local w=30000 h=30000
  local row=$(((w * 3 + 3) / 4 * 4))
  local image=$((row * h))
  {
    printf 'BM'; le32 $((54 + image)); le32 0; le32 54
    le32 40; le32 $w; le32 $h; le16 1; le16 24; le32 0; le32 $image; le32 2835; le32 2835; le32 0; le32 0
    head -c 64 /dev/zero
  } > "$out"
}

# Damages $1 as $2 says: missing, empty, truncated, random or huge.
make_fault() {
  local file=$1 kind=$2 size
  size=$(stat -c %s "$file")
  case $kind in
    missing) rm -f "$file" ;;
    empty) : > "$file" ;;
    truncated) head -c $((size / 2)) "$file" > "$file.part" && mv "$file.part" "$file" ;;
    random) head -c "$size" /dev/urandom > "$file" ;;
    huge) huge_bmp "$file" ;;
    *) echo "unknown fault $kind" >&2; return 1 ;;
  esac
}
