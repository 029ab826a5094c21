#!/usr/bin/env python3
"""Writes our own layout set (KVF files and their list thumbnails) into data/Config/KVT/.

Run from anywhere: python3 tests/layout/make_layout_set.py [--check] [output folder]
With --check nothing is written: the committed files are compared with what the generator
would write, and it fails when one differs, is missing, or is there without the generator
writing it, so a hand edit of a layout file is caught.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ARGS = [a for a in sys.argv[1:] if a != "--check"]
CHECKING = "--check" in sys.argv[1:]
OUT = ARGS[0] if ARGS else os.path.join(HERE, "..", "..", "data", "Config", "KVT")
written = []
differing = []


def emit(path, data):
    written.append(os.path.abspath(path))
    if CHECKING:
        try:
            with open(path, "rb") as f:
                same = f.read() == data
        except OSError:
            same = False
        if not same:
            differing.append(os.path.relpath(path, OUT))
        return
    with open(path, "wb") as f:
        f.write(data)


APP = "VARNO Kestrova"

SHEETS = {  # name: (width, height) in 1/360 inch
    "A4": (2976, 4209), "Letter": (3060, 3960), "4x6": (1610, 2330), "5x7": (1800, 2522),
    "8x10": (2880, 3600), "HAGAKI": (1417, 2098), "3.5x5": (1260, 1800),
}
ROLLS = {"R89": 1261, "R100": 1417, "RA4": 2976, "RA3N": 4663, "R5IN": 1800, "R4IN": 1440}

MARGINS_STD = (42, 198, 42, 42)      # top, bottom, left, right
MARGINS_FULL = (42, 42, 42, 42)
MARGINS_BORDERLESS = (-42, -72, -36, -36)
MARGINS_ROLL = (0, 0, -36, -36)
GAP = 72

FRAME_FLAGS = [
    "CutTrimChk", "CutTrimNoneChk", "CutPrintSizeStdChk", "CutPrintSizeInChk",
    "CutCutGuideNoneChk", "CutCutGuideCropChk", "CutCutGuideSolidChk",
    "PageTitleNoneChk", "PageNumNoneChk",
]
# The page title and page number choices; a layout offers them only with the blocks that
# print them.
TITLE_FLAGS = ["PageTitleTextChk", "PageTitleFolderChk"]
NUMBER_FLAGS = ["PageNumXXXXChk", "PagePageXXOfXXChk"]
# The caption choices every layout offers; where its caption blocks lie decides whether it
# offers them on the photo (PhotoInfoInChk), under it (PhotoInfoOutChk) or both.
CAPTION_FLAGS = [
    "PhotoInfoLeftNoneChk", "PhotoInfoLeftNumChk", "PhotoInfoLeftFileNameChk",
    "PhotoInfoRightNoneChk", "PhotoInfoRightExifDateChk", "PhotoInfoRightExifInfoChk",
    "PhotoInfoRightExifExpChk", "PhotoInfoRightExifFValChk", "PhotoInfoRightExifISOChk",
    "PhotoInfoRightExifCameraChk", "PhotoInfoRightExifFlashChk", "PhotoInfoRightFileDateChk",
]
# What the shooting information shows until the user chooses: exposure, F number, ISO speed
# and camera model.
EXIF_DEFAULTS = ["PhotoInfoRightExifExpVal=ON", "PhotoInfoRightExifFValVal=ON",
                 "PhotoInfoRightExifISOVal=ON", "PhotoInfoRightExifCameraVal=ON"]
ROLL_FLAGS = ["RollMarginSetChk", "RollMarginPreSetChk", "RollMarginFollowingSetChk",
              "RollPageCutGuideNoneChk", "RollPageCutGuideCropChk", "RollPageCutGuideSolidChk",
              "RollPageCutGuidePointChk"]


def content(size, margins):
    w, h = size
    top, bottom, left, right = margins
    return w - left - right, h - top - bottom


def grid(area, cols, rows, top=0, caption=0):
    """Cells row by row inside area (width, height) starting at `top`; caption room below."""
    w, h = area
    h -= top
    cw = (w - GAP * (cols - 1)) // cols
    ch = (h - GAP * (rows - 1)) // rows
    cells = []
    for r in range(rows):
        for c in range(cols):
            x = c * (cw + GAP)
            y = top + r * (ch + GAP)
            cells.append((x, y, x + cw, y + ch - caption))
    return cells


class Layout:
    def __init__(self, name, title, paper, margins, unique, group, order, direction="Vertical",
                 roll_length=0):
        self.name, self.title, self.paper, self.margins = name, title, paper, margins
        self.unique, self.group, self.order = unique, group, order
        self.direction, self.roll_length = direction, roll_length
        self.page = []
        self.app = []
        self.flags = list(FRAME_FLAGS)
        self.frames = []  # for the thumbnail
        self.size = None

    def frame(self, k, rect, rot=4, fit=0):
        self.page.append('DrawPicture("",%d,%d,%d,%d,%d,%d,%d,0)' % ((k,) + tuple(rect) + (rot, fit)))
        self.frames.append(rect)

    def write(self):
        count = len([p for p in self.page if p.startswith("DrawPicture")])
        top, bottom, left, right = self.margins
        lines = [
            "; " + self.title,
            "[HEADER]",
            "HdRevision=02.10",
            'HdAuthor="kestrova"',
            'HdCopyright="kestrova layout set"',
            "HdCopyFlag=Possible",
            "HdChangeFlag=Possible",
            'HdKeyWord="%s"' % self.paper,
            'HdTitle="%s"' % self.title,
            'HdComment="%s on %s"' % (self.title, self.paper),
            "HdDirection=" + self.direction,
            'HdSound=""',
            "HdCapacity=%d" % count,
            'HdThumbnail="thumb\\%s.bmp"' % self.name,
            "HdPhysicalPaperSize=" + self.paper,
            "HdMargines=%d,%d,%d,%d" % (top, bottom, left, right),
            "HdRollPaperLength=%d" % self.roll_length,
            'HdApplication="%s"' % APP,
            "[PAGE]",
        ] + self.page + [
            "[%s]" % APP,
            "UniqueNo=%d" % self.unique,
            "GroupNo=%d" % self.group,
            "OrderNo=%d" % self.order,
        ] + self.app + ["%s=Enable" % f for f in self.flags]
        emit(os.path.join(OUT, self.name + self.ext), ("\r\n".join(lines) + "\r\n").encode())
        write_thumbnail(os.path.join(OUT, "thumb", self.name + ".bmp"), self.size, self.margins,
                        self.frames, self.direction == "Horizontal")

    ext = ".KVF"


def write_thumbnail(path, size, margins, frames, horizontal):
    """A 32 x 44 picture of the page: white paper, grey frames."""
    tw, th = 32, 44
    pw, ph = size
    px = [[(200, 200, 200)] * tw for _ in range(th)]
    sx, sy = (tw - 2) / pw, (th - 2) / ph
    for y in range(1, th - 1):
        for x in range(1, tw - 1):
            px[y][x] = (255, 255, 255)
    top, bottom, left, right = margins
    for (l, t, r, b) in frames:
        if b == 0:
            b = ph - top - bottom
        x0, x1 = int((l + left) * sx) + 1, int((r + left) * sx) + 1
        y0, y1 = int((t + top) * sy) + 1, int((b + top) * sy) + 1
        for y in range(max(y0, 1), min(y1, th - 1)):
            for x in range(max(x0, 1), min(x1, tw - 1)):
                px[y][x] = (120, 150, 190)
    if horizontal:
        px = [[px[y][x] for y in range(th)] for x in reversed(range(tw))]
        tw, th = th, tw
    row = (tw * 3 + 3) // 4 * 4
    data = bytearray()
    for y in reversed(range(th)):
        line = bytearray()
        for (r, g, b) in px[y]:
            line += bytes((b, g, r))
        data += line + bytes(row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, tw, th, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    emit(path, header + info + data)


def caption_blocks(lay, k, cell):
    """The four caption blocks of frame k of a grid: under the frame inside the gap between
    rows (the left caption from its left edge, the right one up to its right edge) and on the
    photo along its bottom edge. Each is placed from its frame's corner."""
    l, t, r, b = cell
    # As large as the gap between rows allows, smaller where a date would not fit the half.
    points = points_for((r - l - 60) // 2, 10)
    caption_pair(lay, k, cell, "O", points, 6, 66, 0)
    caption_pair(lay, k, cell, "I", points, -80, -20, 20)


# Caption sizes. A text cell is 5 layout units high per point, and the caption face is 1.164
# cells per em, so one point of size is 4.3 units of em. A caption line is sized so that a
# shooting date ("2023.07.04 09:05:00", 12.3 em) shows whole; longer texts are cut with "..".
UNITS_PER_POINT = 5
EM_UNITS_PER_POINT = 4.3
DATE_EMS = 12.6
LEAST_POINTS = 6
BLACK = "0,0,0,0,0,0,0,0,0,0,0,0"


def on_photo(points):
    """White with a dark shadow, readable on any photo."""
    shadow = 2 if points <= 10 else 3
    return "255,255,255,%d,%d,0,0,0,0,0,0,0" % (shadow, shadow)


def points_for(width, most):
    """The largest size up to `most` points at which a shooting date fits `width`."""
    return max(LEAST_POINTS, min(most, int(width / (DATE_EMS * EM_UNITS_PER_POINT))))


def line_height(points):
    return points * UNITS_PER_POINT + 10


def offer_captions(lay, inside, outside, position):
    """The caption flags of a layout whose blocks lie on the photo and/or under it, and the
    position it starts with."""
    lay.flags += (["PhotoInfoInChk"] if inside else []) + (["PhotoInfoOutChk"] if outside else [])
    lay.flags += CAPTION_FLAGS
    lay.app += ["PhotoInfoVal=" + position] + EXIF_DEFAULTS


def caption_pair(lay, k, cell, kind, points, top, bottom, inset):
    """The left and right blocks of frame k ("O" under it, "I" on it) on one line from `top`
    to `bottom` (both from the frame's bottom edge), `inset` in from its sides and 60 apart."""
    l, t, r, b = cell
    half = (r - l - 2 * inset - 60) // 2
    colour = BLACK if kind == "O" else on_photo(points)
    font = '"Helvetica",%d' % points
    lay.app += [
        "PhotoInfo=%sL,%d,0,%d,%d,%d,%d,0,%s,%s"
        % (kind, k, inset, top, inset + half, bottom, font, colour),
        "PhotoInfo=%sR,%d,1,%d,%d,%d,%d,0,%s,%s"
        % (kind, k, -inset - half, top, -inset, bottom, font, colour),
    ]


def caption_lines(lay, k, cell, kind, points, top, line, inset):
    """The left block of frame k on a line of its own from `top` and the right block on the
    line below it, each as wide as the frame less `inset` on both sides: for narrow frames,
    where a file name and a date side by side would both be cut."""
    l, t, r, b = cell
    w = r - l - 2 * inset
    colour = BLACK if kind == "O" else on_photo(points)
    font = '"Helvetica",%d' % points
    lay.app += [
        "PhotoInfo=%sL,%d,0,%d,%d,%d,%d,0,%s,%s"
        % (kind, k, inset, top, inset + w, top + line, font, colour),
        "PhotoInfo=%sR,%d,1,%d,%d,%d,%d,0,%s,%s"
        % (kind, k, -inset - w, top + line, -inset, top + 2 * line, font, colour),
    ]


def one_photo_captions(lay, cell, paper_width, outside, below=6, tail=0):
    """Captions of a layout's single photo: on the photo, 40 in from the paper's edges where the
    photo runs over them, and under it when there is room; a date shows whole on either."""
    top, bottom, left, right = lay.margins
    side = -left if left < 0 else 0  # the photo beyond the paper's sides
    foot = -bottom if bottom < 0 else 0
    l, t, r, b = cell
    inset = side + 40
    half = (r - l - 2 * inset - 60) // 2
    points = points_for(half, 14 if paper_width >= 2700 else 12)
    h = line_height(points)
    caption_pair(lay, 1, cell, "I", points, -foot - 40 - h, -foot - 40, inset)
    if outside:
        caption_pair(lay, 1, cell, "O", points, below, below + h + tail, inset if side else 0)
    offer_captions(lay, True, outside, "OUT" if outside else "IN")
    return points, below + h + tail


def turned_captions(lay, k, cell, points=10):
    """Captions on frame k of a horizontal layout, which is seen turned a quarter to the left:
    the paper's left edge is the bottom of the photo, so the blocks lie along it, the left one
    from the frame's top corner and the right one up to its bottom corner, their text turned
    to read upright. The margin beside that edge is too narrow for a line under the photo."""
    l, t, r, b = cell
    half = (b - t - 2 * 40 - 60) // 2
    font = '"Helvetica",%d' % points
    h = line_height(points)
    lay.app += [
        "PhotoInfo=IL,%d,0,40,40,%d,%d,1,%s,%s" % (k, 40 + h, 40 + half, font, on_photo(points)),
        "PhotoInfo=IR,%d,1,40,%d,%d,-40,1,%s,%s" % (k, -40 - half, 40 + h, font, on_photo(points)),
    ]


def turned_page_blocks(lay, cells, points=10, title_points=16):
    """The page title and number of a horizontal layout, on its photos as their captions are
    (the margins beside the turned page's edges are too narrow for a line, and its wide one
    runs down the side): the title along the top of the first photo, the number above the
    right caption of the last one, both turned to read upright."""
    l, t, r, b = cells[0]
    th = line_height(title_points)
    lay.app += ['PageInfo=L,0,%d,%d,%d,%d,1,"Helvetica",%d,%s'
                % (r - 40 - th, t + 40, r - 40, b - 40, title_points, on_photo(title_points))]
    l, t, r, b = cells[-1]
    half = (b - t - 2 * 40 - 60) // 2
    h = line_height(points)
    lay.app += ['PageInfo=R,1,%d,%d,%d,%d,1,"Helvetica",%d,%s'
                % (l + 40 + h + 10, b - 40 - half, l + 40 + 2 * h + 10, b - 40, points,
                   on_photo(points))]
    lay.flags += TITLE_FLAGS + NUMBER_FLAGS


def index_frames(lay, area, big, inset=0):
    """An index print: small whole photos in a grid, each with its file name and shooting
    date on two lines under it, as captions that the user may change; the page title and
    number below the grid."""
    cols, rows = (5, 7) if big else (4, 5)
    caption = 130 if big else 100
    w, h = area
    line = (caption - 4) // 2
    for k, cell in enumerate(grid((w - 2 * inset, h), cols, rows, caption=caption), 1):
        l, t, r, b = cell
        cell = (l + inset, t, r + inset, b)
        lay.frame(k, cell, rot=4, fit=1)
        points = min((line - 10) // UNITS_PER_POINT, points_for(r - l, 10))
        caption_lines(lay, k, cell, "O", points, 4, line, 0)
        caption_lines(lay, k, cell, "I", points, -10 - 2 * line_height(points),
                      line_height(points), 10)
    offer_captions(lay, True, True, "OUT")
    lay.app += ["CutTrimVal=OFF", "PhotoInfoLeftVal=FILENAME"]
    # On a roll the texts keep off the paper's edges as the captions on its photos do.
    page_blocks(lay, area, inset=inset + 40 if inset else 0)


def page_blocks(lay, area, below=76, inset=0):
    """The page title (left) and the page number (right) in the bottom margin, `below` the
    content area (under the captions of the last row), `inset` in from its sides."""
    w, h = area
    # The number's block holds "Page 99 of 99"; the title has the rest of the line.
    number = 440
    lay.app += [
        'PageInfo=L,0,%d,%d,%d,%d,0,"Helvetica",10,%s'
        % (inset, h + below, w - inset - number - 40, h + below + 74, BLACK),
        'PageInfo=R,1,%d,%d,%d,%d,0,"Helvetica",10,%s'
        % (w - inset - number, h + below, w - inset, h + below + 74, BLACK),
    ]
    lay.flags += TITLE_FLAGS + NUMBER_FLAGS


def photo_page_blocks(lay, cell, paper_width, points, number=True):
    """The page title and number of a page the photo fills, on the photo as its captions are:
    the title along its top, the number at its foot above the right caption, where a roll
    piece's number prints (against the piece's last strip). Without `number` the page has no
    place for one: an open-length piece, whose foot moves with its photo."""
    top, bottom, left, right = lay.margins
    side = -left if left < 0 else 0  # the photo beyond the paper's sides and ends
    head = -top if top < 0 else 0
    foot = -bottom if bottom < 0 else 0
    l, t, r, b = cell
    inset = side + 40
    title_points = 16 if paper_width >= 2700 else 12
    lay.app += ['PageInfo=L,0,%d,%d,%d,%d,0,"Helvetica",%d,%s'
                % (l + inset, t + head + 40, r - inset, t + head + 40 + line_height(title_points),
                   title_points, on_photo(title_points))]
    lay.flags += TITLE_FLAGS
    if not number:
        return
    # Right-aligned over the right caption's half, a line above it.
    half = (r - l - 2 * inset - 60) // 2
    h = line_height(points)
    lay.app += ['PageInfo=R,1,%d,%d,%d,%d,0,"Helvetica",%d,%s'
                % (r - inset - half, b - foot - 40 - 2 * h - 10, r - inset,
                   b - foot - 40 - h - 10, points, on_photo(points))]
    lay.flags += NUMBER_FLAGS


def sheet_layouts(paper, size, pindex):
    base = 1000 + pindex * 20
    key = paper.replace(".", "_")
    out = []

    def make(kind, title, margins, order, direction="Vertical"):
        lay = Layout("%s_%s" % (key, kind), title, paper, margins, base + order, pindex + 1,
                     order, direction)
        lay.size = size
        out.append(lay)
        return lay

    area = content(size, MARGINS_BORDERLESS)
    lay = make("1_Borderless", "1 photo, borderless", MARGINS_BORDERLESS, 1)
    lay.frame(1, (0, 0) + area)
    lay.app += ["CutTrimVal=ON", "CutPrintSizeVal=STANDARD"]
    points, _ = one_photo_captions(lay, (0, 0) + area, size[0], outside=False)
    photo_page_blocks(lay, (0, 0) + area, size[0], points)

    area = content(size, MARGINS_STD)
    lay = make("1_Margins", "1 photo with margins", MARGINS_STD, 2)
    lay.frame(1, (0, 0) + area)
    lay.app += ["CutTrimVal=ON", "CutCutGuideVal=NONE"]
    _, under = one_photo_captions(lay, (0, 0) + area, size[0], outside=True)
    page_blocks(lay, area, below=under + 10)

    for n, (cols, rows) in ((2, (1, 2)), (4, (2, 2)), (8, (2, 4))):
        lay = make("%d" % n, "%d photos" % n, MARGINS_STD, 2 + n // 2)
        for k, cell in enumerate(grid(area, cols, rows), 1):
            lay.frame(k, cell)
            caption_blocks(lay, k, cell)
        # Captions go under the photos unless the user puts them on the photo.
        lay.app += ["CutTrimVal=ON", "PhotoInfoLeftVal=NONE", "PhotoInfoRightVal=NONE"]
        offer_captions(lay, True, True, "OUT")
        # With a page-number block every numbering style can be offered.
        lay.flags += ["PageNumSheetXXChk", "PageNumXXChk"]
        page_blocks(lay, area)

    cols, rows = (5, 7) if size[0] > 2500 else (4, 5)
    lay = make("Index", "Index print of %d" % (cols * rows), MARGINS_STD, 10)
    index_frames(lay, area, size[0] > 2500)
    lay.app += ["PhotoInfoRightVal=EXIFDATE"]

    lay = make("Title", "2 photos with a page title", MARGINS_STD, 11)
    title_h = 180
    for k, cell in enumerate(grid(area, 1, 2, top=title_h + 36), 1):
        lay.frame(k, cell)
        caption_blocks(lay, k, cell)
    offer_captions(lay, True, True, "OUT")
    w, h = area
    # The page number goes below the captions of the lower photo.
    lay.app += ["CutTrimVal=ON", "PageTitleVal=TEXT", 'PageTextVal="My photos"',
                "PageNumVal=PAGEXXOFXX",
                'PageInfo=L,0,0,0,%d,%d,0,"Helvetica",12,0,0,0,0,0,0,0,0,0,0,0,0' % (w, title_h),
                'PageInfo=R,1,%d,%d,%d,%d,0,"Helvetica",8,0,0,0,0,0,0,0,0,0,0,0,0'
                % (w - 900, h + 76, w, h + 150)]
    lay.flags += TITLE_FLAGS + NUMBER_FLAGS
    lay.page.append("DrawLine(0,%d,%d,%d,4,0,0,0)" % (title_h + 8, w, title_h + 8))

    if paper == "A4":
        lay = make("2_Horizontal", "2 photos, landscape", MARGINS_STD, 12, "Horizontal")
        cells = grid(area, 1, 2)
        for k, cell in enumerate(cells, 1):
            lay.frame(k, cell)
            turned_captions(lay, k, cell)
        lay.app += ["CutTrimVal=ON"]
        offer_captions(lay, True, False, "IN")
        turned_page_blocks(lay, cells)
    return out


def roll_layouts(paper, width, rindex):
    base = 1400 + rindex * 10
    key = paper
    out = []
    length = width * 3 // 2
    area = (width + 72, length)
    lay = Layout("%s_Fixed" % key, "%s, fixed length" % paper, paper, MARGINS_ROLL, base + 1,
                 50 + rindex, 1, roll_length=length)
    lay.size = (width, length)
    lay.frame(1, (0, 0) + area)
    lay.app += ["CutTrimVal=ON", "RollPageCutGuideVal=CROP"]
    lay.flags += ROLL_FLAGS
    # The photo fills the whole piece: captions, title and number go on it.
    points, _ = one_photo_captions(lay, (0, 0) + area, width, outside=False)
    photo_page_blocks(lay, (0, 0) + area, width, points)
    out.append(lay)

    lay = Layout("%s_Open" % key, "%s, open length" % paper, paper, MARGINS_ROLL, base + 2,
                 50 + rindex, 2)
    lay.size = (width, length)
    lay.frame(1, (0, 0, width + 72, 0), rot=0, fit=0)
    lay.app += ["CutTrimVal=ON", "RollMarginSetVal=OFF", 'RollMarginPreSetVal="5"',
                'RollMarginFollowingSetVal="5"', "RollPageCutGuideVal=CROP"]
    lay.flags += ROLL_FLAGS
    # The piece grows by the captions under the photo, with white room after them.
    points, _ = one_photo_captions(lay, (0, 0, width + 72, 0), width, outside=True, below=12,
                                   tail=30)
    photo_page_blocks(lay, (0, 0, width + 72, 0), width, points, number=False)
    out.append(lay)
    return out


# DPOF orders on a roll are cut into fixed-length pieces of the photo's 2:3 shape: an open
# length would make every index sheet and photo as long as its contents, so neither the
# number of prints nor the paper used could be known before the order is printed. Like
# every roll layout they run borderless across the width; the standard pieces keep white
# lead and tail room for the cutter.
ROLL_DPOF_MARGINS = {"IDX": (42, 198, -36, -36), "NM": MARGINS_ROLL, "FULL": (42, 42, -36, -36),
                     "": (42, 198, -36, -36)}


def dpof_layouts():
    # tag of the file names: paper (the older tags of the first five are kept)
    papers = {"A4": "A4", "LT": "Letter", "L": "3.5x5", "2L": "5x7", "PC": "HAGAKI",
              "4x6": "4x6", "8x10": "8x10"}
    papers.update({r: r for r in ROLLS})
    out = []
    for i, (tag, paper) in enumerate(papers.items()):
        roll = paper in ROLLS
        size = (ROLLS[paper], ROLLS[paper] * 3 // 2) if roll else SHEETS[paper]
        base = 1700 + i * 10
        kinds = [("IDX", "DPOF index", MARGINS_STD), ("NM", "DPOF borderless", MARGINS_BORDERLESS),
                 ("FULL", "DPOF full", MARGINS_FULL), ("", "DPOF standard", MARGINS_STD)]
        for j, (kind, title, margins) in enumerate(kinds):
            if roll:
                margins = ROLL_DPOF_MARGINS[kind]
            name = "DPOF_%s%s_E" % (tag, "_" + kind if kind else "")
            lay = Layout(name, "%s (%s)" % (title, paper), paper, margins, base + j + 1, 90, j,
                         roll_length=size[1] if roll else 0)
            lay.ext = ".kvf"
            lay.size = size
            if roll:
                lay.flags += ROLL_FLAGS
                lay.app += ["RollPageCutGuideVal=CROP"]
            area = content(size, margins)
            if kind == "IDX":
                # On a roll the index keeps to the paper's width.
                index_frames(lay, area, size[0] > 2500, inset=-margins[2] if roll else 0)
            else:
                lay.frame(1, (0, 0) + area)
                lay.app += ["CutTrimVal=ON"]
                # Under the photo only where the bottom margin leaves room for a line, and the
                # page title and number below the captions; else all on the photo.
                foot = margins[1] >= 198
                points, under = one_photo_captions(lay, (0, 0) + area, size[0], outside=foot)
                if foot:
                    page_blocks(lay, area, below=under + 10, inset=-margins[2] + 40 if roll else 0)
                else:
                    photo_page_blocks(lay, (0, 0) + area, size[0], points)
            out.append(lay)
    return out


def main():
    if not CHECKING:
        os.makedirs(os.path.join(OUT, "thumb"), exist_ok=True)
    layouts = []
    for i, (paper, size) in enumerate(SHEETS.items()):
        layouts += sheet_layouts(paper, size, i)
    for i, (paper, width) in enumerate(ROLLS.items()):
        layouts += roll_layouts(paper, width, i)
    layouts += dpof_layouts()
    uniques = [l.unique for l in layouts]
    assert len(set(uniques)) == len(uniques) and 0 not in uniques
    assert not {261, 304, 305} & set(uniques)
    for lay in layouts:
        lay.write()
    if CHECKING:
        for folder, _, files in os.walk(OUT):
            for name in files:
                path = os.path.join(folder, name)
                if os.path.abspath(path) not in written:
                    differing.append(os.path.relpath(path, OUT) + " (not the generator's)")
        for name in differing:
            print("differs from what the generator writes: %s" % name)
        print("checked %d files, %d differ" % (len(written), len(differing)))
        return 1 if differing else 0
    print("%d layouts written to %s" % (len(layouts), os.path.abspath(OUT)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
