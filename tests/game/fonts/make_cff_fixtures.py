#!/usr/bin/env python3
"""Writes the small CFF font files of the CFF back-end tests (fixtures/*.cff, *.otf).

bare.cff: a bare CFF file with a custom encoding (with a supplement), local and global
subroutines, hint masks, flex and every curve operator. cid.cff and cid.otf: a CID-keyed font with
two Font DICTs chosen through a format 3 FDSelect, the second with local subroutines.
Needs fontTools (Debian: python3-fonttools). The files are checked in; run this again only to
change them:  /usr/bin/python3 tests/game/fonts/make_cff_fixtures.py
"""
import os

from fontTools.cffLib import FDArrayIndex, FDSelect, FontDict, GlobalSubrsIndex, PrivateDict, SubrsIndex
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
from fontTools.ttLib import TTFont

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def cs(program, private=None, gsubrs=None):
    return T2CharString(program=program, private=private, globalSubrs=gsubrs)


# Programs (width first where it differs from defaultWidthX 500; nominalWidthX 400).
PROGRAMS = {
    ".notdef": [100, 0, "rmoveto", 300, 0, 0, 600, -300, 0, "rlineto", "endchar"],
    "A": [250, 20, 50, "hstem", 10, 40, "vstem", "hintmask", b"\xc0", 50, 0, "rmoveto",
          -107, "callsubr", 200, 700, "rlineto", -107, "callgsubr", "endchar"],
    "B": [40, 100, 200, "rmoveto", 50, 100, 50, -100, 30, "hhcurveto", 20, 0, 100, 50, 100,
          "vvcurveto", -300, "hlineto", "endchar"],
    "C": [50, 50, "rmoveto", 100, 50, 100, 100, 50, 100, 100, 50, "hvcurveto",
          -100, -50, -100, -100, -50, -100, -100, -50, 20, "vhcurveto", "endchar"],
    "D": [0, 100, "rmoveto", 20, 20, 20, 20, 20, 0, 20, -20, 20, -20, 20, 0, 50, "flex",
          10, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, "rrcurveto", 30, 40, 50, 60, 70, 80, 10,
          10, "rcurveline", 5, 5, 10, 10, 20, 20, 30, 40, 50, 60, "rlinecurve", "endchar"],
    "E": [60, 0, 0, "rmoveto", 20, 0, 20, 20, 20, 20, 20, "hflex", 20, 10, 20, 10, 20, 20, 20, -10,
          20, "hflex1", 10, 20, 10, 20, 10, 20, 10, -20, 10, -20, 30, "flex1", "endchar"],
    "f": [0, 0, "rmoveto", 720, 200, -720, "vlineto", "endchar"],
    "g": [0, -210, "rmoveto", 300, 400, -300, "hlineto", "endchar"],
    "space": [150, "endchar"],
}
LOCAL_SUBRS = [[100, 0, "rlineto", "return"]]
GLOBAL_SUBRS = [[0, 100, "rlineto", "return"]]


def bare():
    names = list(PROGRAMS)
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x43: "C", 0x44: "D", 0x45: "E", 0x66: "f", 0x67: "g", 0x20: "space"})
    fb.setupCFF("CvTestBare", {"FullName": "Cv Test Bare", "Weight": "Regular"},
                {n: cs([]) for n in names}, {"defaultWidthX": 500, "nominalWidthX": 400})
    cff = fb.font["CFF "].cff
    top = cff.topDictIndex[0]
    priv = top.Private
    subrs = SubrsIndex()
    for p in LOCAL_SUBRS:
        subrs.append(cs(p, priv))
    priv.Subrs = subrs
    gsubrs = cff.GlobalSubrs
    for p in GLOBAL_SUBRS:
        gsubrs.append(cs(p, priv))
    for n in names:
        c = cs(PROGRAMS[n], priv, gsubrs)
        top.CharStrings.charStrings[n] = c
    enc = [".notdef"] * 256
    for code, n in {0x41: "A", 0x42: "B", 0x43: "C", 0x44: "D", 0x45: "E", 0x66: "f", 0x67: "g", 0x20: "space",
                    0x61: "A"}.items():
        enc[code] = n
    top.Encoding = enc
    fb.setupHorizontalMetrics({n: (500, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Cv Test Bare", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    path = os.path.join(HERE, "bare.otf")
    fb.save(path)
    data = TTFont(path).reader["CFF "]
    os.remove(path)
    with open(os.path.join(HERE, "bare.cff"), "wb") as f:
        f.write(bytes(data))


def cid():
    cids = [0, 65, 66, 102, 103, 300]
    order = [".notdef"] + ["cid%05d" % c for c in cids[1:]]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41 + k: order[k + 1] for k in range(len(order) - 1)})
    fb.setupCFF("CvTestCid", {"FullName": "Cv Test Cid"}, {n: cs([]) for n in order},
                {"defaultWidthX": 600, "nominalWidthX": 0})
    cff = fb.font["CFF "].cff
    top = cff.topDictIndex[0]
    top.ROS = ("CvTest", "Identity", 0)
    top.CIDCount = 400
    fda = FDArrayIndex()
    privs = []
    for k in range(2):
        fd = FontDict()
        p = PrivateDict()
        p.defaultWidthX = 600 + 100 * k
        p.nominalWidthX = 0
        if k == 1:
            subrs = SubrsIndex()
            subrs.append(cs([0, -50, "rlineto", "return"], p))
            p.Subrs = subrs
        fd.Private = p
        fd.FontMatrix = [0.001, 0, 0, 0.001, 0, 0]
        fda.append(fd)
        privs.append(p)
    top.FDArray = fda
    sel = FDSelect()
    sel.format = 3
    sel.gidArray = [0, 0, 0, 1, 1, 1]
    top.FDSelect = sel
    progs = {
        ".notdef": [0, 0, "rmoveto", 100, 100, "rlineto", "endchar"],
        "cid00065": [100, 0, 0, "rmoveto", 500, 0, 0, 500, "rlineto", "endchar"],
        "cid00066": [0, 0, "rmoveto", 300, 300, "rlineto", "endchar"],
        "cid00102": [0, 0, "rmoveto", 0, 650, 100, 0, "rlineto", -107, "callsubr", "endchar"],
        "cid00103": [0, -180, "rmoveto", 200, 0, 0, 100, "rlineto", "endchar"],
        "cid00300": ["endchar"],
    }
    top.CharStrings.charStrings = {n: cs(progs[n], privs[sel.gidArray[k]], cff.GlobalSubrs) for k, n in enumerate(order)}
    top.charset = order
    top.rawDict.pop("Private", None)
    if "Private" in top.__dict__:
        del top.__dict__["Private"]
    fb.setupHorizontalMetrics({n: (600, 0) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Cv Test Cid", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost(keepGlyphNames=False)
    path = os.path.join(HERE, "cid.otf")
    fb.save(path)
    with open(os.path.join(HERE, "cid.cff"), "wb") as f:
        f.write(bytes(TTFont(path).reader["CFF "]))


if __name__ == "__main__":
    bare()
    cid()
