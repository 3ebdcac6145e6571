#!/usr/bin/python3
"""The game's picture loader against reference decoders: Pillow for BMP, djpeg for JPEG (Pillow for CMYK,
which djpeg does not write as a picture).

    picture_reference.py PICTURE_DUMP WORKDIR [DIR_OR_FILE...]

Writes every header and pixel form of BMP and every kind of JPEG the loader reads into WORKDIR, beside the
files named, and has PICTURE_DUMP load them all. Each picture it draws must be the reference's, pixel for
pixel; the files made to be refused (a JPEG cut short with its end marker put back, one of endless scans)
must be refused, and so must the named files whose names begin "refused_". Headers Pillow does not read (OS/2 2.x's shortened ones, Windows' 52 and 56 bytes) are
compared through the same picture rewritten with a header it does read. A picture neither reference reads
counts as skipped.
"""

import io
import os
import random
import struct
import subprocess
import sys

from PIL import Image

RED, BLUE = (250, 10, 20), (5, 30, 240)


def noise_rgb(w, h, seed):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(w * h * 3))


# ---- BMP ----

def bmp(header_size, w, h, bits, pixels, palette=None, masks=None, compression=None, top_down=False):
    """A BMP whose stored rows are `pixels` (a list of rows of values: (r, g, b) or palette indices)."""
    entry = 3 if header_size == 12 else 4
    if palette is not None and header_size < 36:  # no count of colours: the palette is whole
        palette = list(palette) + [(0, 0, 0)] * ((1 << bits) - len(palette))
    pal = b""
    for c in palette or []:
        pal += bytes((c[2], c[1], c[0])) + (b"" if entry == 3 else b"\0")
    if compression is None:
        compression = 3 if masks else 0
    if header_size == 12:
        header = struct.pack("<IHHHH", 12, w, h, 1, bits)
    else:
        height = -h if top_down else h
        header = struct.pack("<IiiHHIIiiII", header_size, w, height, 1, bits, compression, 0, 2835, 2835,
                             len(palette or []), 0)
        header = (header + bytes(max(0, header_size - len(header))))[:header_size]
        if masks and header_size > 40:
            room = (header_size - 40) // 4
            packed = struct.pack("<4I", *(list(masks) + [0] * (4 - len(masks))))[: 4 * min(4, room)]
            header = header[:40] + packed + header[40 + len(packed):]
    after = b""
    if masks and header_size == 40:
        after = struct.pack("<3I", *masks[:3])
    stride = (w * bits + 31) // 32 * 4
    data = b""
    for row in pixels:  # stored order: bottom row first unless top-down
        if bits == 24:
            raw = b"".join(bytes((b, g, r)) for r, g, b in row)
        elif bits in (16, 32):
            raw = b"".join(v.to_bytes(bits // 8, "little") for v in row)
        else:
            acc, n, raw = 0, 0, bytearray()
            for v in row:
                acc = (acc << bits) | v
                n += bits
                if n == 8:
                    raw.append(acc)
                    acc, n = 0, 0
            if n:
                raw.append(acc << (8 - n))
            raw = bytes(raw)
        data += raw + bytes(stride - len(raw))
    offset = 14 + len(header) + len(after) + len(pal)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + after + pal + data


def as_pillow_reads(data):
    """The same picture with a header Pillow reads: OS/2 2.x's short ones and Windows' 52 and 56 bytes
    become the 40-byte header (masks after it) or, with alpha, the 108-byte one."""
    size = struct.unpack_from("<I", data, 14)[0]
    if size in (12, 40, 64, 108, 124) or not 16 <= size <= 64:
        return data
    header = data[14:14 + size]
    rest = data[14 + size:]
    fields = (header + bytes(64))[:40]
    fields = struct.pack("<I", 40) + fields[4:]
    compression = struct.unpack_from("<I", fields, 16)[0]
    if size in (52, 56) and compression == 3:
        masks = (header[40:56] + bytes(16))[:16]
        if size == 56 and struct.unpack_from("<I", masks, 12)[0]:
            new = struct.pack("<I", 108) + fields[4:40] + masks + bytes(108 - 56)
        else:
            new = fields + masks[:12]
    else:
        new = fields
    offset = struct.unpack_from("<I", data, 10)[0] + len(new) - size
    return b"BM" + struct.pack("<IHHI", 14 + len(new) + len(rest), 0, 0, offset) + new + rest


def bmp_cases():
    cases = {}
    w, h = 7, 5
    rows24 = [[RED if y == 0 else ((x * 37) % 256, (y * 51) % 256, (x * y * 13) % 256) for x in range(w)]
              for y in range(h)]
    palette = [(i * 16 % 256, 255 - i * 16 % 256, (i * 97) % 256) for i in range(16)]
    rows4 = [[(x + y) % 16 for x in range(w)] for y in range(h)]
    rows1 = [[(x + y) % 2 for x in range(w)] for y in range(h)]
    rows8 = [[(x * 37 + y * 11) % 256 for x in range(w)] for y in range(h)]
    palette256 = [(i, (i * 7) % 256, 255 - i) for i in range(256)]
    for size in (12, 16, 20, 24, 36, 40, 52, 56, 64, 108, 124):
        cases[f"bmp_h{size}_24.bmp"] = bmp(size, w, h, 24, rows24)
        cases[f"bmp_h{size}_8.bmp"] = bmp(size, w, h, 8, rows8, palette256)
        cases[f"bmp_h{size}_4.bmp"] = bmp(size, w, h, 4, rows4, palette)
        cases[f"bmp_h{size}_1.bmp"] = bmp(size, w, h, 1, rows1, palette[:2])
    rng = random.Random(5)
    rows565 = [[rng.randrange(65536) for _ in range(w)] for _ in range(h)]
    rows32 = [[rng.randrange(1 << 32) for _ in range(w)] for _ in range(h)]
    cases["bmp_h40_16_555.bmp"] = bmp(40, w, h, 16, [[v & 0x7FFF for v in r] for r in rows565])
    cases["bmp_h40_32_rgb.bmp"] = bmp(40, w, h, 32, rows32)
    for size in (40, 52, 56, 108, 124):
        cases[f"bmp_h{size}_16_565.bmp"] = bmp(size, w, h, 16, rows565, masks=(0xF800, 0x07E0, 0x001F))
        cases[f"bmp_h{size}_32_masks.bmp"] = bmp(size, w, h, 32, rows32, masks=(0xFF0000, 0xFF00, 0xFF))
    for size in (56, 108, 124):
        cases[f"bmp_h{size}_32_alpha.bmp"] = bmp(size, w, h, 32, rows32, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000))
    cases["bmp_h40_24_topdown.bmp"] = bmp(40, w, h, 24, rows24, top_down=True)
    # OS/2 1.x sizes are unsigned 16-bit: a column of 32768 rows and a row of 32768 columns.
    cases["bmp_h12_1x32768.bmp"] = bmp(12, 1, 32768, 24, [[RED]] + [[BLUE]] * 32767)
    cases["bmp_h12_32768x1.bmp"] = bmp(12, 32768, 1, 24, [[RED] * 16384 + [BLUE] * 16384])
    return cases


# ---- JPEG ----

def jpeg_cases():
    cases = {}
    w, h = 61, 37
    rgb = Image.frombytes("RGB", (w, h), noise_rgb(w, h, 1)).resize((w, h))
    smooth = Image.linear_gradient("L").resize((w, h)).convert("RGB")
    picture = Image.blend(rgb, smooth, 0.6)
    for name, options in {
        "jpeg_420": {"subsampling": 2},
        "jpeg_422": {"subsampling": 1},
        "jpeg_444": {"subsampling": 0},
        "jpeg_progressive": {"progressive": True},
        "jpeg_optimized": {"optimize": True},
    }.items():
        out = io.BytesIO()
        picture.save(out, "JPEG", quality=90, **options)
        cases[name + ".jpg"] = out.getvalue()
    out = io.BytesIO()
    picture.convert("L").save(out, "JPEG", quality=90)
    cases["jpeg_grey.jpg"] = out.getvalue()
    out = io.BytesIO()
    picture.convert("CMYK").save(out, "JPEG", quality=90)
    cases["jpeg_cmyk.jpg"] = out.getvalue()
    baseline = cases["jpeg_444.jpg"]
    # 8 MiB of comments in front of the frame draw the same picture.
    comment = b"\xFF\xFE\xFF\xFF" + b"c" * (0xFFFF - 2)
    cases["jpeg_comments.jpg"] = baseline[:2] + comment * 128 + baseline[2:]
    return cases


def refused_cases():
    out = io.BytesIO()
    big = Image.frombytes("RGB", (96, 96), noise_rgb(96, 96, 3))
    big.save(out, "JPEG", quality=90)
    baseline = out.getvalue()
    out = io.BytesIO()
    big.save(out, "JPEG", quality=90, progressive=True)
    progressive = out.getvalue()
    scans = [i for i in range(len(progressive) - 1) if progressive[i:i + 2] == b"\xFF\xDA"]
    first = baseline.index(b"\xFF\xDA")
    last = progressive[scans[-1]:-2]
    return {
        "cut_scan_data.jpg": baseline[:first + (len(baseline) - first) // 2] + b"\xFF\xD9",
        "cut_before_last_scan.jpg": progressive[:scans[-1]] + b"\xFF\xD9",
        "scans_400.jpg": progressive[:-2] + last * (400 - len(scans)) + b"\xFF\xD9",
    }


# ---- reading ----

def read_pnm(data):
    """P5, P6 or our P7 RGB_ALPHA: (width, height, channels, pixels)."""
    if data.startswith(b"P7"):
        head, _, body = data.partition(b"ENDHDR\n")
        fields = dict(line.split(b" ", 1) for line in head.split(b"\n")[1:] if b" " in line)
        return int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), 4, body
    parts, at = [], 0
    while len(parts) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[at:end])
        at = end
    at += 1
    channels = 3 if parts[0] == b"P6" else 1
    return int(parts[1]), int(parts[2]), channels, data[at:]


def premultiply(v, a):
    t = v * a
    return (t + ((t >> 8) & 0xFF) + 0x80) >> 8


def reference(path, data):
    """(width, height, RGBA bytes as the game holds them) or None where no reference reads the file."""
    if data.startswith(b"\xFF\xD8"):
        image = Image.open(io.BytesIO(data))
        if image.mode == "CMYK":
            image.load()
            # Pillow hands back Adobe's inverted CMYK the right way up; the game draws c * k / 255 of the stored.
            raw = image.tobytes()
            px = bytearray()
            for i in range(0, len(raw), 4):
                c, m, y, k = (255 - v for v in raw[i:i + 4])
                px += bytes((c * k // 255, m * k // 255, y * k // 255, 255))
            return image.width, image.height, bytes(px)
        done = subprocess.run(["djpeg", "-pnm", path], capture_output=True, check=False)
        if done.returncode != 0:
            return None
        w, h, channels, body = read_pnm(done.stdout)
        px = bytearray()
        for i in range(w * h):
            p = body[i * channels:(i + 1) * channels]
            px += (bytes((p[0], p[0], p[0])) if channels == 1 else p) + b"\xFF"
        return w, h, bytes(px)
    try:
        data = as_pillow_reads(data)
    except struct.error:
        return None
    size, bits, compression, colours = (struct.unpack_from("<I", data, 14)[0], struct.unpack_from("<H", data, 28)[0],
                                        struct.unpack_from("<I", data, 30)[0], struct.unpack_from("<I", data, 46)[0])
    if size != 12 and compression in (1, 2):
        return None  # what a run-length stream skips is the game's own rule
    if size != 12 and bits in (16, 32):
        return masked(data)
    try:
        image = Image.open(io.BytesIO(data))
        image.load()
    except Exception:  # noqa: BLE001 - a form Pillow does not read has no reference
        return None
    if image.mode in ("P", "L", "1"):
        return paletted(data, image)
    if image.mode == "RGBA":
        raw = image.tobytes()
        px = bytearray()
        for i in range(0, len(raw), 4):
            r, g, b, a = raw[i:i + 4]
            px += bytes((premultiply(r, a), premultiply(g, a), premultiply(b, a), a))
        return image.width, image.height, bytes(px)
    raw = image.convert("RGB").tobytes()
    return image.width, image.height, b"".join(raw[i:i + 3] + b"\xFF" for i in range(0, len(raw), 3))


def masked(data):
    """A 16- or 32-bit BMP read by its masks, each channel scaled from its mask's width to 0..255 and
    rounded (Pillow rounds 16-bit channels down and reads only some masks)."""
    size = struct.unpack_from("<I", data, 14)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    compression = struct.unpack_from("<I", data, 30)[0]
    masks = [0x7C00, 0x03E0, 0x001F, 0] if bits == 16 else [0xFF0000, 0xFF00, 0xFF, 0]
    if compression == 3:
        masks = list(struct.unpack_from("<4I", data, 54)) if size >= 56 else list(struct.unpack_from("<3I", data, 54)) + [0]
    offset = struct.unpack_from("<I", data, 10)[0]
    stride = (w * bits + 31) // 32 * 4
    rows = range(abs(h)) if h < 0 else range(h - 1, -1, -1)

    def channel(v, mask):
        if not mask:
            return 0
        shift = (mask & -mask).bit_length() - 1
        top = mask >> shift
        return (((v & mask) >> shift) * 255 + top // 2) // top

    px = bytearray()
    for y in rows:
        for x in range(w):
            at = offset + y * stride + bits // 8 * x
            v = struct.unpack_from("<H" if bits == 16 else "<I", data, at)[0]
            r, g, b = (channel(v, m) for m in masks[:3])
            a = channel(v, masks[3]) if masks[3] else 255
            px += bytes((premultiply(r, a), premultiply(g, a), premultiply(b, a), a))
    return w, abs(h), bytes(px)


def paletted(data, image):
    """Pillow's indices through the file's own palette, an index past it black."""
    size = struct.unpack_from("<I", data, 14)[0]
    bits = struct.unpack_from("<H", data, 24 if size == 12 else 28)[0]
    colours = 0 if size < 36 else struct.unpack_from("<I", data, 46)[0]
    colours = colours or 1 << bits
    entry = 3 if size == 12 else 4
    start = 14 + size
    palette = [bytes((data[start + i * entry + 2], data[start + i * entry + 1], data[start + i * entry])) for i in range(colours)]
    px = bytearray()
    for v in image.getdata():
        index = v // 255 if image.mode == "1" else v
        px += (palette[index] if index < colours else b"\0\0\0") + b"\xFF"
    return image.width, image.height, bytes(px)


def main():
    dump, work, named = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(work, exist_ok=True)
    drawn = os.path.join(work, "drawn")
    os.makedirs(drawn, exist_ok=True)
    for folder in (work, drawn):
        for name in os.listdir(folder):
            if os.path.isfile(os.path.join(folder, name)):
                os.remove(os.path.join(folder, name))
    made = {"made_" + k: v for k, v in {**bmp_cases(), **jpeg_cases()}.items()}
    refuse = {"made_" + k: v for k, v in refused_cases().items()}
    paths = []
    for name, data in {**made, **refuse}.items():
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    for item in named:
        if os.path.isdir(item):
            paths += [os.path.join(item, n) for n in sorted(os.listdir(item))]
        else:
            paths.append(item)
    done = subprocess.run([dump, drawn] + paths, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        print(done.stdout, done.stderr, sep="\n")
        print("picture_dump failed")
        return 1
    outcome = dict(line.split(": ", 1) for line in done.stdout.splitlines())
    passed = failed = skipped = 0
    for path in paths:
        name = os.path.basename(path)
        result = outcome.get(path, "missing")
        if name in refuse or name.startswith("refused_"):
            if result.startswith("refused"):
                passed += 1
            else:
                failed += 1
                print(f"FAIL {name}: {result}, should be refused")
            continue
        with open(path, "rb") as f:
            data = f.read()
        expected = reference(path, data)
        if expected is None:
            if name in made:
                failed += 1
                print(f"FAIL {name}: no reference reads it")
            else:
                skipped += 1
                print(f"skip {name}: {result}, no reference")
            continue
        if result != "loaded":
            failed += 1
            print(f"FAIL {name}: {result}, the reference draws it")
            continue
        with open(os.path.join(drawn, name + ".pam"), "rb") as f:
            w, h, _, got = read_pnm(f.read())
        ew, eh, want = expected
        if (w, h) != (ew, eh) or got != want:
            diff = next((i // 4 for i in range(min(len(got), len(want))) if got[i] != want[i]), None)
            where = f" first at pixel ({diff % w}, {diff // w}): {got[diff * 4:diff * 4 + 4].hex()} instead of " \
                    f"{want[diff * 4:diff * 4 + 4].hex()}" if diff is not None and w else ""
            failed += 1
            print(f"FAIL {name}: {w} x {h} against {ew} x {eh}{where}")
            continue
        passed += 1
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
