#!/usr/bin/env python3
"""Writes the pictures that VRKS3.CFG and the panels name outside the user-interface set:
paper-kind pictures (data/Config/media/), paper-size pictures (data/Config/paper/), the
layout thumbnail stand-in (data/Config/Thumbnail/DefaultIcon.tga) and the standard label
picture behind page titles (data/Config/udl/W_label.bmp). Plain Python; reuses the drawing
helpers of the user-interface generator. Run it from anywhere and commit the output."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "ui-pictures"))
import make_ui_data as ui  # noqa: E402

CONFIG = ui.CONFIG
SHADOW = (120, 130, 145)


def sheet(c, l, t, r, b, face):
    """A sheet of paper with a soft shadow and a thin edge."""
    c.fill(l + 2, t + 2, r + 2, b + 2, SHADOW, 110)
    c.fill(l, t, r, b, face)
    c.frame(l, t, r, b, ui.GREY)


def media_pictures():
    w, h = 40, 28
    kinds = {
        "PLAIN": (ui.WHITE, None),
        "PHOTO": ((250, 250, 252), "gloss"),
        "MATTE": ((232, 230, 224), "grain"),
        "FILM": ((214, 230, 248), "gloss"),
        "POSTCARD": ((252, 248, 238), "stamp"),
    }
    for name, (face, mark) in kinds.items():
        c = ui.Canvas(w, h, ui.WHITE, alpha=True)
        sheet(c, 4, 3, w - 6, h - 5, face)
        if mark == "gloss":
            for i in range(10):
                c.fill(8 + i, 5 + i, 11 + i, 6 + i, ui.WHITE)
            c.line(8, 20, 30, 6, (190, 210, 235), 1)
        elif mark == "grain":
            for y in range(6, h - 7, 3):
                for x in range(7 + (y % 2), w - 8, 3):
                    c.set(x, y, (210, 206, 198))
        elif mark == "stamp":
            c.frame(w - 16, 6, w - 9, 13, ui.ACCENT)
            for y in (16, 19):
                c.fill(8, y, w - 12, y + 1, ui.LIGHTGREY)
        ui.save_tga32(c, os.path.join(CONFIG, "media", name + ".tga"))


def paper_pictures():
    box = 48
    # width and length in millimetres; roll papers are drawn as a sheet leaving its roll
    papers = {
        "A4": (210, 297, False),
        "LETTER": (216, 279, False),
        "4x6": (102, 152, False),
        "5x7": (127, 178, False),
        "8x10": (203, 254, False),
        "HAGAKI": (100, 148, False),
        "3.5x5": (89, 127, False),
        "R89": (89, 200, True),
        "R100": (100, 200, True),
        "RA4": (210, 280, True),
        "RA3N": (329, 329, True),
        "R5IN": (127, 200, True),
        "R4IN": (102, 200, True),
    }
    # the widest roll must still fit the picture
    longest = 340.0
    for name, (wmm, lmm, roll) in papers.items():
        c = ui.Canvas(box, box, ui.WHITE, alpha=True)
        pw = max(8, int(round(wmm / longest * (box - 8))))
        ph = max(8, int(round(lmm / longest * (box - 8))))
        l = (box - pw) // 2 - 1
        t = (box - ph) // 2 - 1
        if roll:
            c.fill(l - 2, t, l + pw + 2, t + 7, (205, 212, 222))
            c.frame(l - 2, t, l + pw + 2, t + 7, ui.GREY)
            sheet(c, l, t + 6, l + pw, t + ph, ui.WHITE)
        else:
            sheet(c, l, t, l + pw, t + ph, ui.WHITE)
            # a photo on the sheet, in proportion
            c.fill(l + 3, t + 3, l + pw - 3, t + ph * 3 // 5, ui.PALEBLUE)
            c.triangle([(l + 3, t + ph * 3 // 5), (l + pw // 2, t + ph // 3),
                        (l + pw - 3, t + ph * 3 // 5)], (120, 170, 120))
        ui.save_tga32(c, os.path.join(CONFIG, "paper", name + ".tga"))


def default_layout_icon():
    c = ui.Canvas(55, 55, ui.WHITE, alpha=True)
    sheet(c, 10, 4, 44, 50, ui.WHITE)
    c.fill(14, 8, 40, 26, ui.LIGHTGREY)
    c.fill(14, 30, 40, 46, ui.LIGHTGREY)
    ui.save_tga32(c, os.path.join(CONFIG, "Thumbnail", "DefaultIcon.tga"))


def standard_label():
    c = ui.Canvas(400, 60, ui.WHITE)
    c.frame(0, 0, 400, 60, ui.GREY, 2)
    c.frame(5, 5, 395, 55, ui.LIGHTGREY, 1)
    ui.save_bmp24(c, os.path.join(CONFIG, "udl", "W_label.bmp"))


def main():
    media_pictures()
    paper_pictures()
    default_layout_icon()
    standard_label()
    print("wrote %d files" % len(ui.written))


if __name__ == "__main__":
    main()
