#!/usr/bin/env python3
"""Writes the small font files the font scaler tests read (fixtures/*.ttf, *.ttc).

Needs fontTools (Debian: python3-fonttools). The files are checked in; run this again only to
change them:  python3 tests/game/fonts/make_fixtures.py
"""
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
GLYPHS = [".notdef", "A", "B", "C", "D", "E", "zero", "one", "alef"]


def box(size):
    pen = TTGlyphPen(None)
    pen.moveTo((10, 0))
    pen.lineTo((10, size))
    pen.lineTo((size, size))
    pen.lineTo((size, 0))
    pen.closePath()
    return pen.glyph()


def base_font(family, upem=1000, kern_pairs=None):
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x43: "C", 0x30: "zero", 0x31: "one", 0x5D0: "alef"})
    fb.setupGlyf({g: box(100 + 50 * i) for i, g in enumerate(GLYPHS)})
    fb.setupHorizontalMetrics({g: (500 + 10 * i, 10) for i, g in enumerate(GLYPHS)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=780, sTypoDescender=-220, usWinAscent=800, usWinDescent=200)
    fb.setupPost(underlinePosition=-75, underlineThickness=50)
    font = fb.font
    if kern_pairs:
        kern = newTable("kern")
        kern.version = 0
        sub = KernTable_format_0()
        sub.version = 0
        sub.coverage = 1
        sub.kernTable = dict(kern_pairs)
        kern.kernTables = [sub]
        font["kern"] = kern
    return font


def cmap_subtable(fmt, platform, encoding, mapping):
    t = CmapSubtable.newSubtable(fmt)
    t.platformID, t.platEncID, t.language = platform, encoding, 0
    t.cmap = dict(mapping)
    return t


def write(font, name):
    path = os.path.join(HERE, name)
    font.save(path)
    print(path, os.path.getsize(path))


def main():
    os.makedirs(HERE, exist_ok=True)
    # Four character maps, one of each format the scaler reads; the tests choose one by platform
    # and encoding.
    font = base_font("Cmap Formats")
    font["cmap"].tables = [
        cmap_subtable(0, 1, 0, {0x41: "A", 0x42: "B", 0x30: "zero"}),
        cmap_subtable(2, 3, 2, {0x41: "B", 0x8141: "C", 0x8242: "D", 0x31: "one"}),
        cmap_subtable(4, 3, 1, {0x41: "A", 0x42: "B", 0x43: "C", 0x30: "zero", 0x31: "one", 0x5D0: "alef",
                                0x2000: "E", 0x2001: "E", 0xF000: "D"}),
        cmap_subtable(6, 0, 3, {0x100 + k: GLYPHS[1 + k % 8] for k in range(20)}),
    ]
    write(font, "cmap_formats.ttf")

    # Kerning pairs, and a collection of two faces with different kerning.
    kerned = base_font("Kern One", kern_pairs={("A", "B"): -50, ("A", "C"): 20, ("B", "A"): -30,
                                               ("zero", "one"): 7})
    write(kerned, "kern.ttf")
    second = base_font("Kern Two", upem=2048, kern_pairs={("C", "A"): -99})
    coll = TTCollection()
    coll.fonts = [kerned, second]
    path = os.path.join(HERE, "two_faces.ttc")
    coll.save(path)
    print(path, os.path.getsize(path))

    # A profile of version 0.5 (no TrueType limits).
    short = base_font("Short Profile")
    short["maxp"].tableVersion = 0x00005000
    write(short, "maxp05.ttf")


if __name__ == "__main__":
    main()
