#!/usr/bin/env python3
"""Writes our ui.def and every picture it names (data/Config/ui.def, data/Config/Image/,
data/Config/button/). Plain Python, no extra packages: run it from anywhere and commit the
output. With --check it writes nothing and fails when a committed file differs from its
output (the test suite runs it so)."""
import math
import os
import struct
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CONFIG = os.path.join(ROOT, "data", "Config")
IMAGE = os.path.join(CONFIG, "Image")
BUTTON = os.path.join(CONFIG, "button")

W, H = 780, 550

# Colours (r, g, b)
NAVY = (31, 58, 95)
NAVY2 = (45, 80, 125)
PAGE = (238, 242, 247)
COLUMN = (221, 228, 238)
WHITE = (255, 255, 255)
INK = (31, 42, 58)
GREY = (150, 158, 170)
LIGHTGREY = (200, 206, 214)
ACCENT = (232, 121, 36)
ACCENT2 = (250, 200, 150)
BLUE = (52, 120, 200)
PALEBLUE = (214, 230, 248)
RED = (200, 50, 50)
GREEN = (60, 160, 90)


class Canvas:
    def __init__(self, w, h, color=WHITE, alpha=False):
        self.w, self.h = w, h
        self.px = [list(color) for _ in range(w * h)]
        self.a = [255 if not alpha else 0] * (w * h) if alpha else None

    def set(self, x, y, c, a=255):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = y * self.w + x
            self.px[i] = list(c)
            if self.a is not None:
                self.a[i] = a

    def fill(self, l, t, r, b, c, a=255):
        for y in range(max(t, 0), min(b, self.h)):
            for x in range(max(l, 0), min(r, self.w)):
                self.set(x, y, c, a)

    def frame(self, l, t, r, b, c, width=1):
        self.fill(l, t, r, t + width, c)
        self.fill(l, b - width, r, b, c)
        self.fill(l, t, l + width, b, c)
        self.fill(r - width, t, r, b, c)

    def vgradient(self, l, t, r, b, c1, c2):
        for y in range(t, b):
            k = (y - t) / max(1, b - t - 1)
            c = tuple(int(c1[i] + (c2[i] - c1[i]) * k) for i in range(3))
            self.fill(l, y, r, y + 1, c)

    def disc(self, cx, cy, rad, c, a=255):
        for y in range(int(cy - rad - 1), int(cy + rad + 2)):
            for x in range(int(cx - rad - 1), int(cx + rad + 2)):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= rad * rad:
                    self.set(x, y, c, a)

    def ring(self, cx, cy, rad, width, c):
        for y in range(int(cy - rad - 1), int(cy + rad + 2)):
            for x in range(int(cx - rad - 1), int(cx + rad + 2)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if rad - width <= d <= rad:
                    self.set(x, y, c)

    def line(self, x1, y1, x2, y2, c, width=2):
        n = int(max(abs(x2 - x1), abs(y2 - y1)) * 2) + 1
        for i in range(n + 1):
            x = x1 + (x2 - x1) * i / n
            y = y1 + (y2 - y1) * i / n
            self.disc(x, y, width / 2, c)

    def triangle(self, pts, c):
        (x1, y1), (x2, y2), (x3, y3) = pts
        minx, maxx = int(min(x1, x2, x3)), int(max(x1, x2, x3)) + 1
        miny, maxy = int(min(y1, y2, y3)), int(max(y1, y2, y3)) + 1

        def side(ax, ay, bx, by, px, py):
            return (bx - ax) * (py - ay) - (by - ay) * (px - ax)

        for y in range(miny, maxy):
            for x in range(minx, maxx):
                px, py = x + 0.5, y + 0.5
                s1 = side(x1, y1, x2, y2, px, py)
                s2 = side(x2, y2, x3, y3, px, py)
                s3 = side(x3, y3, x1, y1, px, py)
                if (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0):
                    self.set(x, y, c)


def save_bmp24(canvas, path):
    stride = (canvas.w * 3 + 3) // 4 * 4
    rows = []
    for y in range(canvas.h - 1, -1, -1):
        row = bytearray()
        for x in range(canvas.w):
            r, g, b = canvas.px[y * canvas.w + x]
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    write(path, header + info + data)


def save_bmp8(canvas, path):
    """An 8-bit BMP with a palette of the picture's colours (at most 256)."""
    colors = {}
    for c in canvas.px:
        t = tuple(c)
        if t not in colors:
            colors[t] = len(colors)
    if len(colors) > 256:
        save_bmp24(canvas, path)
        return
    stride = (canvas.w + 3) // 4 * 4
    rows = []
    for y in range(canvas.h - 1, -1, -1):
        row = bytes(colors[tuple(canvas.px[y * canvas.w + x])] for x in range(canvas.w))
        rows.append(row + b"\0" * (stride - len(row)))
    data = b"".join(rows)
    palette = bytearray(256 * 4)
    for (r, g, b), i in colors.items():
        palette[i * 4:i * 4 + 4] = bytes((b, g, r, 0))
    off = 54 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", off + len(data), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h, 1, 8, 0, len(data), 2835, 2835, 256, 0)
    write(path, header + info + bytes(palette) + data)


def save_tga32(canvas, path):
    """Uncompressed 32-bit Targa, rows bottom-up, alpha as the mask: the one form the
    program's Targa reader accepts. Ends with the 26-byte footer our writer also writes."""
    out = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, canvas.w, canvas.h, 32, 8))
    for y in range(canvas.h - 1, -1, -1):
        for x in range(canvas.w):
            i = y * canvas.w + x
            r, g, b = canvas.px[i]
            a = canvas.a[i] if canvas.a is not None else 255
            if a == 0:
                r = g = b = 0
            out += bytes((b, g, r, a))
    out += bytes(8) + b"TRUEVISION-TARGA" + bytes(2)
    write(path, bytes(out))


written = []
# With --check nothing is written: every file is compared with the committed one, and the
# files that differ (or are missing) are listed, so a hand edit of the output is caught.
checking = False
differing = []


def write(path, data):
    if checking:
        try:
            with open(path, "rb") as f:
                same = f.read() == data
        except OSError:
            same = False
        if not same:
            differing.append(os.path.relpath(path, ROOT))
        written.append(path)
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    written.append(path)


# ---------------------------------------------------------------- pictures


def button_set(prefix, w, h, kind="plain", icon=None):
    """Push-button pictures for normal, select, focus, disable: PREFIX_N/_S/_F/_D.bmp."""
    looks = {
        "N": (WHITE, LIGHTGREY, INK),
        "S": (PALEBLUE, BLUE, BLUE),
        "F": (PALEBLUE, BLUE, BLUE),
        "D": ((232, 235, 239), (214, 218, 224), LIGHTGREY),
    }
    # A step that cannot be entered is greyed: its white caption fades into a light face, far
    # from the navy of the steps that can be.
    if kind == "step":
        looks = {
            "N": (NAVY2, NAVY2, WHITE),
            "S": (BLUE, BLUE, WHITE),
            "F": (ACCENT, ACCENT, WHITE),
            "D": ((178, 187, 200), (178, 187, 200), GREY),
        }
    if kind == "primary":
        looks = {
            "N": (BLUE, (36, 96, 170), WHITE),
            "S": ((36, 96, 170), (24, 70, 130), WHITE),
            "F": (ACCENT, (200, 100, 30), WHITE),
            "D": ((190, 200, 214), (170, 180, 196), WHITE),
        }
    if kind == "header":
        looks = {
            "N": (NAVY2, (80, 110, 150), WHITE),
            "S": (BLUE, BLUE, WHITE),
            "F": (ACCENT, ACCENT, WHITE),
            "D": ((150, 160, 178), (150, 160, 178), GREY),
        }
    names = []
    for s, (face, border, ink) in looks.items():
        c = Canvas(w, h, face)
        if kind in ("plain", "primary"):
            c.vgradient(0, 0, w, h, face, tuple(max(0, v - 14) for v in face))
        c.frame(0, 0, w, h, border)
        if s == "S":
            c.frame(1, 1, w - 1, h - 1, border)
        if icon:
            icon(c, ink)
        name = "%s_%s.bmp" % (prefix, s)
        save_bmp24(c, os.path.join(BUTTON, name))
        names.append(name)
    return names


def arrow_icon(direction, double=False):
    def draw(c, ink):
        cx, cy = c.w / 2, c.h / 2
        s = min(c.w, c.h) * 0.22
        offs = [-s * 0.55, s * 0.55] if double else [0]
        for o in offs:
            if direction == "up":
                c.triangle([(cx - s * 1.4, cy + s * 0.7 + o), (cx + s * 1.4, cy + s * 0.7 + o), (cx, cy - s * 0.7 + o)], ink)
            elif direction == "down":
                c.triangle([(cx - s * 1.4, cy - s * 0.7 + o), (cx + s * 1.4, cy - s * 0.7 + o), (cx, cy + s * 0.7 + o)], ink)
            elif direction == "left":
                c.triangle([(cx + s * 0.7 + o, cy - s * 1.4), (cx + s * 0.7 + o, cy + s * 1.4), (cx - s * 0.7 + o, cy)], ink)
            else:
                c.triangle([(cx - s * 0.7 + o, cy - s * 1.4), (cx - s * 0.7 + o, cy + s * 1.4), (cx + s * 0.7 + o, cy)], ink)
    return draw


def toggle_set(prefix, radio):
    """Seven pictures: unchecked, checked, unchecked pressed, checked pressed, disabled,
    disabled and checked (extend1), extend2 (checked, highlighted)."""
    states = [
        ("N", False, WHITE, GREY, INK),
        ("C", True, WHITE, BLUE, BLUE),
        ("P", False, PALEBLUE, BLUE, BLUE),
        ("Q", True, PALEBLUE, BLUE, BLUE),
        ("D", False, (232, 235, 239), LIGHTGREY, LIGHTGREY),
        ("E", True, (232, 235, 239), LIGHTGREY, GREY),
        ("X", True, ACCENT2, ACCENT, ACCENT),
    ]
    names = []
    for s, on, face, border, ink in states:
        c = Canvas(16, 16, PAGE)
        if radio:
            c.disc(8, 8, 7.5, border)
            c.disc(8, 8, 6.2, face)
            if on:
                c.disc(8, 8, 3.6, ink)
        else:
            c.fill(1, 1, 15, 15, border)
            c.fill(2, 2, 14, 14, face)
            if on:
                c.line(4.5, 8.5, 7, 11, ink, 2)
                c.line(7, 11, 11.5, 4.5, ink, 2)
        name = "%s_%s.bmp" % (prefix, s)
        save_bmp24(c, os.path.join(BUTTON, name))
        names.append(name)
    return names


def edit_set(prefix, w, h):
    names = []
    for s, border, face in (("N", GREY, WHITE), ("F", BLUE, WHITE), ("D", LIGHTGREY, (236, 238, 241))):
        c = Canvas(w, h, face)
        c.frame(0, 0, w, h, border)
        if s == "F":
            c.frame(1, 1, w - 1, h - 1, border)
        name = "%s_%s.bmp" % (prefix, s)
        save_bmp24(c, os.path.join(BUTTON, name))
        names.append(name)
    return names


def slider_set():
    names = []
    for s, color in (("N", BLUE), ("A", ACCENT), ("D", LIGHTGREY)):
        thumb = Canvas(12, 20, color)
        thumb.frame(0, 0, 12, 20, tuple(max(0, v - 40) for v in color))
        save_bmp24(thumb, os.path.join(BUTTON, "SLT_%s.bmp" % s))
        track = Canvas(160, 20, PAGE)
        track.fill(0, 8, 160, 12, LIGHTGREY if s != "A" else ACCENT2)
        for k in range(5):
            x = 6 + k * (148 // 4)
            track.fill(x, 14, x + 1, 18, GREY)
        save_bmp24(track, os.path.join(BUTTON, "SLK_%s.bmp" % s))
        names += ["SLT_%s.bmp" % s, "SLK_%s.bmp" % s]
    return names


def background_main():
    c = Canvas(W, H, PAGE)
    c.fill(0, 0, W, 28, NAVY)
    c.fill(582, 28, W, H, COLUMN)
    c.fill(582, 28, 583, H, LIGHTGREY)
    c.fill(0, 500, 582, 501, LIGHTGREY)
    save_bmp8(c, os.path.join(IMAGE, "BG_MAIN.bmp"))


def background_plain(name, title_band=True):
    c = Canvas(W, H, PAGE)
    if title_band:
        c.fill(0, 0, W, 28, NAVY)
    c.fill(0, 500, W, 501, LIGHTGREY)
    save_bmp8(c, os.path.join(IMAGE, name))


def crop(canvas, l, t, r, b):
    out = Canvas(r - l, b - t)
    for y in range(t, b):
        out.px[(y - t) * out.w:(y - t + 1) * out.w] = [list(p) for p in canvas.px[y * canvas.w + l:y * canvas.w + r]]
    return out


def info_backdrop():
    """The information dialog's backdrop in three pieces around the information block."""
    c = Canvas(W, H, PAGE)
    c.fill(0, 0, W, 28, NAVY)
    c.fill(614, 28, W, H, COLUMN)
    c.frame(172, 52, 614, 494, LIGHTGREY)
    c.fill(0, 500, 614, 501, LIGHTGREY)
    save_bmp8(crop(c, 0, 0, 614, H), os.path.join(IMAGE, "BG_INFOL.bmp"))
    save_bmp8(crop(c, 614, 0, W, 150), os.path.join(IMAGE, "BG_INFOT.bmp"))
    save_bmp8(crop(c, 614, 352, W, H), os.path.join(IMAGE, "BG_INFOB.bmp"))


def dialog(name, w, h, band=True):
    c = Canvas(w, h, WHITE)
    if band:
        c.fill(0, 0, w, 30, NAVY)
    c.frame(0, 0, w, h, NAVY, 2)
    save_bmp8(c, os.path.join(IMAGE, name))


def opening():
    c = Canvas(500, 400, WHITE)
    c.vgradient(0, 0, 500, 400, (40, 72, 118), (20, 40, 70))
    # a stylised print: a sheet with a photo on it
    c.fill(170, 90, 330, 250, WHITE)
    c.fill(182, 102, 318, 206, (120, 170, 220))
    c.triangle([(182, 206), (240, 140), (290, 206)], (60, 120, 80))
    c.triangle([(250, 206), (285, 160), (318, 206)], (40, 100, 60))
    c.disc(295, 125, 10, (250, 220, 120))
    c.fill(170, 250, 330, 254, (200, 206, 214))
    save_bmp8(c, os.path.join(IMAGE, "OPENING.bmp"))
    logo = Canvas(64, 64, WHITE, alpha=True)
    logo.disc(32, 32, 26, ACCENT)
    logo.disc(32, 32, 18, WHITE)
    logo.disc(32, 32, 10, BLUE)
    save_tga32(logo, os.path.join(IMAGE, "LOGO.tga"))


def icons():
    err = Canvas(32, 32, WHITE)
    err.disc(16, 16, 15, RED)
    err.line(10, 10, 22, 22, WHITE, 3)
    err.line(22, 10, 10, 22, WHITE, 3)
    save_bmp24(err, os.path.join(IMAGE, "DLI_ERRO.BMP"))
    warn = Canvas(32, 32, WHITE)
    warn.triangle([(16, 2), (31, 29), (1, 29)], ACCENT)
    warn.fill(15, 10, 18, 21, WHITE)
    warn.fill(15, 23, 18, 26, WHITE)
    save_bmp24(warn, os.path.join(IMAGE, "DLI_WARN.BMP"))
    info = Canvas(32, 32, WHITE)
    info.disc(16, 16, 15, BLUE)
    info.fill(15, 13, 18, 25, WHITE)
    info.disc(16.5, 8.5, 2, WHITE)
    save_bmp24(info, os.path.join(IMAGE, "DLI_INFO.BMP"))
    ques = Canvas(32, 32, WHITE)
    ques.disc(16, 16, 15, GREEN)
    ques.ring(16, 12, 6, 2.5, WHITE)
    ques.fill(10, 12, 16, 17, GREEN)
    ques.fill(15, 17, 18, 21, WHITE)
    ques.fill(15, 23, 18, 26, WHITE)
    save_bmp24(ques, os.path.join(IMAGE, "DLI_QUES.BMP"))
    # the check mark drawn over chosen photos
    chk = Canvas(24, 24, WHITE, alpha=True)
    chk.disc(12, 12, 11, GREEN)
    chk.line(6.5, 12.5, 10.5, 16.5, WHITE, 3)
    chk.line(10.5, 16.5, 17.5, 7.5, WHITE, 3)
    save_tga32(chk, os.path.join(IMAGE, "CEK_A_IT.tga"))
    # the stand-in picture of an empty photo frame in a layout
    blk = Canvas(120, 90, (228, 232, 238))
    blk.frame(0, 0, 120, 90, LIGHTGREY, 2)
    blk.fill(42, 34, 78, 60, GREY)
    blk.fill(52, 30, 64, 34, GREY)
    blk.disc(60, 47, 8, (228, 232, 238))
    blk.disc(60, 47, 5, GREY)
    save_bmp24(blk, os.path.join(IMAGE, "BLKICON.bmp"))
    mark = Canvas(20, 20, COLUMN)
    mark.disc(10, 10, 9, ACCENT)
    mark.fill(9, 4, 11, 16, WHITE)
    mark.fill(4, 9, 16, 11, WHITE)
    save_bmp24(mark, os.path.join(BUTTON, "MARK_N.bmp"))


def FrameHeight(cell):
    return 31 + cell + 17 + 6


# The frame is laid at the cell's top - 31; its picture starts FRAME_TOP lower, so that it
# keeps clear of the labels under the cells of the row above (they end 6 pixels above the
# cell at the least), and takes in the cell and the number and copies labels under it.
FRAME_TOP = 26


def frames():
    for tag, cell in (("S", 80), ("M", 120), ("L", 160), ("T", 60)):
        # The labels under the cell (17 pixels) lie on a band of the frame that hides the
        # grid's own labels there; the frame's lower edge stays clear of the next row of cells
        # (23 pixels below at the least).
        w, h = cell + 16, FrameHeight(cell) - FRAME_TOP
        top = 31 - FRAME_TOP
        band = top + cell
        c = Canvas(w, h, WHITE, alpha=True)
        for (l, t, r, b) in ((0, 0, w, top), (0, h - 5, w, h), (0, 0, 8, h), (w - 8, 0, w, h)):
            c.fill(l, t, r, b, ACCENT)
        c.fill(8, band, w - 8, h - 5, (255, 246, 236))
        save_tga32(c, os.path.join(IMAGE, "FRAME_%s.tga" % tag))


def animation():
    # twelve steps of a ring: lit ITM_PAM_kk.BMP and dimmed ITM_PAM_kkD.BMP
    for k in range(1, 13):
        for lit in (True, False):
            c = Canvas(24, 24, WHITE)
            c.disc(12, 12, 10, ACCENT if lit else (230, 233, 238))
            if lit:
                c.disc(12, 12, 5, WHITE)
            name = "ITM_PAM_%02d%s.BMP" % (k, "" if lit else "D")
            save_bmp24(c, os.path.join(BUTTON, name))


# ---------------------------------------------------------------- ui.def

strings = {}
panels = {}


def S(key, text):
    assert "/" not in key and "," not in key
    strings[key] = text
    return key


def rect(l, t, r, b):
    return "%d,%d,%d,%d" % (l, t, r, b)


FONT_BODY, FONT_HEAD, FONT_SMALL, FONT_TITLE, FONT_BUTTON, FONT_BUTTONW, FONT_BIG, FONT_CAP, FONT_COUNT = range(1, 10)

PB = {}


def pb(set_name, l, t, cap, font=FONT_BUTTON, state="normal", w=None, h=None, offset="1,1"):
    n, s, f, d = PB[set_name][:4]
    w, h = PB[set_name][4], PB[set_name][5]
    return "pushbutton/%s/%s/%s/%s/%s/%s/%s/%s/%s/%s/%d/%s" % (
        n, s, f, d, "", "", rect(l, t, l + w, t + h), cap, "", offset, font, state)


def rb(l, t, cap, group, state="normal", capw=150, font=FONT_BODY, capx=22):
    return "radiobutton/%s/%s/%s/%s/%d/%s/%d" % ("/".join(RADIO), rect(l, t, l + 16, t + 16), cap,
                                                 rect(l + capx, t - 1, l + capx + capw, t + 17), font, state, group)


def cb(l, t, cap, state="normal", capw=150, font=FONT_BODY):
    return "checkbox/%s/%s/%s/%s/%d/%s" % ("/".join(CHECK), rect(l, t, l + 16, t + 16), cap,
                                           rect(l + 22, t - 1, l + 22 + capw, t + 17), font, state)


def tx(key, l, t, r, b, font=FONT_BODY, align="left,center,yoko", args="0,0,0"):
    return "text/%s/%s/%d/%s/%s" % (key, rect(l, t, r, b), font, align, args)


def img(name, l, t, r, b, fit="noresize", mem=0):
    return "image/%s/%s/%s/%d" % (name, rect(l, t, r, b), fit, mem)


def ed(set_name, l, t, maxlen, font=FONT_BODY, state="normal"):
    n, f, d, w, h = EDITS[set_name]
    return "edit/%s,%s,%s/%s/%s/%d/%d/%s" % (n, f, d, rect(l, t, l + w, t + h),
                                             rect(l + 5, t + 2, l + w - 5, t + h - 2), maxlen, font, state)


def panel(n, controls):
    assert n not in panels, n
    panels[n] = controls


def common(controls, title_key, step=None, with_steps=True):
    """The furniture of every full panel: background, title, exit, settings, help, back, next
    and the four step buttons."""
    c = [(1, img("BG_MAIN.bmp", 0, 0, W, H))]
    c.append((3, tx(title_key, 12, 0, 390, 28, FONT_HEAD)))
    # The top of the right column (x 592 to 772, y 0 to 62) stays free: the photo loader
    # writes the file count and draws its progress bar there.
    c.append((5, pb("HDR", 524, 3, S("capExit", "Exit"), FONT_BUTTONW)))
    c.append((6, pb("HDR", 462, 3, S("capSettings", "Settings"), FONT_BUTTONW)))
    c.append((7, pb("HDR", 400, 3, S("capHelp", "Help"), FONT_BUTTONW)))
    c.append((8, pb("NAV", 592, 508, S("capBack", "< Back"))))
    c.append((9, pb("NAVP", 684, 508, S("capNext", "Next >"), FONT_BUTTONW)))
    if with_steps:
        names = [("capStep1", "1  Select photos"), ("capStep2", "2  Edit photos"),
                 ("capStep3", "3  Layout"), ("capStep4", "4  Print")]
        for i, (k, t) in enumerate(names):
            c.append((10 + i, pb("STEP", 592, 64 + i * 33, S(k, t), FONT_BUTTONW,
                                 "focus" if step == i else "normal")))
    return c + controls


def label_id(k):
    # 35, 40, ... skipping the paging buttons: 100 -> 223, 150 -> 233, 155 -> 243
    i = 35 + 5 * k
    return {100: 223, 150: 233, 155: 243}.get(i, i)


def copies_id(k):
    i = label_id(k)
    return {223: 221, 233: 231, 243: 241}.get(i, i + 1)


def grid_labels(start_x, start_y, cell, gap_x, gap_y, cols, rows, with_copies):
    out = []
    for k in range(cols * rows):
        x = start_x + (k % cols) * (cell + gap_x)
        y = start_y + (k // cols) * (cell + gap_y) + cell + 1
        nid = label_id(k)
        key = "capCell%d" % (k + 1)
        S(key, "%d" % (k + 1))
        if with_copies:
            out.append((nid, tx(key, x, y, x + cell // 2, y + 16, FONT_SMALL, "left,top,yoko")))
            cid = copies_id(k)
            out.append((cid, tx("capCopiesNone", x + cell // 2, y, x + cell, y + 16, FONT_SMALL,
                                "right,top,yoko")))
        else:
            out.append((nid, tx(key, x, y, x + cell, y + 16, FONT_SMALL, "center,top,yoko")))
    return out


GRIDS = {  # panel: size tag, cell, gaps, start, columns x rows
    "S": (80, 15, 27, 44, 65, 5, 4),
    "M": (120, 6, 23, 13, 66, 4, 3),
    "L": (160, 7, 44, 13, 81, 3, 2),
    "T": (60, 10, 24, 24, 72, 7, 5),
}


INFO_X, INFO_Y = 616, 156


def scroll_and_tenths(y):
    c = []
    for i, (cid, icon, key, text) in enumerate(((100, "ARU", "capRowUp", ""), (101, "ARPU", "capPageUp", ""),
                                                (102, "ARPD", "capPageDown", ""), (103, "ARD", "capRowDown", ""))):
        c.append((cid, pb(icon, 592 + i * 46, y, "", offset="0,0")))
    for t in range(10):
        c.append((150 + t, pb("TENTH", 592 + t * 18, y + 36, "", offset="0,0")))
    return c


def build_panels():
    S("capCopiesNone", "")
    # 1: opening, in the 500 x 400 splash window
    panel(1, [(1, img("OPENING.bmp", 0, 0, 500, 400)),
              (2, img("LOGO.tga", 24, 24, 88, 88, "noresize", 1)),
              (3, tx(S("capProduct", "Kestrova Photo Print"), 100, 30, 480, 60, FONT_BIG)),
              (4, tx(S("capOpening", "Starting, please wait..."), 0, 330, 500, 360, FONT_HEAD, "center,center,yoko"))])

    # select-photo grids
    for n, tag in ((2, "S"), (3, "M"), (4, "L"), (31, "T")):
        cell, gx, gy, sx, sy, cols, rows = GRIDS[tag]
        c = [(1200, pb("MID", 592, 204, S("capAddFolder", "Add folder..."))),
             (1201, pb("MID", 592, 236, S("capCard", "Memory card"))),
             (1202, pb("MID", 592, 268, S("capScan", "Scan..."))),
             (1203, pb("MID", 592, 300, S("capClearAll", "Clear all")))]
        c += scroll_and_tenths(340)
        c.append((16, tx(S("capSelectHint", "Choose photos to print: add a\\nfolder, a memory card or a scan."),
                         592, 404, 772, 454, FONT_SMALL, "left,top,yoko")))
        c += grid_labels(sx, sy, cell, gx, gy, cols, rows, False)
        panel(n, common(c, S("capSelectPhoto", "Select photos"), 0))

    # 5: loading overlay in the right column
    dialog("DLG_LOAD.bmp", 180, 80, band=False)
    panel(5, [(1, img("DLG_LOAD.bmp", 592, 412, 772, 492)),
              (2, tx(S("capLoading", "Reading photos..."), 600, 418, 764, 446, FONT_BODY, "center,center,yoko")),
              (1500, pb("DLGS", 642, 452, S("capStop", "Stop")))])

    # edit-photo grids. The right column holds the photo information block from y 156 down to
    # 350 (the panel fills it white and draws it itself), clear of the information dialog's
    # preview (173,53)-(613,493), so the step buttons sit in two compact rows above it.
    info_keys = ["File name", "Folder", "File type", "File size", "Pixels", "Date taken",
                 "Shutter", "Aperture", "ISO", "Camera", "Flash", ""]
    for n, tag in ((8, "S"), (9, "M"), (10, "L"), (32, "T")):
        cell, gx, gy, sx, sy, cols, rows = GRIDS[tag]
        c = [(3500, pb("HALF", 592, 90, S("capCopyMinus", "- Copy"))),
             (3501, pb("HALF", 684, 90, S("capCopyPlus", "+ Copy"))),
             (1900, pb("MID", 592, 122, S("capSetAll", "Same copies for all..."))),
             (3502, pb("HALF", 592, 416, S("capCorrection", "Correct..."))),
             (3503, pb("HALF", 684, 416, S("capInformation", "Details..."))),
             (3504, pb("HALF", 592, 448, S("capVoice", "Voice memo")))]
        c += scroll_and_tenths(356)
        c.append((24, tx(S("capTotalCopies", "Total copies: 0"), 12, 506, 300, 540, FONT_BODY)))
        c.append((270, pb("MARK", 686, 452, "", offset="0,0", state="invisible")))
        c.append((271, tx(S("capMatching", "Print data"), 710, 450, 772, 474, FONT_SMALL)))
        for i, text in enumerate(info_keys):
            # Only the texts and the first one's place and font are read: the panel draws the
            # block itself from the first text's top left. No height, so the engine draws none.
            c.append((250 + i, tx(S("capInfo%d" % i, text), INFO_X, INFO_Y + i * 15, INFO_X + 80,
                                  INFO_Y + i * 15, FONT_SMALL)))
        if n == 8:
            c.append((262, tx(S("capInfoScan", "Scanned image"), INFO_X, 330, INFO_X + 80, 330, FONT_SMALL)))
        c += grid_labels(sx, sy, cell, gx, gy, cols, rows, True)
        base = common(c, S("capEditPhoto", "Edit photos"), 1, with_steps=False)
        for i, (k, t) in enumerate((("capStep1q", "1 Photos"), ("capStep2q", "2 Edit"),
                                    ("capStep3q", "3 Layout"), ("capStep4q", "4 Print"))):
            base.append((10 + i, pb("STEPQ", 592 + (i % 2) * 92, 34 + (i // 2) * 26, S(k, t),
                                    FONT_BUTTONW, "focus" if i == 1 else "normal")))
        panel(n, base)

    # 11: set-all-copies dialog
    dialog("DLG_SMALL.bmp", 260, 170)
    x0, y0 = 260, 190
    panel(11, [(20, img("DLG_SMALL.bmp", x0, y0, x0 + 260, y0 + 170)),
               (21, tx(S("capSetAllTitle", "Same copies for all photos"), x0 + 10, y0, x0 + 250, y0 + 30, FONT_HEAD)),
               (292, tx(S("capSetAllCount", "0"), x0 + 90, y0 + 50, x0 + 170, y0 + 86, FONT_COUNT, "center,center,yoko")),
               (2101, pb("SQ", x0 + 40, y0 + 54, S("capMinus", "-"))),
               (2100, pb("SQ", x0 + 180, y0 + 54, S("capPlus", "+"))),
               (1, pb("DLGP", x0 + 20, y0 + 122, S("capOK", "OK"), FONT_BUTTONW)),
               (2, pb("DLG", x0 + 140, y0 + 122, S("capCancel", "Cancel")))])

    # 12: information dialog. Its backdrop leaves the grid panel's information block visible
    # (x 614 to 780, y 150 to 352), and its buttons keep clear of the preview (173,53)-(613,493).
    background_plain("BG_DLGFULL.bmp")
    info_backdrop()
    panel(12, [(1, img("BG_INFOL.bmp", 0, 0, 614, H)),
               (2, img("BG_INFOT.bmp", 614, 0, W, 150)),
               (4, img("BG_INFOB.bmp", 614, 352, W, H)),
               (3, tx(S("capInfoTitle", "Photo information"), 12, 0, 570, 28, FONT_HEAD)),
               (1201, pb("DLGS", 616, 60, S("capInfoPrev", "< Previous"))),
               (1200, pb("DLGS", 698, 60, S("capInfoNext", "Next >"))),
               (1202, pb("DLGS", 616, 96, S("capVoice2", "Voice memo"))),
               (1203, pb("NAVP", 684, 508, S("capClose", "Close"), FONT_BUTTONW))])

    # 13: select layout
    # 53 is the printer caption (its text comes before the printer name; the blank that joins
    # them is a no-break space, as the definition reader trims ordinary ones), 73 the paper
    # caption (its text follows the paper name), 138 the page counter under the preview
    # (561,146)-(721,306); 2330 is the page-option check, so the layout cells stop at 2326.
    c = [(20, tx(S("capPaperColumn", "Paper"), 12, 32, 170, 52, FONT_TITLE)),
         (21, tx(S("capLayoutColumn", "Layout"), 190, 32, 540, 52, FONT_TITLE)),
         (53, tx(S("capPrinterPrefix", "Printer:\u00a0"), 12, 506, 440, 540, FONT_SMALL)),
         (73, tx(S("capPaperSuffix", "\u00a0paper"), 561, 62, 772, 82, FONT_BODY)),
         (138, tx(S("capPageCount", ""), 603, 120, 687, 144, FONT_SMALL, "center,center,yoko")),
         (139, tx(S("capLayoutComment", ""), 561, 314, 772, 410, FONT_SMALL, "left,top,yoko")),
         (100, pb("ARUS", 12, 56, "", offset="0,0")), (101, pb("ARUS", 92, 56, "", offset="0,0")),
         (102, pb("ARDS", 12, 478, "", offset="0,0")), (103, pb("ARDS", 92, 478, "", offset="0,0")),
         (200, pb("ARUS", 190, 56, "", offset="0,0")), (201, pb("ARUS", 270, 56, "", offset="0,0")),
         (202, pb("ARDS", 190, 478, "", offset="0,0")), (203, pb("ARDS", 270, 478, "", offset="0,0")),
         # one pair at a time is enabled: 300/303 for upright layouts, 402/401 for wide ones
         (300, pb("ARLS", 561, 90, "", offset="0,0")), (303, pb("ARRS", 603, 90, "", offset="0,0")),
         (402, pb("ARLS", 645, 90, "", offset="0,0")), (401, pb("ARRS", 687, 90, "", offset="0,0")),
         (2330, cb(561, 420, S("capPageOption", "Margins between pages"), capw=190)),
         (2350, pb("MID", 561, 446, S("capLayoutOptions", "Layout options..."))),
         (2351, pb("MID", 561, 476, S("capPrinterChoice", "Choose printer...")))]
    for k in range(7):
        # the panel draws a 55-pixel paper icon 20 pixels and a layout thumbnail 30 pixels
        # right of each cell's left edge, so the captions start beyond them
        c.append((2300 + k, rb(14, 84 + k * 56, S("capPaper%d" % k, "Paper %d" % (k + 1)), 1, capw=84, capx=80)))
        # a layout cell is lower than its paper row: its 44-pixel thumbnail, centred on the
        # cell, then clears the arrows above the column (their bottom is at 78)
        c.append((2320 + k, rb(190, 94 + k * 56, S("capLayout%d" % k, "Layout %d" % (k + 1)), 2, capw=250, capx=110)))
    base = common(c, S("capSelectLayout", "Select layout"), 2)
    base = [e for e in base if e[0] != 1]
    base.insert(0, (1, img("BG_LAYOUT.bmp", 0, 0, W, H)))
    # the step buttons make way for the preview column: they sit in the title bar, as on
    # the layout options, this panel's own step shown chosen
    base = [e for e in base if e[0] not in (10, 11, 12, 13)]
    base += [(10, pb("STEPSH", 146, 3, S("capStep1s", "1 Photos"), FONT_BUTTONW)),
             (11, pb("STEPSH", 208, 3, S("capStep2s", "2 Edit"), FONT_BUTTONW)),
             (12, pb("STEPSH", 270, 3, S("capStep3s", "3 Layout"), FONT_BUTTONW, "focus")),
             (13, pb("STEPSH", 332, 3, S("capStep4s", "4 Print"), FONT_BUTTONW))]
    panel(13, base)

    # 15 and 18: print panels. The panel draws each paper kind's picture 28 pixels right of
    # its radio button, so the kind captions start further right.
    c = [(20, tx(S("capPaperKind", "Paper kind"), 12, 40, 290, 60, FONT_TITLE)),
         (23, tx(S("capPaperSizeTitle", "Paper size"), 300, 40, 570, 60, FONT_TITLE)),
         (109, tx(S("capPaperSizeName", ""), 300, 62, 570, 82, FONT_BODY)),
         (101, tx(S("capMarginGroup", "Margins"), 300, 100, 570, 120, FONT_TITLE)),
         (1523, rb(300, 128, S("capMargin0", "Standard margins"), 4, capw=200)),
         (1524, rb(300, 152, S("capMargin1", "Small margins"), 4, capw=200)),
         (1525, rb(300, 176, S("capMargin2", "No margins"), 4, capw=200)),
         (1517, tx(S("capPrintNote", ""), 300, 204, 570, 276, FONT_SMALL, "left,top,yoko")),
         (1518, tx(S("capQualityNote", ""), 12, 290, 570, 306, FONT_SMALL)),
         (21, tx(S("capQuality", "Quality"), 12, 314, 190, 336, FONT_TITLE)),
         (1507, rb(210, 318, S("capFast", "Fast"), 2, capw=80)),
         (1508, rb(320, 318, S("capFine", "Fine"), 2, capw=80)),
         (None, "; The box's own caption (an empty rectangle) is the text the quality buttons take on papers"),
         (None, "; that print a mode up; what the box reads stands in text 27 beside it."),
         (1509, cb(430, 318, S("capBest", "Best"), capw=0)),
         (27, tx(S("capBestBox", "Maximum"), 452, 317, 552, 335, FONT_BODY)),
         (22, tx(S("capRange", "Pages"), 12, 354, 190, 374, FONT_TITLE)),
         (1510, rb(12, 384, S("capAllPages", "All pages"), 3, "focus", capw=80)),
         (1511, rb(120, 384, S("capFromTo", "From"), 3, capw=40)),
         (1512, ed("NUM", 190, 380, 5, state="disable")),
         (24, tx(S("capTo", "to"), 252, 380, 282, 404, FONT_BODY, "center,center,yoko")),
         (1513, ed("NUM", 284, 380, 5, state="disable")),
         (25, tx(S("capCopies", "Copies"), 12, 420, 80, 444, FONT_TITLE)),
         (1514, ed("NUM2", 90, 420, 3)),
         (26, tx(S("capSheets", "Sheets"), 190, 420, 250, 444, FONT_BODY)),
         (112, tx(S("capSheetCount", "0"), 250, 420, 320, 444, FONT_BODY)),
         (1500, pb("MID", 592, 204, S("capPrinterSetup", "Printer settings..."))),
         (2800, pb("MID", 592, 236, S("capPrint", "Print")))]
    kinds = list(range(1501, 1507)) + [1520, 1521, 1522]
    for i, cid in enumerate(kinds):
        c.append((cid, rb(12, 68 + i * 24, S("capKind%d" % cid, "Paper kind %d" % (i + 1)), 1,
                          capw=190, capx=80)))
    # Control 3 is the prefix of the printer's name; control 9 prints.
    p15 = common(c, S("capPrintTitle", "Print on\u00a0"), 3)
    p15 = [e for e in p15 if e[0] != 9]
    p15.insert(7, (9, pb("NAVP", 684, 508, S("capPrintNow", "Print now"), FONT_BUTTONW)))
    panel(15, p15)
    p18 = common([(1500, pb("MID", 592, 176, S("capPrinterSetup", "Printer settings..."))),
                      (2800, pb("MID", 592, 208, S("capPrint2", "Print"))),
                      (20, tx(S("capPrintReady", "Everything is ready to print."), 12, 200, 570, 240, FONT_TITLE, "center,center,yoko"))],
                     "capPrintTitle", 3, with_steps=False)
    p18 = [e if e[0] != 9 else (9, pb("NAVP", 684, 508, "capPrintNow", FONT_BUTTONW)) for e in p18]
    panel(18, p18)

    # 16: layout option. Preview (17,63)-(415,461); 3 is the printer caption, 24 the paper
    # name, 25 the page counter; the sub-panels cover the right column under the tabs.
    c = [(24, tx(S("capOptPaper", ""), 17, 466, 200, 490, FONT_BODY)),
         (25, tx(S("capOptPage", ""), 200, 466, 415, 490, FONT_BODY, "right,center,yoko")),
         (101, pb("ARLS", 17, 34, "", offset="0,0")), (102, pb("ARRS", 59, 34, "", offset="0,0")),
         (202, pb("ARLS", 331, 34, "", offset="0,0")), (201, pb("ARRS", 373, 34, "", offset="0,0")),
         (100, pb("ARUS", 420, 63, "", offset="0,0")), (103, pb("ARDS", 420, 431, "", offset="0,0")),
         (203, pb("ARLS", 420, 200, "", offset="0,0")), (200, pb("ARRS", 420, 300, "", offset="0,0")),
         (2600, pb("TAB", 467, 30, S("capTabImage", "Title"), FONT_SMALL)),
         (2601, pb("TAB", 544, 30, S("capTabArrange", "Arrange"), FONT_SMALL)),
         (2602, pb("TAB", 621, 30, S("capTabFrame", "Frame"), FONT_SMALL)),
         (2603, pb("TAB", 698, 30, S("capTabPage", "Page"), FONT_SMALL)),
         (2700, cb(17, 500, S("capWholePage", "Show the whole page"), capw=220))]
    base = common(c, S("capLayoutOption", "Layout options"), 2, with_steps=False)
    base = [e for e in base if e[0] != 1]
    base.insert(0, (1, img("BG_OPTION.bmp", 0, 0, W, H)))
    base = [e if e[0] != 3 else (3, tx(S("capOptPrinter", "Printer:\u00a0"), 100, 34, 326, 56, FONT_SMALL)) for e in base]
    base.append((4, tx("capLayoutOption", 12, 0, 140, 28, FONT_HEAD)))
    panel(16, base + [(10, pb("STEPSH", 146, 3, S("capStep1s", "1 Photos"), FONT_BUTTONW)),
                      (11, pb("STEPSH", 208, 3, S("capStep2s", "2 Edit"), FONT_BUTTONW)),
                      (12, pb("STEPSH", 270, 3, S("capStep3s", "3 Layout"), FONT_BUTTONW)),
                      (13, pb("STEPSH", 332, 3, S("capStep4s", "4 Print"), FONT_BUTTONW))])

    # 17: settings
    dialog("DLG_CONFIG.bmp", 560, 430)
    x0, y0 = 110, 60
    c = [(20, img("DLG_CONFIG.bmp", x0, y0, x0 + 560, y0 + 430)),
         (21, tx(S("capConfigTitle", "Settings"), x0 + 12, y0, x0 + 400, y0 + 30, FONT_HEAD)),
         (22, tx(S("capThumbSize", "Thumbnail size"), x0 + 20, y0 + 44, x0 + 260, y0 + 64, FONT_TITLE)),
         (2700, rb(x0 + 24, y0 + 72, S("capSmall", "Small"), 1, capw=90)),
         (2701, rb(x0 + 24, y0 + 96, S("capMedium", "Medium"), 1, capw=90)),
         (2702, rb(x0 + 24, y0 + 120, S("capLarge", "Large"), 1, capw=90)),
         (2712, rb(x0 + 24, y0 + 144, S("capTiny", "Tiny"), 1, capw=90)),
         (23, tx(S("capSortBy", "Sort by"), x0 + 290, y0 + 44, x0 + 540, y0 + 64, FONT_TITLE)),
         (2703, rb(x0 + 294, y0 + 72, S("capSortShot", "Date taken"), 2, capw=100)),
         (2704, rb(x0 + 294, y0 + 96, S("capSortDate", "File date"), 2, capw=100)),
         (2705, rb(x0 + 294, y0 + 120, S("capSortName", "File name"), 2, capw=100)),
         (2706, rb(x0 + 424, y0 + 72, S("capAscending", "Ascending"), 3, capw=100)),
         (2707, rb(x0 + 424, y0 + 96, S("capDescending", "Descending"), 3, capw=100)),
         (24, tx(S("capCountTitle", "Photos chosen at first"), x0 + 20, y0 + 180, x0 + 260, y0 + 200, FONT_TITLE)),
         (2713, rb(x0 + 24, y0 + 208, S("capCountOne", "One copy each"), 4, capw=200)),
         (2714, rb(x0 + 24, y0 + 232, S("capCountNone", "None"), 4, capw=200)),
         (2708, cb(x0 + 294, y0 + 208, S("capNoOpening", "Do not show the opening"), capw=220)),
         (2709, cb(x0 + 294, y0 + 232, S("capShowMessages", "Show confirmation messages"), capw=220)),
         (25, tx(S("capMinSize", "Smallest photo to list (pixels)"), x0 + 20, y0 + 270, x0 + 400, y0 + 290, FONT_TITLE)),
         (26, tx(S("capWidth", "Width"), x0 + 24, y0 + 298, x0 + 80, y0 + 322, FONT_BODY)),
         (52, ed("NUM", x0 + 84, y0 + 298, 4)),
         (27, tx(S("capHeight", "Height"), x0 + 170, y0 + 298, x0 + 226, y0 + 322, FONT_BODY)),
         (53, ed("NUM", x0 + 230, y0 + 298, 4)),
         (28, tx(S("capConfigNextStart", "Changes take effect the next time Kestrova starts."),
                 x0 + 20, y0 + 338, x0 + 540, y0 + 360, FONT_CAP)),
         (352, tx(S("capVersion", "Version 3.1"), x0 + 20, y0 + 390, x0 + 200, y0 + 414, FONT_SMALL)),
         (7, pb("DLG", x0 + 210, y0 + 386, S("capHelp", "Help"))),
         (2710, pb("DLGP", x0 + 320, y0 + 386, S("capOK", "OK"), FONT_BUTTONW)),
         (2711, pb("DLG", x0 + 440, y0 + 386, S("capCancel", "Cancel")))]
    panel(17, c)

    # sub-panels of the layout option panel, in its right column (467,50)-(772,499). The
    # frame pair (28 trimming, 19 captions) carries the tabs 2610/2611, the page pair (20
    # title, 21 roll paper) the tabs 2620/2621.
    sx, sy = 467, 56
    sub = lambda cid: (cid, img("SUBPANEL.bmp", sx, sy, sx + 305, sy + 443))
    frame_tabs = [(2610, pb("TAB", sx + 10, sy + 6, S("capTabTrim", "Trimming"), FONT_SMALL)),
                  (2611, pb("TAB", sx + 90, sy + 6, S("capTabCaption", "Captions"), FONT_SMALL))]
    page_tabs = [(2620, pb("TAB", sx + 10, sy + 6, S("capTabTitle", "Page title"), FONT_SMALL)),
                 (2621, pb("TAB", sx + 90, sy + 6, S("capTabRoll", "Roll paper"), FONT_SMALL))]
    panel(19, [sub(1)] + frame_tabs + [
               (20, tx(S("capCapPlace", "Captions"), sx + 14, sy + 36, sx + 295, sy + 56, FONT_TITLE)),
               (2909, rb(sx + 14, sy + 60, S("capCapOut", "Outside the photo"), 1, capw=120)),
               (2908, rb(sx + 150, sy + 60, S("capCapIn", "On the photo"), 1, capw=130)),
               (21, tx(S("capCapLeft", "Left caption"), sx + 14, sy + 88, sx + 295, sy + 108, FONT_TITLE)),
               (2910, rb(sx + 14, sy + 112, S("capLeftNone", "None"), 2, capw=100)),
               (2911, rb(sx + 150, sy + 112, S("capLeftNumber", "Photo number"), 2, capw=120)),
               (2912, rb(sx + 14, sy + 136, S("capLeftFile", "File name"), 2, capw=100)),
               (2913, rb(sx + 150, sy + 136, S("capLeftTitle", "Photo title"), 2, capw=120)),
               (2914, cb(sx + 34, sy + 160, S("capNumberChosen", "Number the chosen photos only"), capw=230)),
               (2902, cb(sx + 14, sy + 184, S("capTitleAuto", "Print the photo's title"), capw=230)),
               (22, tx(S("capCapRight", "Right caption"), sx + 14, sy + 212, sx + 295, sy + 232, FONT_TITLE)),
               (2916, rb(sx + 14, sy + 236, S("capRightNone", "None"), 3, capw=100)),
               (2917, rb(sx + 150, sy + 236, S("capRightDate", "Date taken"), 3, capw=120)),
               (2918, rb(sx + 14, sy + 260, S("capRightInfo", "Shooting data"), 3, capw=100)),
               (2919, rb(sx + 150, sy + 260, S("capRightFileDate", "File date"), 3, capw=120)),
               (2903, cb(sx + 34, sy + 284, S("capInfoExposure", "Exposure"), capw=100)),
               (2904, cb(sx + 150, sy + 284, S("capInfoAperture", "F number"), capw=120)),
               (2905, cb(sx + 34, sy + 308, S("capInfoIso", "ISO speed"), capw=100)),
               (2906, cb(sx + 150, sy + 308, S("capInfoCamera", "Camera"), capw=120)),
               (2907, cb(sx + 34, sy + 332, S("capInfoFlash", "Flash"), capw=100)),
               (2900, pb("DLG", sx + 30, sy + 400, S("capApplyThis", "This frame"))),
               (2901, pb("DLG", sx + 170, sy + 400, S("capApplyAll", "All frames")))])
    panel(20, [sub(1)] + page_tabs + [
               (20, tx(S("capTitleKind", "Title"), sx + 14, sy + 36, sx + 295, sy + 56, FONT_TITLE)),
               (3000, rb(sx + 14, sy + 60, S("capTitleNone", "No title"), 1, capw=100)),
               (3001, rb(sx + 150, sy + 60, S("capTitlePicture", "A picture"), 1, capw=120)),
               (3002, rb(sx + 34, sy + 84, S("capTitleLabel", "Standard label"), 2, capw=100)),
               (3003, rb(sx + 150, sy + 84, S("capTitleOwn", "My picture"), 2, capw=120)),
               (3011, pb("DLG", sx + 34, sy + 108, S("capTitleChoose", "Choose..."))),
               (88, tx(S("capTitleFile", ""), sx + 140, sy + 108, sx + 295, sy + 138, FONT_SMALL)),
               (3004, rb(sx + 14, sy + 146, S("capTitleFolder", "Folder name"), 1, capw=100)),
               (3005, rb(sx + 150, sy + 146, S("capTitleText", "A text"), 1, capw=120)),
               (64, ed("WIDE", sx + 14, sy + 170, 31)),
               (21, tx(S("capNumbering", "Page numbers"), sx + 14, sy + 206, sx + 295, sy + 226, FONT_TITLE)),
               (3006, rb(sx + 14, sy + 230, S("capNumNone", "None"), 3, capw=100)),
               (3007, rb(sx + 150, sy + 230, S("capNum1", "Style 1"), 3, capw=120)),
               (3008, rb(sx + 14, sy + 254, S("capNum2", "Style 2"), 3, capw=100)),
               (3009, rb(sx + 150, sy + 254, S("capNum3", "Style 3"), 3, capw=120)),
               (3010, rb(sx + 14, sy + 278, S("capNum4", "Style 4"), 3, capw=100)),
               (3012, pb("DLG", sx + 100, sy + 400, S("capApply", "Apply")))])
    panel(21, [sub(1)] + page_tabs + [
               (3100, cb(sx + 14, sy + 40, S("capRollMargins", "Margins before and after each page"), capw=250)),
               (21, tx(S("capRollBefore", "Before (mm)"), sx + 34, sy + 68, sx + 130, sy + 92, FONT_BODY)),
               (3105, ed("NUM", sx + 140, sy + 68, 3)),
               (22, tx(S("capRollAfter", "After (mm)"), sx + 34, sy + 100, sx + 130, sy + 124, FONT_BODY)),
               (3106, ed("NUM", sx + 140, sy + 100, 3)),
               (23, tx(S("capCutGuide", "Cut guide between pages"), sx + 14, sy + 136, sx + 295, sy + 156, FONT_TITLE)),
               (3101, rb(sx + 14, sy + 160, S("capCutNone", "None"), 1, capw=100)),
               (3102, rb(sx + 150, sy + 160, S("capCutMarks", "Crop marks"), 1, capw=120)),
               (3103, rb(sx + 14, sy + 184, S("capCutLine", "Solid line"), 1, capw=100)),
               (3104, rb(sx + 150, sy + 184, S("capCutPoints", "Point marks"), 1, capw=120)),
               (3107, pb("DLG", sx + 100, sy + 400, S("capApply", "Apply")))])
    # the thumbnail box (485,67)-(605,187) stays clear
    panel(23, [sub(1),
               (20, tx(S("capImageTitle", "Photo title"), sx + 150, sy + 12, sx + 295, sy + 32, FONT_TITLE)),
               (21, tx(S("capImageHint", "For the photo's caption"),
                       sx + 150, sy + 36, sx + 295, sy + 120, FONT_SMALL, "left,top,yoko")),
               (62, ed("WIDE", sx + 14, sy + 150, 31)),
               (3301, pb("DLG", sx + 30, sy + 190, S("capImageThis", "This photo"))),
               (3300, pb("DLG", sx + 170, sy + 190, S("capImageAll", "All photos")))])
    panel(28, [sub(1)] + frame_tabs + [
               (20, tx(S("capTrimTitle", "Trimming"), sx + 14, sy + 36, sx + 295, sy + 56, FONT_TITLE)),
               (3806, rb(sx + 14, sy + 60, S("capTrimOn", "Trim to the frame"), 1, capw=120)),
               (3809, rb(sx + 150, sy + 60, S("capTrimOff", "Whole photo"), 1, capw=120)),
               (3807, cb(sx + 34, sy + 84, S("capTrimPano", "Show panoramic photos whole"), capw=230)),
               (21, tx(S("capPrintSize", "Print size"), sx + 14, sy + 112, sx + 295, sy + 132, FONT_TITLE)),
               (3800, rb(sx + 14, sy + 136, S("capSizeOver", "Over the edge"), 2, capw=100)),
               (3801, rb(sx + 150, sy + 136, S("capSizeStd", "Standard"), 2, capw=120)),
               (3802, rb(sx + 14, sy + 160, S("capSizeIn", "Inside"), 2, capw=100)),
               (22, tx(S("capTrimGuide", "Cut guide"), sx + 14, sy + 188, sx + 295, sy + 208, FONT_TITLE)),
               (3803, rb(sx + 14, sy + 212, S("capGuideNone", "None"), 3, capw=100)),
               (3804, rb(sx + 150, sy + 212, S("capGuideMarks", "Crop marks"), 3, capw=120)),
               (3805, rb(sx + 14, sy + 236, S("capGuideLine", "Solid line"), 3, capw=100)),
               (3813, pb("DLG", sx + 30, sy + 400, S("capApplyThis", "This frame"))),
               (3814, pb("DLG", sx + 170, sy + 400, S("capApplyAll", "All frames")))])
    panel(29, [sub(1),
               (20, tx(S("capArrangeTitle", "Arrange the photos"), sx + 14, sy + 12, sx + 295, sy + 32, FONT_TITLE)),
               (3300, pb("DLG", sx + 30, sy + 44, S("capArrBack", "Move back"))),
               (3301, pb("DLG", sx + 170, sy + 44, S("capArrForward", "Move on"))),
               (3302, pb("DLG", sx + 30, sy + 84, S("capArrInsert", "Insert blank"))),
               (3303, pb("DLG", sx + 170, sy + 84, S("capArrDelete", "Remove blank")))])

    # 24: correction dialog (full window, preview at (15,48)-(455,488))
    panel(24, [(1, img("BG_DLGFULL.bmp", 0, 0, W, H)),
               (3, tx(S("capCorrTitle", "Correction"), 12, 0, 570, 28, FONT_HEAD)),
               (25, tx(S("capCorrPhoto", "Photo 1"), 60, 500, 400, 540, FONT_BODY, "center,center,yoko")),
               # at rotation 0, 100 and 103 pan sideways, 200 and 203 up and down
               (100, pb("ARLS", 15, 509, "", offset="0,0")), (103, pb("ARRS", 419, 509, "", offset="0,0")),
               (200, pb("ARUS", 465, 48, "", offset="0,0")), (203, pb("ARDS", 465, 448, "", offset="0,0")),
               (101, pb("HALF", 684, 36, S("capCorrNext", "Next"))),
               (102, pb("HALF", 592, 36, S("capCorrPrev", "Previous"))),
               (3410, cb(530, 122, S("capCorrOn", "Scene option (with scene only)"), capw=220)),
               (3413, rb(520, 74, S("capCorrAuto", "Automatic"), 1, capw=90)),
               (3409, rb(640, 74, S("capCorrManual", "Camera print data"), 1, capw=130)),
               (3407, rb(520, 98, S("capCorrPhotoK", "Standard"), 2, capw=90)),
               (3408, rb(640, 98, S("capCorrText", "With scene"), 2, capw=120)),
               (3420, cb(510, 150, S("capEnhance", "Enhance"), capw=200)),
               (3421, cb(510, 176, S("capBrightness", "Brightness"), capw=200)),
               (3430, "slider/horizon/SLT_N.bmp/SLK_N.bmp/SLT_A.bmp/SLK_A.bmp/SLT_D.bmp/SLK_D.bmp/%s/12,20/%s/%s/%d/normal/0,2,-2,1,0"
                % (rect(530, 220, 690, 240), S("capDarkLight", "darker  -  lighter"), rect(530, 196, 690, 218), FONT_SMALL)),
               (3426, cb(510, 252, S("capScene", "Scene"), capw=200)),
               (3428, rb(520, 276, S("capScene1", "Portrait"), 3, capw=90)),
               (3427, rb(640, 276, S("capScene2", "Landscape"), 3, capw=90)),
               (3412, cb(510, 304, S("capRotate", "Turn by hand"), capw=200)),
               (3403, rb(520, 328, S("capRot0", "0"), 4, capw=40)),
               (3404, rb(580, 328, S("capRot90", "90"), 4, capw=40)),
               (3405, rb(640, 328, S("capRot180", "180"), 4, capw=40)),
               (3406, rb(700, 328, S("capRot270", "270"), 4, capw=40)),
               (3417, cb(510, 356, S("capCorrFit", "Fit the preview"), capw=200)),
               (3402, cb(510, 384, S("capCorrAll", "Apply to all photos"), capw=200)),
               (3401, pb("MID", 592, 412, S("capCorrApply", "Apply"))),
               (3414, pb("HALF", 592, 444, S("capVoicePlay", "Play memo"))),
               (3416, pb("HALF", 684, 444, S("capVoiceStop", "Listen"))),
               (7, pb("NAV", 592, 508, S("capHelp", "Help"))),
               (3400, pb("NAVP", 684, 508, S("capClose", "Close"), FONT_BUTTONW))])

    # selection frames, defined at the origin and moved over the chosen cell
    for n, tag in ((25, "S"), (26, "M"), (27, "L"), (33, "T")):
        cell = GRIDS[tag][0]
        # The number and copies where the grid writes them for the cell, over its labels.
        y = 31 + cell + 1
        panel(n, [(1, img("FRAME_%s.tga" % tag, 0, FRAME_TOP, cell + 16, FrameHeight(cell))),
                  (210, tx(S("capFrameNo", "%d"), 8, y, 8 + cell // 2, y + 16, FONT_SMALL,
                           "left,top,yoko")),
                  (211, tx(S("capFrameCopies", "x %d"), 8 + cell // 2, y, 8 + cell, y + 16,
                           FONT_SMALL, "right,top,yoko"))])

    # 30: end
    dialog("DLG_MSG.bmp", 400, 200)
    x0, y0 = 190, 175
    panel(30, [(20, img("DLG_MSG.bmp", x0, y0, x0 + 400, y0 + 200)),
               (21, tx(S("capEndTitle", "Exit"), x0 + 12, y0, x0 + 380, y0 + 30, FONT_HEAD)),
               (22, img("DLI_QUES.BMP", x0 + 20, y0 + 50, x0 + 52, y0 + 82)),
               (23, tx(S("capEndText", "Do you want to quit?"), x0 + 70, y0 + 50, x0 + 380, y0 + 82, FONT_BODY)),
               (1, pb("DLGP", x0 + 80, y0 + 150, S("capQuit", "Quit"), FONT_BUTTONW)),
               (2, pb("DLG", x0 + 220, y0 + 150, S("capReturn", "Return")))])

    # 35: select paper (DPOF). The paper column is panel 13's: the panel draws a 55-pixel
    # paper icon 20 pixels right of each cell's left edge, so cells are 56 pixels apart and
    # the captions start beyond the icon and run up to the paper-kind column, as the longest
    # paper names need; the paper-kind pictures go 28 pixels right of their radios, as on the
    # print panel.
    c = [(20, tx(S("capSizes", "Paper size"), 12, 32, 170, 52, FONT_TITLE)),
         (21, tx(S("capKinds", "Paper kind"), 300, 40, 570, 60, FONT_TITLE)),
         (100, pb("ARUS", 12, 56, "", offset="0,0")), (101, pb("ARUS", 92, 56, "", offset="0,0")),
         (102, pb("ARDS", 12, 478, "", offset="0,0")), (103, pb("ARDS", 92, 478, "", offset="0,0")),
         (152, tx(S("capMarginGroup", "Margins"), 300, 290, 570, 310, FONT_TITLE)),
         (4530, rb(300, 316, S("capMargin0", "Standard margins"), 4, capw=200)),
         (4531, rb(300, 340, S("capMargin1", "Small margins"), 4, capw=200)),
         (4532, rb(300, 364, S("capMargin2", "No margins"), 4, capw=200)),
         (22, tx(S("capQualTitle", "Quality"), 300, 392, 570, 412, FONT_TITLE)),
         (4550, rb(300, 418, S("capQFast", "Fast"), 2, capw=80)),
         (4551, rb(420, 418, S("capQFine", "Fine"), 2, capw=130)),
         (None, "; As on the print panel: the box's own caption is the text the quality buttons take on"),
         (None, "; papers that print a mode up, and what the box reads stands in text 24 beside it."),
         (4552, cb(300, 444, S("capQBest", "Best"), capw=0)),
         (24, tx(S("capBestBox", "Maximum"), 322, 443, 572, 461, FONT_BODY)),
         (158, tx(S("capPaperNote", ""), 176, 483, 580, 499, FONT_SMALL)),
         (159, tx(S("capQualNote", ""), 176, 500, 580, 515, FONT_SMALL)),
         (23, tx(S("capDpofPages", "Pages of the order:"), 12, 520, 170, 545, FONT_BODY)),
         (160, tx(S("capDpofInfo", "0"), 176, 520, 300, 545, FONT_BODY)),
         (4553, pb("MID", 592, 176, S("capPrintSetup", "Print with settings..."))),
         (4554, pb("MID", 592, 208, S("capPrinterChoice", "Choose printer...")))]
    for k in range(7):
        c.append((4500 + k, rb(14, 84 + k * 56, S("capPS%d" % k, "Paper size %d" % (k + 1)), 1,
                               capw=196, capx=80)))
    for k in range(9):
        c.append((4520 + k, rb(300, 68 + k * 24, S("capPK%d" % k, "Paper kind %d" % (k + 1)), 3,
                               capw=190, capx=80)))
    # the printer name follows the title; the joining blank is a no-break space, as the
    # definition reader trims ordinary ones
    base = common(c, S("capSelectPaperTitle", "Print the order -\u00a0"), 3, with_steps=False)
    # the order prints from here: the next button reads "Print"
    base = [e for e in base if e[0] != 9]
    base.append((9, pb("NAVP", 684, 508, S("capPrintOrder", "Print"), FONT_BUTTONW)))
    panel(35, base)

    # 37: DPOF opening backdrop
    panel(37, [(1, img("BG_MAIN.bmp", 0, 0, W, H)),
               (3, tx(S("capDpofTitle", "Print order found"), 12, 0, 570, 28, FONT_HEAD)),
               (4, tx(S("capDpofText", "A print order was found on the memory card."), 12, 80, 570, 120, FONT_TITLE, "center,center,yoko"))])

    # print progress
    dialog("DLG_WAIT.bmp", 405, 305)
    x0, y0 = 187, 145
    wait = [(20, img("DLG_WAIT.bmp", x0, y0, x0 + 405, y0 + 305)),
            (289, tx(S("capWaitTitle", "Printing"), x0 + 12, y0, x0 + 390, y0 + 30, FONT_HEAD)),
            (291, tx(S("capWaitProgress", ""), x0 + 20, y0 + 210, x0 + 385, y0 + 234, FONT_BODY, "center,center,yoko")),
            (2, pb("DLG", x0 + 152, y0 + 250, S("capCancel", "Cancel")))]
    for k in range(12):
        ang = 2 * math.pi * k / 12 - math.pi / 2
        bx = int(x0 + 202 + 70 * math.cos(ang)) - 12
        by = int(y0 + 115 + 70 * math.sin(ang)) - 12
        name = "ITM_PAM_%02dD.BMP" % (k + 1)
        wait.append((5200 + k, "pushbutton/%s/%s/%s/%s///%s//%s/0,0/0/normal" % (
            name, name, name, name, rect(bx, by, bx + 24, by + 24), rect(bx, by, bx + 24, by + 24))))
    panel(42, wait)
    panel(44, [(20, img("DLG_MSG.bmp", 190, 175, 590, 375)),
               (289, tx(S("capAbortTitle", "Printing"), 202, 175, 570, 205, FONT_HEAD)),
               (291, tx(S("capAborting", "Stopping the print..."), 210, 240, 570, 280, FONT_TITLE, "center,center,yoko"))])
    # The completed panel follows the wait panel without a repaint between them: it covers
    # the whole of it, so that nothing of the wait panel (its Cancel) is left showing.
    panel(45, [(20, img("DLG_WAIT.bmp", x0, y0, x0 + 405, y0 + 305)),
               (289, tx(S("capDoneTitle", "Printing"), x0 + 12, y0, x0 + 390, y0 + 30, FONT_HEAD)),
               (290, img("DLI_INFO.BMP", x0 + 33, y0 + 136, x0 + 65, y0 + 168)),
               (291, tx(S("capDone", "Printing is complete."), x0 + 79, y0 + 132, x0 + 390, y0 + 172, FONT_TITLE))])
    panel(62, [(20, img("DLG_WAIT.bmp", 0, 0, 405, 305)),
               (289, tx("capWaitTitle", 12, 0, 390, 30, FONT_HEAD)),
               (291, tx("capWaitProgress", 20, 210, 385, 234, FONT_BODY, "center,center,yoko")),
               (2, pb("DLG", 152, 250, S("capCancel", "Cancel")))])
    panel(63, [(20, img("DLG_WAIT.bmp", 0, 0, 405, 305)),
               (289, tx("capDoneTitle", 12, 0, 390, 30, FONT_HEAD)),
               (290, img("DLI_INFO.BMP", 40, 130, 72, 162)),
               (291, tx("capDone", 90, 126, 390, 166, FONT_TITLE))])

    # messages
    msgs = {
        14: ("Scanner", "DLI_INFO.BMP", ["The scanner is busy.", "Please wait..."], 0),
        22: ("Print order", "DLI_QUES.BMP", ["A print order (DPOF) was found.", "Print the photos it names?"], 2),
        36: ("Clear all", "DLI_QUES.BMP", ["Every photo will be taken off the list.", "Do you want to go on?"], 2),
        46: ("Memory card", "DLI_WARN.BMP", ["No memory card was found.", "Insert a card and try again."], 1),
        47: ("Photos", "DLI_WARN.BMP", ["No photos were found.", "", "", "", "", ""], 1),
        48: ("Photos", "DLI_INFO.BMP", ["There are no new photos."], 1),
        49: ("Photos", "DLI_WARN.BMP", ["Some files could not be read", "and were left out."], 1),
        50: ("Error", "DLI_ERRO.BMP", ["The operation could not be completed."], 1),
        51: ("Help", "DLI_ERRO.BMP", ["The help page could not be found."], 1),
        52: ("Correction", "DLI_WARN.BMP", ["Some photos are too small to correct.", "Print them without correction?"], 2),
        54: ("Correction", "DLI_WARN.BMP", ["Correction takes a while for large photos.", "Do you want to go on?"], 2),
        55: ("Paper", "DLI_QUES.BMP", ["Please load this paper, then", "click OK to print.", "Paper:", "Orientation:"], 2),
        56: ("Correction", "DLI_WARN.BMP", ["Corrected photos print more slowly.", "Do you want to go on?"], 2),
        58: ("Scanner", "DLI_WARN.BMP", ["A scanned image was too small", "and was not kept.", "Add the other scanned images?"], 2),
        59: ("Scanner", "DLI_WARN.BMP", ["A scanned image was too long and narrow", "and was not kept.", "Add the other scanned images?"], 2),
        # 58 and 59 when the scan kept no image: nothing is left to add.
        69: ("Scanner", "DLI_WARN.BMP", ["The scanned image was too small", "and was not kept. Scan it again",
                                         "at a higher resolution."], 1),
        70: ("Scanner", "DLI_WARN.BMP", ["The scanned image was too long and narrow", "and was not kept."], 1),
        57: ("Printer", "DLI_ERRO.BMP", ["The printer did not accept the print settings."], 1),
        61: ("Disk full", "DLI_ERRO.BMP", ["There is not enough free disk space.", "Free some space and try again."], 1),
        64: ("Layout", "DLI_ERRO.BMP", ["This layout cannot be used."], 1),
        65: ("Layout", "DLI_ERRO.BMP", ["The page is empty: there is nothing to print."], 1),
        # The last line is replaced by the folder of the help pages when the message is shown.
        66: ("Help", "DLI_WARN.BMP", ["The help page cannot be shown: no program", "on this computer opens it. Open the pages",
                                      "of this folder in a web browser:", "MANUAL"], 1),
        # Each "%d" line gets the count the select-photo panel hands over; a count of 0 leaves
        # its line empty.
        68: ("Photos", "DLI_WARN.BMP", ["Some files were passed over:", "%d smaller than the minimum size",
                                        "%d too long and narrow", "%d not readable as photos"], 1),
    }
    for n, (title, icon, lines, buttons) in msgs.items():
        x0, y0 = 190, 160
        c = [(20, img("DLG_MSG.bmp", x0, y0, x0 + 400, y0 + 200)),
             (289, tx(S("capMsg%dT" % n, title), x0 + 12, y0, x0 + 380, y0 + 30, FONT_HEAD)),
             (290, img(icon, x0 + 20, y0 + 46, x0 + 52, y0 + 78))]
        for i, line in enumerate(lines):
            font = FONT_SMALL if (n, i) == (66, 3) else FONT_BODY  # a path may be long
            c.append((291 + i, tx(S("capMsg%dL%d" % (n, i + 1), line), x0 + 66, y0 + 40 + i * 18,
                                  x0 + 390, y0 + 58 + i * 18, font)))
        if n in (50, 61):
            # empty lines below the text: a failed print says there why it failed
            top = y0 + 44 + len(lines) * 18
            for i in range(3):
                k = len(lines) + i
                c.append((291 + k, tx(S("capMsg%dL%d" % (n, k + 1), ""), x0 + 66, top + i * 16,
                                      x0 + 390, top + 16 + i * 16, FONT_SMALL)))
        if buttons == 1:
            c.append((1, pb("DLGP", x0 + 150, y0 + 154, S("capOK", "OK"), FONT_BUTTONW)))
        elif buttons == 2:
            yes = "capOK" if n in (52, 54, 55, 56, 58, 59) else "capYes"
            S("capYes", "Yes")
            S("capNo", "No")
            c.append((1, pb("DLGP", x0 + 80, y0 + 154, yes, FONT_BUTTONW)))
            c.append((2, pb("DLG", x0 + 220, y0 + 154, "capNo" if yes == "capYes" else "capCancel")))
        panel(n, c)

    # numbers that no panel uses: one empty text keeps the section valid
    for n in range(1, 71):
        if n not in panels:
            panel(n, [(1, "text//0,0,0,0/0/left,top,yoko/0,0,0")])
    S("cap235", "Ultra fine")


def main():
    # picture sets: name -> (normal, select, focus, disable, width, height)
    def reg(name, prefix, w, h, kind="plain", icon=None):
        PB[name] = button_set(prefix, w, h, kind, icon) + [w, h]

    reg("HDR", "BTN_HDR", 58, 22, "header")
    reg("STEP", "BTN_STEP", 180, 30, "step")
    reg("STEPS", "BTN_STEPS", 50, 24, "step")
    reg("STEPSH", "BTN_STEPH", 60, 22, "header")
    reg("STEPQ", "BTN_STEPQ", 88, 24, "step")
    reg("MID", "BTN_MID", 180, 28)
    reg("HALF", "BTN_HALF", 88, 28)
    reg("NAV", "BTN_NAV", 86, 34)
    reg("NAVP", "BTN_NAVP", 86, 34, "primary")
    reg("DLG", "BTN_DLG", 100, 30)
    reg("DLGP", "BTN_DLGP", 100, 30, "primary")
    reg("DLGS", "BTN_DLGS", 80, 28)
    reg("SQ", "BTN_SQ", 40, 36)
    reg("TAB", "BTN_TAB", 75, 22)
    reg("TENTH", "BTN_TEN", 16, 20)
    reg("ARU", "ARW_U", 42, 30, icon=arrow_icon("up"))
    reg("ARPU", "ARW_PU", 42, 30, icon=arrow_icon("up", True))
    reg("ARPD", "ARW_PD", 42, 30, icon=arrow_icon("down", True))
    reg("ARD", "ARW_D", 42, 30, icon=arrow_icon("down"))
    reg("ARUS", "ARW_US", 36, 22, icon=arrow_icon("up"))
    reg("ARDS", "ARW_DS", 36, 22, icon=arrow_icon("down"))
    reg("ARLS", "ARW_LS", 36, 22, icon=arrow_icon("left"))
    reg("ARRS", "ARW_RS", 36, 22, icon=arrow_icon("right"))
    PB["MARK"] = ["MARK_N.bmp"] * 4 + [20, 20]
    global RADIO, CHECK, EDITS
    RADIO = toggle_set("RAD", True)
    CHECK = toggle_set("CHK", False)
    EDITS = {"NUM": edit_set("EDT_NUM", 60, 24) + [60, 24],
             "NUM2": edit_set("EDT_NUM2", 40, 24) + [40, 24],
             "WIDE": edit_set("EDT_WIDE", 270, 24) + [270, 24]}
    slider_set()
    background_main()
    opt = Canvas(W, H, PAGE)
    opt.fill(0, 0, W, 28, NAVY)
    opt.fill(17, 63, 415, 461, WHITE)
    opt.frame(16, 62, 416, 462, LIGHTGREY)
    opt.fill(467, 50, 773, 500, COLUMN)
    save_bmp8(opt, os.path.join(IMAGE, "BG_OPTION.bmp"))
    lay = Canvas(W, H, PAGE)
    lay.fill(0, 0, W, 28, NAVY)
    lay.fill(178, 32, 179, 500, LIGHTGREY)
    lay.fill(556, 28, W, 500, COLUMN)
    lay.fill(561, 146, 721, 306, WHITE)
    lay.frame(560, 145, 722, 307, LIGHTGREY)
    lay.fill(0, 500, W, 501, LIGHTGREY)
    save_bmp8(lay, os.path.join(IMAGE, "BG_LAYOUT.bmp"))
    subp = Canvas(305, 443, COLUMN)
    subp.frame(0, 0, 305, 443, LIGHTGREY)
    save_bmp8(subp, os.path.join(IMAGE, "SUBPANEL.bmp"))
    opening()
    icons()
    frames()
    animation()
    build_panels()

    fonts = [
        "13/normal/1F2A3A/DejaVu Sans",
        "14/bold/FFFFFF/DejaVu Sans",
        "11/normal/3A4658/DejaVu Sans",
        "13/bold/1F3A5F/DejaVu Sans",
        "12/normal/1F2A3A/DejaVu Sans",
        "12/bold/FFFFFF/DejaVu Sans",
        "22/bold/FFFFFF/DejaVu Sans",
        "12/italic/3A4658/DejaVu Sans",
        "22/bold/1F3A5F/DejaVu Sans",
    ]
    out = ["; The user interface of the photo-printing wizard: window, folders, fonts, shortcuts,",
           "; panels and their controls, and the texts they show.",
           "[GENERAL]", "version=3.1.0", "type=window", "",
           "[WINDOW]", "width=%d" % W, "height=%d" % H, "backcolor=EEF2F7",
           "panelcount=%d" % max(panels), "",
           "[PATH]", "imagepath=Image", "buttonpath=button", "messageboxpath=Image", "",
           "[FONT]"]
    out += ["font%04d=%s" % (i + 1, f) for i, f in enumerate(fonts)]
    out += ["", "[ShortCut]", "Shortcut10=CTRL+o", "Shortcut11=CTRL+e", "Shortcut12=CTRL+l",
            "Shortcut13=CTRL+p", "", "[MEMORY]", "memory0001=LOGO.tga", ""]
    for n in sorted(panels):
        out.append("[PANEL%04d]" % n)
        out.append("inserteffect=nothing")
        out.append("deleteeffect=normal")
        ids = set()
        for cid, definition in panels[n]:
            if cid is None:  # a comment line of its own
                out.append(definition)
                continue
            assert cid not in ids, (n, cid)
            ids.add(cid)
            line = "resource%04d=%s" % (cid, definition)
            assert len(definition) <= 256, (n, cid, len(definition))
            assert len(line) <= 510
            out.append(line)
        out.append("")
    out.append("[STRING]")
    for k in sorted(strings):
        assert len(strings[k]) <= 256
        out.append("%s=%s" % (k, strings[k]))
    text = "\n".join(out) + "\n"
    write(os.path.join(CONFIG, "ui.def"), text.encode("utf-8"))
    if checking:
        for path in differing:
            print("differs from what the generator writes: %s" % path)
        print("checked %d files, %d differ" % (len(written), len(differing)))
        return 1 if differing else 0
    print("wrote %d files" % len(written))
    return 0


if __name__ == "__main__":
    checking = "--check" in sys.argv[1:]
    sys.exit(main())
