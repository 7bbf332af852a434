#!/usr/bin/env python3
"""Writes the program's resource files into resources/: the two crosshair cursors, the
start-up picture, the application icon and the tool window's button pictures.

The files are committed; run this again only to change them."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources")

# The 16 colours of the standard VGA palette, by index.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GREY, RED, LIME, YELLOW, BLUE, \
    FUCHSIA, AQUA, WHITE = range(16)


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def info_header(width, height, bpp, colours):
    row = ((width * bpp + 31) // 32) * 4
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, row * abs(height), 0, 0,
                       colours, 0)


def palette_bytes(colours):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colours)


def rows_4bpp(pixels, width, height):
    """Pixel rows of a 4-bit picture, bottom row first, padded to 4 bytes."""
    row_size = ((width * 4 + 31) // 32) * 4
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(row_size)
        for x in range(width):
            row[x // 2] |= pixels[y][x] << (4 if x % 2 == 0 else 0)
        out += row
    return bytes(out)


def rows_1bpp(bits, width, height):
    row_size = ((width + 31) // 32) * 4
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(row_size)
        for x in range(width):
            if bits[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def bmp_4bpp(pixels, width, height):
    body = info_header(width, height, 4, 16) + palette_bytes(VGA) + rows_4bpp(pixels, width, height)
    offset = 14 + 40 + 64
    return struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, offset) + body


# ---- cursors -------------------------------------------------------------------------------

def crosshair():
    inv = [[False] * 32 for _ in range(32)]
    for y in range(4, 28):
        inv[y][15] = True
    for x in range(4, 27):
        inv[15][x] = True
    return inv


HOURGLASS = {
    18: range(22, 31), 19: (22, 30), 20: range(22, 31), 21: (23, 28, 29), 22: (23, 28, 29),
    23: (24, 27, 28), 24: (25, 26, 27), 25: (25, 26, 27), 26: (24, 27, 28), 27: (23, 28, 29),
    28: (23, 28, 29), 29: range(22, 31), 30: (22, 30), 31: range(22, 31),
}


def busy_crosshair():
    inv = crosshair()
    for y, columns in HOURGLASS.items():
        for x in columns:
            inv[y][x] = True
    return inv


def cursor_file(inverting, hot_x=16, hot_y=16):
    """A 32 x 32 monochrome cursor; inverting pixels have both masks set, the rest are clear."""
    image = info_header(32, 64, 1, 2) + palette_bytes([(0, 0, 0), (255, 255, 255)])
    xor_mask = rows_1bpp(inverting, 32, 32)
    and_mask = rows_1bpp([[True] * 32 for _ in range(32)], 32, 32)  # no opaque pixels
    image += xor_mask + and_mask
    directory = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, hot_x,
                                                           hot_y, len(image), 22)
    return directory + image


# ---- a small bitmap font -------------------------------------------------------------------

FONT = {
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "i": ["00100", "00000", "01100", "00100", "00100", "00100", "01110"],
    "r": ["00000", "00000", "10110", "11001", "10000", "10000", "10000"],
    "o": ["00000", "00000", "01110", "10001", "10001", "10001", "01110"],
    "k": ["10000", "10000", "10010", "10100", "11000", "10100", "10010"],
    "a": ["00000", "00000", "01110", "00001", "01111", "10001", "01111"],
    "n": ["00000", "00000", "10110", "11001", "10001", "10001", "10001"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "e": ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    "(": ["00010", "00100", "01000", "01000", "01000", "00100", "00010"],
    ")": ["01000", "00100", "00010", "00010", "00010", "00100", "01000"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    " ": ["00000"] * 7,
}


def draw_text(pixels, text, left, top, scale, colour, italic=False):
    for n, ch in enumerate(text):
        glyph = FONT[ch]
        for gy, line in enumerate(glyph):
            for gx, bit in enumerate(line):
                if bit != "1":
                    continue
                for sy in range(scale):
                    y = top + gy * scale + sy
                    shear = (7 * scale - 1 - (gy * scale + sy)) // 3 if italic else 0
                    for sx in range(scale):
                        x = left + (n * 6 + gx) * scale + sx + shear
                        if 0 <= x < len(pixels[0]) and 0 <= y < len(pixels):
                            pixels[y][x] = colour


def text_width(text, scale):
    return (len(text) * 6 - 1) * scale


def startup_picture():
    size = 200
    pixels = [[NAVY] * size for _ in range(size)]
    credit = "(C) MIROKAN TEAM"
    draw_text(pixels, credit, (size - text_width(credit, 1)) // 2, 40, 1, RED)
    draw_text(pixels, "Mirokan", (size - text_width("Mirokan", 4)) // 2 - 3, 76, 4, LIME,
              italic=True)
    draw_text(pixels, "Ver 3.1", (size - text_width("Ver 3.1", 2)) // 2, 132, 2, YELLOW)
    return bmp_4bpp(pixels, size, size)


# ---- the application icon ------------------------------------------------------------------

def icon_pixels():
    """A tiny Mandelbrot set in the program's colours."""
    ramp = [BLUE, AQUA, WHITE, YELLOW, RED, MAROON, PURPLE, NAVY]
    pixels = []
    for y in range(32):
        row = []
        for x in range(32):
            c = complex(-2.1 + x * 2.9 / 32, -1.45 + y * 2.9 / 32)
            z, n = 0j, 0
            while abs(z) < 2 and n < 40:
                z, n = z * z + c, n + 1
            row.append(BLACK if n == 40 else ramp[n % len(ramp)])
        pixels.append(row)
    return pixels


def icon_file():
    pixels = icon_pixels()
    image = info_header(32, 64, 4, 16) + palette_bytes(VGA) + rows_4bpp(pixels, 32, 32)
    image += rows_1bpp([[False] * 32 for _ in range(32)], 32, 32)  # all opaque
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4,
                                                           len(image), 22)
    return directory + image


# ---- the tool window's button pictures ------------------------------------------------------
# Each is 32 x 16: the picture at the left, its grey embossed (disabled) version at the right,
# on olive, the transparent colour (the bottom-left pixel).

def blank():
    return [[OLIVE] * 16 for _ in range(16)]


def outline_fill(mask, fill):
    """Paints a filled shape: its edge pixels black, the rest in the fill colour."""
    g = blank()
    for y in range(16):
        for x in range(16):
            if not mask[y][x]:
                continue
            edge = any(not (0 <= x + dx < 16 and 0 <= y + dy < 16 and mask[y + dy][x + dx])
                       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            g[y][x] = BLACK if edge else fill
    return g


def arrow_up_mask():
    mask = [[False] * 16 for _ in range(16)]
    for y in range(8):  # the head widens downwards from the tip
        for x in range(7 - y, 9 + y):
            if 0 <= x < 16:
                mask[y][x] = True
    for y in range(8, 16):  # the shaft
        for x in range(5, 11):
            mask[y][x] = True
    return mask


def rotate(mask, turns):
    """Quarter turns clockwise."""
    for _ in range(turns):
        mask = [[mask[15 - x][y] for x in range(16)] for y in range(16)]
    return mask


def magnifier():
    g = blank()
    cx = cy = 6
    for y in range(16):
        for x in range(16):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= 3.6:
                g[y][x] = WHITE if (x + y) % 2 == 0 else SILVER
            elif d <= 4.6:
                g[y][x] = GREY
            elif d <= 5.6:
                g[y][x] = BLACK
    for i in range(-2, 3):
        g[cy][cx + i] = RED
        g[cy + i][cx] = RED
    g[13][4] = g[13][5] = g[12][4] = YELLOW  # a glint under the lens
    for i in range(10, 16):  # the handle, two pixels thick
        g[i][i] = BLACK
        if i + 1 < 16:
            g[i][i + 1] = BLACK
        g[i][i - 1] = BLACK
    return g


def redraw():
    import math
    g = blank()
    for y in range(16):
        for x in range(16):
            dx, dy = x - 7.5, y - 7.5
            d = (dx * dx + dy * dy) ** 0.5
            angle = math.degrees(math.atan2(-dy, dx))
            if 5.0 <= d <= 7.2 and not (-40 <= angle <= 25):
                g[y][x] = RED
    for x, y in ((11, 1), (12, 1), (13, 1), (14, 1), (13, 2), (14, 2), (14, 3), (14, 4),
                 (12, 2), (13, 3)):
        g[y][x] = RED  # the head at the upper right
    for y in range(4, 10):
        g[y][7] = g[y][8] = BLACK
    g[11][7] = g[11][8] = g[12][7] = g[12][8] = BLACK
    return g


def sheet_and_arrow(g):
    for y in range(0, 9):
        for x in range(0, 7):
            g[y][x] = WHITE
    for x in range(7):
        g[8][x] = BLACK
    for y in range(9):
        g[y][0] = BLACK
    for x in range(5):
        g[0][x] = BLACK
    for i in range(3):  # the folded top-right corner
        g[i][4 + i] = BLACK
        g[2][4 + i] = BLACK
    for y in range(2, 9):
        g[y][6] = BLACK
    for y in (3, 5, 7):  # lines of text
        for x in range(2, 5):
            g[y][x] = BLACK
    for x in range(7, 13):  # the arrow: right from the corner, then down
        g[1][x] = RED
        g[2][x] = RED
    for y in range(1, 7):
        g[y][12] = RED
        g[y][13] = RED
    for x in range(10, 16):
        g[6][x] = RED
    g[7][11] = g[7][12] = g[7][13] = g[7][14] = RED
    g[8][12] = g[8][13] = RED


def save_to_file():
    g = blank()
    sheet_and_arrow(g)
    for y in range(9, 16):  # a floppy disk at the lower right
        for x in range(8, 16):
            g[y][x] = BLACK
    for y in range(10, 13):
        for x in range(10, 14):
            g[y][x] = WHITE if y > 10 else BLUE
    for x in range(10, 14):
        g[14][x] = GREY
        g[15][x] = GREY
    return g


def copy_to_clipboard():
    g = blank()
    sheet_and_arrow(g)
    for y in range(9, 16):  # a yellow board holding a white sheet
        for x in range(8, 16):
            g[y][x] = YELLOW
    for y in range(11, 16):
        for x in range(10, 14):
            g[y][x] = WHITE
    for x in range(10, 14):
        g[9][x] = GREY
        g[10][x] = GREY
    return g


def with_disabled(g):
    """The picture and, beside it, its embossed grey version."""
    out = [row[:] + [OLIVE] * 16 for row in g]
    drawn = [[g[y][x] not in (OLIVE, WHITE, YELLOW, SILVER) for x in range(16)] for y in range(16)]
    for y in range(16):
        for x in range(16):
            if drawn[y][x] and x + 1 < 16 and y + 1 < 16:
                out[y + 1][16 + x + 1] = WHITE
    for y in range(16):
        for x in range(16):
            if drawn[y][x]:
                out[y][16 + x] = GREY
    return out


def glyph_file(g):
    return bmp_4bpp(with_disabled(g), 32, 16)


GLYPHS = {
    "ZOOM": magnifier,
    "UP": lambda: outline_fill(arrow_up_mask(), RED),
    "RIGHT": lambda: outline_fill(rotate(arrow_up_mask(), 1), RED),
    "DOWN": lambda: outline_fill(rotate(arrow_up_mask(), 2), RED),
    "LEFT": lambda: outline_fill(rotate(arrow_up_mask(), 3), RED),
    "REDRAW": redraw,
    "SAVE": save_to_file,
    "COPY": copy_to_clipboard,
}


def png_file(pixels):
    """A true-colour PNG of a picture of VGA colour indices (for the desktop's icon)."""
    import zlib
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + bytes(c for x in row for c in VGA[x]) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    write("CROSS1.cur", cursor_file(crosshair()))
    write("CROSS2.cur", cursor_file(busy_crosshair()))
    write("startup.bmp", startup_picture())
    write("MAINICON.ico", icon_file())
    write("mirokan.png", png_file(icon_pixels()))
    for name, draw in GLYPHS.items():
        write("glyph_" + name + ".bmp", glyph_file(draw()))


if __name__ == "__main__":
    main()
