#!/usr/bin/env python3
"""Draws kivLODE's icons and About picture from code and writes them as
.ico and .bmp files beside this script.

    make_art.py [OUTPUT_DIR]
    make_art.py --png OUTPUT_DIR      the program's icon as kivlode-SIZE.png

Pictures are described in a 100 x 100 box (y down) as filled, optionally
outlined polygons, painted in order, rendered with 8 x 8 supersampling and
reduced to each size; the 16-pixel car is placed pixel by pixel. Output is
deterministic: same script, same bytes.
"""

import math
import os
import struct
import sys
import zlib

SUPERSAMPLE = 8


# --- shapes -------------------------------------------------------------------

def ellipse(cx, cy, rx, ry, steps=48, start=0.0, end=2 * math.pi):
    span = end - start
    closed = abs(span - 2 * math.pi) < 1e-9
    count = steps if closed else steps + 1
    return [(cx + rx * math.cos(start + span * i / steps),
             cy + ry * math.sin(start + span * i / steps)) for i in range(count)]


def rounded_rect(x0, y0, x1, y1, r, steps=8):
    points = []
    corners = [(x1 - r, y0 + r, -math.pi / 2), (x1 - r, y1 - r, 0.0),
               (x0 + r, y1 - r, math.pi / 2), (x0 + r, y0 + r, math.pi)]
    for cx, cy, a in corners:
        for i in range(steps + 1):
            t = a + (math.pi / 2) * i / steps
            points.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    return points


class Shape:
    def __init__(self, points, fill, outline=None, width=0.0):
        self.points = points
        self.fill = fill          # (r, g, b, a) or None
        self.outline = outline    # (r, g, b, a) or None
        self.width = width        # outline width in box units, centred on the edge
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        pad = width / 2
        self.bounds = (min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad)
        self.edges = list(zip(points, points[1:] + points[:1]))

    def inside(self, x, y):
        hit = False
        for (x0, y0), (x1, y1) in self.edges:
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                hit = not hit
        return hit

    def near_edge(self, x, y):
        limit = (self.width / 2) ** 2
        for (x0, y0), (x1, y1) in self.edges:
            dx, dy = x1 - x0, y1 - y0
            length = dx * dx + dy * dy
            t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length))
            ex, ey = x0 + t * dx - x, y0 + t * dy - y
            if ex * ex + ey * ey <= limit:
                return True
        return False


def over(dst, src):
    """Straight-alpha 'source over destination'."""
    sa = src[3] / 255.0
    da = dst[3] / 255.0
    oa = sa + da * (1 - sa)
    if oa == 0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple((src[i] * sa + dst[i] * da * (1 - sa)) / oa for i in range(3)) + (oa * 255.0,)


def render(shapes, size, box=100.0):
    """RGBA rows (top first) of floats 0..255, straight alpha."""
    n = size * SUPERSAMPLE
    scale = box / n
    samples = [[(0.0, 0.0, 0.0, 0.0)] * n for _ in range(n)]
    for shape in shapes:
        bx0, by0, bx1, by1 = shape.bounds
        i0 = max(0, int(bx0 / scale) - 1)
        i1 = min(n, int(bx1 / scale) + 2)
        j0 = max(0, int(by0 / scale) - 1)
        j1 = min(n, int(by1 / scale) + 2)
        for j in range(j0, j1):
            y = (j + 0.5) * scale
            row = samples[j]
            for i in range(i0, i1):
                x = (i + 0.5) * scale
                if shape.outline and shape.near_edge(x, y):
                    row[i] = over(row[i], shape.outline)
                elif shape.fill and shape.inside(x, y):
                    row[i] = over(row[i], shape.fill)
    image = []
    area = SUPERSAMPLE * SUPERSAMPLE
    for y in range(size):
        out = []
        for x in range(size):
            r = g = b = a = 0.0
            for j in range(y * SUPERSAMPLE, (y + 1) * SUPERSAMPLE):
                for i in range(x * SUPERSAMPLE, (x + 1) * SUPERSAMPLE):
                    sr, sg, sb, sa = samples[j][i]
                    r += sr * sa
                    g += sg * sa
                    b += sb * sa
                    a += sa
            if a == 0:
                out.append((0, 0, 0, 0))
            else:
                out.append((r / a, g / a, b / a, a / area))
        image.append(out)
    return image


def render_rect(shapes, width, height, box_width, box_height, background):
    """Like render, for a width x height picture in a box of the same aspect."""
    scale = box_width / width
    assert abs(box_height / height - scale) < 1e-9
    side = max(width, height)
    picture = render([Shape([(0, 0), (box_width, 0), (box_width, box_height), (0, box_height)],
                            background)] + shapes, side, box=side * scale)
    return [row[:width] for row in picture[:height]]


# --- the pictures ---------------------------------------------------------------

def rgb(r, g, b, a=255):
    return (r, g, b, a)


INK = rgb(22, 52, 92)             # outlines of the car
BODY_TOP = rgb(160, 214, 248)     # hood and roof catch the light
BODY_SIDE = rgb(112, 186, 236)
BODY_FRONT = rgb(90, 164, 222)
GLASS = rgb(44, 70, 104)
GLASS_SHINE = rgb(128, 168, 206)
TYRE = rgb(28, 28, 32)
HUB = rgb(150, 156, 166)
LAMP = rgb(255, 246, 196)
GRILLE = rgb(40, 58, 80)
SHADOW = rgb(0, 0, 0, 70)


def car_shapes(size):
    """A light-blue hatchback, seen from the front and a little to its left:
    the front face at the left, the side receding to the right, drawn for
    a picture of size pixels: small sizes keep only what still reads, and
    the outline stays about a pixel wide."""
    detail = size >= 32
    w = max(2.2, 85.0 / size)   # outline width in box units
    shapes = [Shape(ellipse(52, 85, 47, 8), SHADOW)]
    # The wheels on the near side: the body covers their upper halves.
    shapes.append(Shape(ellipse(84, 76, 8, 10.5), TYRE, INK, w))
    shapes.append(Shape(ellipse(55, 79, 9, 12), TYRE, INK, w))
    # The whole body in one outlined piece, then the faces painted inside it.
    silhouette = [(4, 60), (8, 50), (20, 44), (28, 24), (36, 19), (70, 17), (80, 20),
                  (95, 42), (96, 68), (92, 72), (48, 78), (8, 78), (4, 74)]
    shapes.append(Shape(silhouette, BODY_SIDE, INK, w))
    # Front face: bumper, grille and lamps, darker as it turns from the light.
    shapes.append(Shape([(6, 58), (10, 51), (48, 51), (50, 58), (50, 76), (8, 76), (6, 72)],
                        BODY_FRONT))
    # Hood and roof.
    shapes.append(Shape([(10, 51), (21, 45), (52, 44), (48, 51)], BODY_TOP))
    shapes.append(Shape([(34, 20), (70, 18), (78, 21), (46, 25)], BODY_TOP))
    # Windscreen and side windows, the rear one following the sloping hatch.
    shapes.append(Shape([(23, 43), (31, 26), (47, 27), (51, 43)], GLASS))
    shapes.append(Shape([(55, 42), (52, 27), (70, 24), (78, 26), (89, 41)], GLASS))
    if detail:
        shapes.append(Shape([(28, 38), (33, 29), (38, 29), (33, 38)], GLASS_SHINE))
        shapes.append(Shape([(67, 41), (66, 25.5), (68.5, 25.3), (69.5, 41)], BODY_SIDE))
        # The edge between front face and side.
        shapes.append(Shape([(49, 51), (51, 51), (51, 77), (49, 77)], INK))
    # Grille and lamps on the front face.
    shapes.append(Shape(rounded_rect(18, 61, 38, 67, 2.5), GRILLE))
    shapes.append(Shape(ellipse(13, 59.5, 5, 3.6), LAMP, INK, w * 0.6))
    shapes.append(Shape(ellipse(43.5, 59.5, 4.5, 3.6), LAMP, INK, w * 0.6))
    # The far front wheel, seen edge-on below the front face.
    shapes.append(Shape(rounded_rect(9, 72, 19, 86, 3), TYRE, INK, w * 0.8))
    if detail:
        shapes.append(Shape(ellipse(55, 80, 4, 5.5), HUB))
        shapes.append(Shape(ellipse(84, 77, 3.5, 4.6), HUB))
        shapes.append(Shape(rounded_rect(12, 70, 44, 73.5, 1.7), rgb(70, 138, 196)))
    return shapes


# At 16 pixels a drawing reduced from the box blurs, so the car is placed
# pixel by pixel in the same colours.
CAR_16 = [
    "................",
    "................",
    "......KKKKKK....",
    ".....KTTTTTTKK..",
    "....KGGGKGGGGSK.",
    "....KGGGKGGGGGSK",
    "...KGGGGKGGGGGSK",
    ".KKTTTTTKSSSSSSK",
    "KFFFFFFFKSSSSSSK",
    "KLLRRRLLKSSSSSSK",
    "KFFFFFFFKSSSSSSK",
    "KFFFFFFFKWWWSWWK",
    "KWWKKKKKWWHWKWHW",
    ".WW......WWW.WW.",
    "................",
    "................",
]
CAR_16_COLOURS = {'.': (0, 0, 0, 0), 'K': INK, 'T': BODY_TOP, 'S': BODY_SIDE, 'F': BODY_FRONT,
                  'G': GLASS, 'L': LAMP, 'R': GRILLE, 'W': TYRE, 'H': HUB}


def car_image(size):
    if size == 16:
        return [[CAR_16_COLOURS[c] for c in row] for row in CAR_16]
    return render(car_shapes(size), size)


SKIN = rgb(247, 146, 38)
SKIN_EDGE = rgb(170, 84, 10)
SHIRT = rgb(36, 104, 214)
SHIRT_EDGE = rgb(14, 46, 118)


def person_shapes():
    """Head and shoulders: an orange head over a blue shirt."""
    shoulders = ellipse(50, 100, 44, 42, steps=40, start=math.pi, end=2 * math.pi)
    shapes = [Shape(shoulders + [(94, 100), (6, 100)], SHIRT, SHIRT_EDGE, 7)]
    shapes.append(Shape(ellipse(50, 31, 22, 24), SKIN, SKIN_EDGE, 7))
    return shapes


RED = rgb(220, 24, 24)
HALO = rgb(255, 255, 255, 200)


def north_shapes():
    """A bold red capital N with a pale halo so it stands out on any line."""
    n = [(14, 90), (14, 10), (34, 10), (66, 58), (66, 10), (86, 10), (86, 90), (66, 90),
         (34, 42), (34, 90)]
    return [Shape(n, None, HALO, 14), Shape(n, RED, rgb(150, 8, 8), 4)]


BUTTON_FACE_TOP = rgb(250, 250, 252)
BUTTON_FACE_BOTTOM = rgb(206, 212, 222)
BUTTON_EDGE = rgb(96, 104, 118)
PIN = rgb(224, 36, 36)
LABEL = rgb(30, 40, 56)

# Five by seven capitals for the button's label.
GLYPHS = {
    '-': ["     ", "     ", "     ", " ### ", "     ", "     ", "     "],
    'G': [" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"],
    'E': ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    'T': ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    'L': ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    'O': [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'C': [" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "],
}


def label_shapes(text, x, y, unit):
    shapes = []
    for k, ch in enumerate(text):
        rows = GLYPHS[ch]
        for r, line in enumerate(rows):
            for c, cell in enumerate(line):
                if cell == '#':
                    px = x + (k * 6 + c) * unit
                    py = y + r * unit
                    shapes.append(Shape([(px, py), (px + unit, py), (px + unit, py + unit),
                                         (px, py + unit)], LABEL))
    return shapes


def transformed(shapes, dx, dy, s):
    """The shapes moved into a smaller box: x' = dx + s x, y' = dy + s y."""
    out = []
    for shape in shapes:
        points = [(dx + s * x, dy + s * y) for x, y in shape.points]
        out.append(Shape(points, shape.fill, shape.outline, shape.width * s))
    return out


def about_button_shapes():
    """A raised key with the car and a location pin over the label
    '-GETLOC': what the About note tells the user to press. One box unit
    is one pixel of the 73 x 44 picture."""
    shapes = []
    face = rounded_rect(1, 1, 72, 43, 5)
    bands = 12
    shapes.append(Shape(face, BUTTON_FACE_BOTTOM, BUTTON_EDGE, 1.2))
    for k in range(bands):
        t = k / (bands - 1)
        colour = tuple(BUTTON_FACE_TOP[i] + (BUTTON_FACE_BOTTOM[i] - BUTTON_FACE_TOP[i]) * t
                       for i in range(3)) + (255,)
        y0 = 2 + 40 * k / bands
        y1 = 2 + 40 * (k + 1) / bands
        shapes.append(Shape([(2.5, y0), (70.5, y0), (70.5, y1), (2.5, y1)], colour))
    shapes.append(Shape(rounded_rect(1, 1, 72, 43, 5), None, BUTTON_EDGE, 1.2))
    shapes.append(Shape([(5, 2.2), (68, 2.2), (68, 3.0), (5, 3.0)], rgb(255, 255, 255)))
    shapes += transformed(car_shapes(100), 6, 3, 0.28)
    # A map pin beside the car: where it is recorded.
    pin = ellipse(52, 12, 7, 7, steps=32, start=math.radians(150), end=math.radians(390))
    shapes.append(Shape(pin + [(52, 27)], PIN, rgb(120, 10, 10), 1.0))
    shapes.append(Shape(ellipse(52, 12, 2.6, 2.6), rgb(255, 255, 255)))
    shapes += label_shapes("-GETLOC", 15, 32, 1.0)
    return shapes


# --- palettes -------------------------------------------------------------------

def median_cut(colours, limit):
    """Reduces a list of (r, g, b) to at most limit representative colours."""
    boxes = [list(colours)]
    while len(boxes) < limit:
        boxes.sort(key=lambda box: max(max(c[i] for c in box) - min(c[i] for c in box)
                                       for i in range(3)) if len(box) > 1 else -1)
        box = boxes.pop()
        if len(box) < 2:
            boxes.append(box)
            break
        axis = max(range(3), key=lambda i: max(c[i] for c in box) - min(c[i] for c in box))
        box.sort(key=lambda c: c[axis])
        half = len(box) // 2
        boxes += [box[:half], box[half:]]
    return [tuple(round(sum(c[i] for c in box) / len(box)) for i in range(3)) for box in boxes]


def nearest(palette, colour):
    return min(range(len(palette)),
               key=lambda k: sum((palette[k][i] - colour[i]) ** 2 for i in range(3)))


# --- file formats ------------------------------------------------------------------

def row_bytes(bits_per_row):
    return (bits_per_row + 31) // 32 * 4


def and_mask(image, opaque):
    """1 bit a pixel, 1 = transparent, rows bottom-up, padded to 32 bits."""
    size = len(image)
    stride = row_bytes(size)
    data = bytearray()
    for row in reversed(image):
        bits = bytearray(stride)
        for x, pixel in enumerate(row):
            if not opaque(pixel):
                bits[x // 8] |= 0x80 >> (x % 8)
        data += bits
    return bytes(data)


def bitmap_header(width, height, bits, image_size, pels_per_metre=0):
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, image_size,
                       pels_per_metre, pels_per_metre, 0, 0)


def opaque_8bpp(pixel):
    return pixel[3] >= 128


def palette_8bpp(image):
    """The opaque colours of image, at most 255 of them, and each colour's
    index in that list."""
    colours = sorted({tuple(round(c) for c in p[:3]) for row in image for p in row if opaque_8bpp(p)})
    palette = colours if len(colours) <= 255 else median_cut(colours, 255)
    return palette, {c: nearest(palette, c) for c in colours}


def shown_8bpp(image):
    """RGBA rows of image as its 8-bit icon shows it: each pixel clear, or
    opaque in its palette colour."""
    palette, lookup = palette_8bpp(image)
    return [[palette[lookup[tuple(round(c) for c in p[:3])]] + (255,) if opaque_8bpp(p) else (0, 0, 0, 0)
             for p in row] for row in image]


def icon_image_8bpp(image):
    """An icon image with a 256-entry colour table and a transparency mask."""
    size = len(image)
    opaque = opaque_8bpp
    palette, index = palette_8bpp(image)
    # Entry 0 is black for the clear pixels: the screen is ANDed with the
    # mask and then XORed with the colour, so only black leaves it as it is.
    table = [(0, 0, 0)] + palette + [(0, 0, 0)] * (255 - len(palette))
    lookup = {c: 1 + i for c, i in index.items()}
    stride = row_bytes(size * 8)
    xor = bytearray()
    for row in reversed(image):
        line = bytearray(stride)
        for x, p in enumerate(row):
            line[x] = lookup[tuple(round(c) for c in p[:3])] if opaque(p) else 0
        xor += line
    mask = and_mask(image, opaque)
    header = bitmap_header(size, size * 2, 8, len(xor) + len(mask))
    colour_table = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in table)
    return header + colour_table + bytes(xor) + mask


def icon_image_32bpp(image):
    """An icon image with per-pixel (straight) alpha, and a mask for
    readers that ignore the alpha."""
    size = len(image)
    xor = bytearray()
    for row in reversed(image):
        for r, g, b, a in row:
            if round(a) == 0:
                r = g = b = a = 0  # clear, and black under the mask
            xor += struct.pack('<BBBB', round(b), round(g), round(r), round(a))
    mask = and_mask(image, lambda p: round(p[3]) > 0)
    return bitmap_header(size, size * 2, 32, len(xor) + len(mask)) + bytes(xor) + mask


def write_ico(path, images):
    """images: list of (size, bits, image bytes)."""
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b''
    for size, bits, data in images:
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, bits, len(data),
                               offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(directory + entries + b''.join(data for _, _, data in images))


def write_bmp_24bpp(path, image, pels_per_metre):
    """Uncompressed, rows bottom-up."""
    height = len(image)
    width = len(image[0])
    stride = row_bytes(width * 24)
    pixels = bytearray()
    for row in reversed(image):
        line = bytearray()
        for r, g, b, _ in row:
            line += struct.pack('<BBB', round(b), round(g), round(r))
        pixels += line + bytes(stride - len(line))
    info = bitmap_header(width, height, 24, len(pixels), pels_per_metre)
    file_header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, 'wb') as f:
        f.write(file_header + info + bytes(pixels))


def write_png(path, image):
    """8-bit RGBA, no interlace."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    height = len(image)
    width = len(image[0])
    raw = b''.join(b'\0' + bytes(round(c) for p in row for c in p) for row in image)
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9))
                + chunk(b'IEND', b''))


# --- the set ------------------------------------------------------------------------

APP_ICON_SIZES = (32, 48, 24, 16)


def write_net_wm_icon(path, images):
    """The images as X's _NET_WM_ICON holds them (width, height, then each
    pixel as 0xAARRGGBB), a C++ initializer list for the Linux launcher."""
    values = []
    for image in images:
        values += [len(image[0]), len(image)]
        values += [(round(a) << 24) | (round(r) << 16) | (round(g) << 8) | round(b)
                   for row in image for r, g, b, a in row]
    with open(path, 'w') as f:
        f.write('// Made by app/art/make_art.py --net-wm-icon: the program\'s icon.\n')
        for start in range(0, len(values), 8):
            f.write(' '.join('0x%08xu,' % v for v in values[start:start + 8]) + '\n')


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--net-wm-icon':
        write_net_wm_icon(sys.argv[2], [shown_8bpp(car_image(size)) for size in APP_ICON_SIZES])
        return
    if len(sys.argv) == 3 and sys.argv[1] == '--png':
        # The program's icon for the desktop's icon theme: the pixels of
        # the .ico's images, as kivlode-SIZE.png.
        for size in APP_ICON_SIZES:
            write_png(os.path.join(sys.argv[2], 'kivlode-%d.png' % size), shown_8bpp(car_image(size)))
        return
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    # 32 first: a dialog's icon control and LoadImage with no size take the
    # first image, and the About box holds 32 pixels at 96 dpi.
    app_icon = [(size, 8, icon_image_8bpp(car_image(size)))
                for size in APP_ICON_SIZES]
    write_ico(os.path.join(out, 'kivlode.ico'), app_icon)
    write_ico(os.path.join(out, 'car.ico'), [(24, 8, icon_image_8bpp(car_image(24)))])
    write_ico(os.path.join(out, 'person.ico'), [(16, 32, icon_image_32bpp(render(person_shapes(), 16)))])
    write_ico(os.path.join(out, 'north.ico'), [(16, 32, icon_image_32bpp(render(north_shapes(), 16)))])
    about = render_rect(about_button_shapes(), 73, 44, 73, 44, rgb(255, 255, 255))
    write_bmp_24bpp(os.path.join(out, 'about.bmp'), about, 3780)


if __name__ == '__main__':
    main()
