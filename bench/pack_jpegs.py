#!/usr/bin/env python3
"""Packs JPEG files into a PDF as they are, never decoding or encoding them: the second step of
the print benchmark's fair peer, after vipsthumbnail made each photo its frame's size.

usage: pack_jpegs.py OUT.pdf PAGE_W PAGE_H COLUMNS ROWS FRAME_W FRAME_H TURN FILE...

Pages of PAGE_W x PAGE_H points hold COLUMNS x ROWS frames of FRAME_W x FRAME_H points each,
centred on the page; every JPEG fills its frame, turned a quarter first when TURN is 1 (the
photo's width then runs down the frame), as a print of landscape photos in portrait frames.
"""
import sys


def jpeg_size(data):
    """Width, height and components from the first frame header."""
    i = 2
    while i + 9 < len(data):
        if data[i] != 0xFF:
            raise ValueError("not a JPEG marker")
        marker = data[i + 1]
        length = int.from_bytes(data[i + 2:i + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            h = int.from_bytes(data[i + 5:i + 7], "big")
            w = int.from_bytes(data[i + 7:i + 9], "big")
            return w, h, data[i + 9]
        i += 2 + length
    raise ValueError("no frame header")


def main(argv):
    out, page_w, page_h, cols, rows, frame_w, frame_h, turn = argv[1:9]
    page_w, page_h, frame_w, frame_h = map(float, (page_w, page_h, frame_w, frame_h))
    cols, rows, turn = int(cols), int(rows), turn == "1"
    files = argv[9:]
    per_page = cols * rows
    pages = [files[i:i + per_page] for i in range(0, len(files), per_page)]
    # Objects: 1 catalog, 2 page tree, then per page: page, content, one image per photo.
    # Written as they are made, so the packer holds one photo at a time, however many.
    offsets = {}
    page_ids = []
    next_id = 3
    with open(out, "wb") as f:
        f.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")

        def put(obj_id, head, stream=None):
            offsets[obj_id] = f.tell()
            f.write(b"%d 0 obj\n" % obj_id)
            f.write(head)
            if stream is not None:
                f.write(b"\nstream\n")
                f.write(stream)
                f.write(b"\nendstream")
            f.write(b"\nendobj\n")

        left = (page_w - cols * frame_w) / 2
        top = (page_h + rows * frame_h) / 2
        for photos in pages:
            page_id, content_id = next_id, next_id + 1
            next_id += 2
            page_ids.append(page_id)
            content = bytearray()
            xobjects = bytearray()
            for k, path in enumerate(photos):
                with open(path, "rb") as jpeg:
                    data = jpeg.read()
                w, h, comps = jpeg_size(data)
                image_id = next_id
                next_id += 1
                space = b"/DeviceGray" if comps == 1 else b"/DeviceRGB"
                put(image_id, b"<< /Type /XObject /Subtype /Image /Width %d /Height %d "
                    b"/ColorSpace %s /BitsPerComponent 8 /Filter /DCTDecode /Length %d >>"
                    % (w, h, space, len(data)), data)
                x = left + (k % cols) * frame_w
                y = top - (k // cols + 1) * frame_h
                if turn:
                    # A quarter turn clockwise: the image's top edge along the frame's right.
                    matrix = b"0 %.3f %.3f 0 %.3f %.3f" % (-frame_h, frame_w, x, y + frame_h)
                else:
                    matrix = b"%.3f 0 0 %.3f %.3f %.3f" % (frame_w, frame_h, x, y)
                content.extend(b"q %s cm /Im%d Do Q\n" % (matrix, k))
                xobjects.extend(b"/Im%d %d 0 R " % (k, image_id))
            put(content_id, b"<< /Length %d >>" % len(content), bytes(content))
            put(page_id, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.2f %.2f] "
                b"/Resources << /XObject << %s>> >> /Contents %d 0 R >>"
                % (page_w, page_h, bytes(xobjects), content_id))
        put(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        put(2, b"<< /Type /Pages /Count %d /Kids [%s] >>"
            % (len(page_ids), b" ".join(b"%d 0 R" % p for p in page_ids)))
        xref = f.tell()
        f.write(b"xref\n0 %d\n0000000000 65535 f \n" % next_id)
        for obj_id in range(1, next_id):
            f.write(b"%010d 00000 n \n" % offsets[obj_id])
        f.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n"
                % (next_id, xref))


if __name__ == "__main__":
    main(sys.argv)
