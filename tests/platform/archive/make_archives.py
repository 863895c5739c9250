#!/usr/bin/env python3
"""Makes the zip archives the unpacking tests read, into OUT (argument 1).
With "zip64-4g" as argument 2, makes only zip64-4g.zip.

Regular archives hold the tree OUT/tree (made here): deflated and stored,
nested folders, UTF-8 names, an empty file and an empty folder. They are made
with Info-ZIP zip and with Python's zipfile, the way packages reach the client.
Hostile archives each hold one thing the unpacker must refuse. Zip64
archives: the tree with zip64 records (Python's zipfile and Info-ZIP zip),
and one entry of a little over 4 GiB of zeros (about 4 MB, written directly).
"""
import os
import random
import struct
import subprocess
import sys
import warnings
import zipfile
import zlib


def make_tree(root):
    rnd = random.Random(5)
    files = {
        "imsmanifest.xml": ("<manifest>" + "<item/>" * 400 + "</manifest>\n").encode(),
        "data/course.xml": ("<course>" + "<entry title='x'/>" * 300 + "</course>\n").encode(),
        "data/slides/1.jpg": bytes(rnd.getrandbits(8) for _ in range(150_000)),
        "data/deep/er/still/note.txt": "deep\n".encode(),
        "课程/第一章 概述.txt": "第一章\n".encode("utf-8"),
        "empty.txt": b"",
    }
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(root, "data/empty folder"), exist_ok=True)


def python_zip(tree, out, method, zip64=False):
    with zipfile.ZipFile(out, "w", compression=method) as z:
        if zip64:
            for dirpath, dirnames, filenames in os.walk(tree):
                dirnames.sort()
                rel_dir = os.path.relpath(dirpath, tree)
                if rel_dir != ".":
                    z.write(dirpath, rel_dir + "/")
                for name in sorted(filenames):
                    full = os.path.join(dirpath, name)
                    zi = zipfile.ZipInfo.from_file(full, os.path.relpath(full, tree))
                    zi.compress_type = method
                    with open(full, "rb") as src, z.open(zi, "w", force_zip64=True) as dst:
                        dst.write(src.read())
            return
        for dirpath, dirnames, filenames in os.walk(tree):
            dirnames.sort()
            rel_dir = os.path.relpath(dirpath, tree)
            if rel_dir != ".":
                z.write(dirpath, rel_dir + "/")  # folder entries too
            for name in sorted(filenames):
                full = os.path.join(dirpath, name)
                z.write(full, os.path.relpath(full, tree))


def info(name, mode=0o100644):
    i = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
    i.create_system = 3
    i.external_attr = mode << 16
    i.compress_type = zipfile.ZIP_DEFLATED
    return i


def hostile(out_dir, outside):
    def single(name, entries):
        with zipfile.ZipFile(os.path.join(out_dir, name), "w") as z:
            z.writestr(info("ok.txt"), b"fine\n")
            for zi, data in entries:
                z.writestr(zi, data)

    single("dotdot.zip", [(info("../escaped.txt"), b"out\n")])
    single("nested-dotdot.zip", [(info("a/../../escaped.txt"), b"out\n")])
    single("absolute.zip", [(info(outside + "/absolute.txt"), b"out\n")])
    single("backslash.zip", [(info("..\\escaped.txt"), b"out\n")])
    single("symlink.zip", [(info("link", 0o120777), outside.encode()), (info("link/absolute.txt"), b"out\n")])
    # A name that is a file and the folder of another entry; the file is the
    # one the tests' destination already holds, as it stands.
    single("clash.zip", [(info("before.txt"), b"untouched"), (info("before.txt/inside.txt"), b"in\n")])
    # 64 MiB of zeros in about 64 KiB.
    with zipfile.ZipFile(os.path.join(out_dir, "bomb.zip"), "w") as z:
        z.writestr(info("zeros.bin"), b"\0" * (64 << 20))
    # 300 tiny entries.
    with zipfile.ZipFile(os.path.join(out_dir, "many.zip"), "w") as z:
        for i in range(300):
            z.writestr(info("f%03d.txt" % i), b"x")
    # An entry whose directory understates its size: 1 MiB of zeros declared as 1 KiB.
    path = os.path.join(out_dir, "liar.zip")
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(info("zeros.bin"), b"\0" * (1 << 20))
    patch_sizes(path, 1024)
    # A stored entry with one byte of its data flipped.
    path = os.path.join(out_dir, "badcrc.zip")
    with zipfile.ZipFile(path, "w") as z:
        i = info("data.txt")
        i.compress_type = zipfile.ZIP_STORED
        z.writestr(i, b"0123456789" * 100)
    with open(path, "r+b") as f:
        raw = bytearray(f.read())
        at = raw.find(b"0123456789")
        raw[at + 5] ^= 0xFF
        f.seek(0)
        f.write(raw)
    with open(os.path.join(out_dir, "notzip.zip"), "wb") as f:
        f.write(b"<html>Service temporarily unavailable</html>\n")
    # Nested names passing 4,096 bytes as a path, every one of them a name a
    # file system takes (200 bytes).
    single("long-path.zip", [(info("/".join(["d%03d" % i + "n" * 196 for i in range(21)]) + "/1.html"), b"deep\n")])


def duplicates(out_dir):
    # One name twice: the later entry is the one that counts.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # zipfile warns of the duplicate name
        with zipfile.ZipFile(os.path.join(out_dir, "twice.zip"), "w") as z:
            z.writestr(info("same.txt"), b"first\n")
            z.writestr(info("same.txt"), b"second\n")


def versions(out_dir):
    # Two versions of one package. The later one adds a file at the top and
    # two folders the earlier one lacks, then changes a file.
    with zipfile.ZipFile(os.path.join(out_dir, "version1.zip"), "w") as z:
        z.writestr(info("a.txt"), b"version 1\n")
        z.writestr(info("b.txt"), b"kept\n")
    with zipfile.ZipFile(os.path.join(out_dir, "version2.zip"), "w") as z:
        z.writestr(info("new.txt"), b"version 2\n")
        z.writestr(info("sub/c.txt"), b"version 2\n")
        z.writestr(info("sub2/d.txt"), b"version 2\n")
        z.writestr(info("a.txt"), b"version 2\n")
        z.writestr(info("b.txt"), b"kept\n")


def small_and_large(out_dir):
    # Small entries and entries over 1 MiB in turn, two large ones in a row;
    # in the damaged copy the last entry, after the large ones, has one byte
    # of its (stored) data flipped.
    rnd = random.Random(9)
    entries = [("a.txt", b"first\n" * 100), ("media/1.mp4", rnd.randbytes(1_500_000)),
               ("b/c.txt", b"second\n" * 50), ("media/2.mp4", rnd.randbytes(1_100_000)),
               ("media/3.mp4", rnd.randbytes(1_200_000)), ("d.txt", b"the last entry\n")]
    for name, damaged in (("mixed.zip", False), ("mixed-badcrc.zip", True)):
        path = os.path.join(out_dir, name)
        with zipfile.ZipFile(path, "w") as z:
            for entry, data in entries:
                i = info(entry)
                if damaged:
                    i.compress_type = zipfile.ZIP_STORED
                z.writestr(i, data)
        if damaged:
            with open(path, "r+b") as f:
                raw = bytearray(f.read())
                raw[raw.rfind(b"the last entry") + 4] ^= 0xFF
                f.seek(0)
                f.write(raw)


def zeros_deflated(mebibytes):
    """A raw deflate stream of `mebibytes` MiB of zeros, and its CRC-32.

    One MiB is deflated once and ended with a full flush (byte-aligned, no
    reference to earlier data), so copies of it follow one another."""
    mib = bytes(1 << 20)
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = c.compress(mib) + c.flush(zlib.Z_FULL_FLUSH)
    end = zlib.compressobj(9, zlib.DEFLATED, -15).flush()
    crc = 0
    for _ in range(mebibytes):
        crc = zlib.crc32(mib, crc)
    return block * mebibytes + end, crc


def zip64_single(path, name, size, crc, data):
    """One deflated entry with zip64 sizes in both headers and a zip64 end record."""
    name = name.encode()
    sizes = struct.pack("<HHQQ", 1, 16, size, len(data))
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 8, 0, 0x5821, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                        len(name), len(sizes)) + name + sizes
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 45, 45, 0, 8, 0, 0x5821, crc, 0xFFFFFFFF,
                          0xFFFFFFFF, len(name), len(sizes), 0, 0, 0, 0o100644 << 16, 0) + name + sizes
    cd_offset = len(local) + len(data)
    end64_offset = cd_offset + len(central)
    end64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, len(central), cd_offset)
    locator = struct.pack("<IIQI", 0x07064B50, 0, end64_offset, 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    with open(path, "wb") as f:
        for part in (local, data, central, end64, locator, end):
            f.write(part)


def bombs(out_dir):
    # 1 GiB of zeros in about 1 MB: within the size limit, far past the ratio.
    data, crc = zeros_deflated(1024)
    zip64_single(os.path.join(out_dir, "ratio-bomb.zip"), "zeros.bin", 1 << 30, crc, data)
    # 200 entries of 1 MiB of zeros: each small enough to pass alone, the
    # whole far past the ratio.
    with zipfile.ZipFile(os.path.join(out_dir, "spread-bomb.zip"), "w") as z:
        for i in range(200):
            z.writestr(info("part%03d.bin" % i), bytes(1 << 20))


def patch_sizes(path, size):
    """Writes `size` as the uncompressed size in every local and central header."""
    with open(path, "r+b") as f:
        raw = bytearray(f.read())
    at = 0
    while True:
        at = raw.find(b"PK\x03\x04", at)
        if at < 0:
            break
        struct.pack_into("<I", raw, at + 22, size)
        at += 4
    at = 0
    while True:
        at = raw.find(b"PK\x01\x02", at)
        if at < 0:
            break
        struct.pack_into("<I", raw, at + 24, size)
        at += 4
    with open(path, "wb") as f:
        f.write(raw)


class RawNameInfo(zipfile.ZipInfo):
    """An entry whose name is written as the given bytes, with the UTF-8 flag
    (general purpose bit 11) only when `utf8_flag`: as a zip tool of a
    localized Windows writes names in its own code page."""

    def __init__(self, raw, utf8_flag=False):
        super().__init__(raw.decode("latin-1"), date_time=(2024, 1, 1, 0, 0, 0))
        self.raw_name = raw
        self.utf8_flag = utf8_flag
        self.compress_type = zipfile.ZIP_DEFLATED

    def _encodeFilenameFlags(self):
        flags = self.flag_bits | 0x800 if self.utf8_flag else self.flag_bits & ~0x800
        return self.raw_name, flags


def legacy_names(out_dir):
    # Names without the UTF-8 flag, in the code page of the tool that wrote them.
    def single(name, entries):
        with zipfile.ZipFile(os.path.join(out_dir, name), "w") as z:
            for raw, data in entries:
                z.writestr(RawNameInfo(raw), data)

    # GBK (read as GB18030): a folder and files; "淺" ends in the byte of a
    # backslash (0x5C), which is no backslash in the name as read.
    single("legacy-gbk.zip", [("课程/第一章.html".encode("gbk"), b"<p>1</p>"),
                              ("淺析.txt".encode("gbk"), b"shallow\n"),
                              (b"plain.txt", b"ascii\n"),
                              ("已是.txt".encode("utf-8"), b"utf-8 without the flag\n")])
    # CP437, which is no GB18030 text: 0x81 then "." is no GB18030 character.
    single("legacy-cp437.zip", [("Menü.html".encode("cp437"), b"<p>menu</p>")])
    # Shift_JIS, for a tool of a Japanese Windows.
    single("legacy-sjis.zip", [("講義.txt".encode("shift_jis"), b"sjis\n")])
    # Read as CP437 ("ÿ/../x.txt"), the name climbs out: refused as read.
    single("legacy-dotdot.zip", [(b"\xff/../escaped.txt", b"out\n")])
    # Marked UTF-8 and not UTF-8: a name in no character set.
    with zipfile.ZipFile(os.path.join(out_dir, "flagged-not-utf8.zip"), "w") as z:
        z.writestr(RawNameInfo("课程.txt".encode("gbk"), utf8_flag=True), b"?\n")


def main():
    out = sys.argv[1]
    if len(sys.argv) > 2 and sys.argv[2] == "zip64-4g":
        # Over 4 GiB in one entry: only zip64 sizes can say it.
        data, crc = zeros_deflated(4097)
        zip64_single(os.path.join(out, "zip64-4g.zip"), "lesson/1.mp4", 4097 << 20, crc, data)
        return
    outside = sys.argv[2]  # a folder the hostile archives aim at
    tree = os.path.join(out, "tree")
    make_tree(tree)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    subprocess.run(["zip", "-q", "-r", "-X", os.path.join(out, "infozip-deflated.zip"), "."], cwd=tree, check=True, env=env)
    subprocess.run(["zip", "-q", "-r", "-X", "-0", os.path.join(out, "infozip-stored.zip"), "."], cwd=tree, check=True,
                   env=env)
    subprocess.run(["zip", "-q", "-r", "-X", "-P", "secret", os.path.join(out, "encrypted.zip"), "."], cwd=tree,
                   check=True, env=env)
    python_zip(tree, os.path.join(out, "python-deflated.zip"), zipfile.ZIP_DEFLATED)
    python_zip(tree, os.path.join(out, "python-stored.zip"), zipfile.ZIP_STORED)
    python_zip(tree, os.path.join(out, "python-zip64.zip"), zipfile.ZIP_DEFLATED, zip64=True)
    subprocess.run(["zip", "-q", "-r", "-X", "-fz", os.path.join(out, "infozip-zip64.zip"), "."], cwd=tree,
                   check=True, env=env)
    hostile(out, outside)
    duplicates(out)
    versions(out)
    bombs(out)
    small_and_large(out)
    legacy_names(out)


if __name__ == "__main__":
    main()
