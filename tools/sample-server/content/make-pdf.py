#!/usr/bin/env python3
"""Writes a small PDF of text pages: make-pdf.py OUT TITLE PAGES [--rotate N].

Each page carries the title and its page number in the standard Helvetica
font; the cross-reference table is computed, so readers open the file
without repairing it (pdfinfo OUT lists the pages). With --rotate N, page N
is a 640 x 480 page turned by /Rotate 90 whose text is drawn turned the
other way, so that it reads upright, 480 wide and 640 high, as a reader
shows it.
"""
import sys


def pdf(title, pages, rotated=0):
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    pages_id = len(objects) + 1 + 2 * pages  # after the page and content objects
    kids = []
    for n in range(1, pages + 1):
        if n == rotated:
            # Read turned: the reader's top left is the page's bottom left.
            text = ("BT /F1 28 Tf 0 1 -1 0 100 60 Tm (%s) Tj /F1 20 Tf 0 1 -1 0 150 60 Tm "
                    "(Page %d of %d, turned) Tj ET" % (title, n, pages))
            turn = b" /Rotate 90"
        else:
            text = "BT /F1 28 Tf 60 300 Td (%s) Tj 0 -50 Td /F1 20 Tf (Page %d of %d) Tj ET" % (title, n, pages)
            turn = b""
        stream = text.encode("ascii")
        content = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        page = add(
            b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 640 480]%s /Resources << /Font << /F1 %d 0 R >> >> "
            b"/Contents %d 0 R >>" % (pages_id, turn, font, content)
        )
        kids.append(page)
    assert add(
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), pages)
    ) == pages_id
    catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages_id)

    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    return bytes(out)


if __name__ == "__main__":
    args = sys.argv[1:]
    rotated = 0
    if len(args) == 5 and args[3] == "--rotate":
        rotated = int(args[4])
        args = args[:3]
    if len(args) != 3:
        sys.exit("usage: make-pdf.py OUT TITLE PAGES [--rotate N]")
    with open(args[0], "wb") as f:
        f.write(pdf(args[1], int(args[2]), rotated))
