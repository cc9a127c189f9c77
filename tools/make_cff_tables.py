#!/usr/bin/env python3
"""Writes game/fontformats/cff_tables.cpp: the CFF format's 391 standard strings, its three
predefined charsets and its two predefined encodings, in the layouts the CFF loader reads; and
game/fontformats/type1_names.cpp: the Type 1 back-end's table of glyph names with their codes in
the standard and the ISO Latin-1 encodings (the names of the CFF ISO charset, SIDs 0 to 228).

Needs fontTools (Debian: python3-fonttools) for the published string and charset lists. The file
is checked in; run this again only to change it:  /usr/bin/python3 tools/make_cff_tables.py
"""
import os

from fontTools.cffLib import cffExpertSubsetStrings, cffIExpertStrings, cffStandardStrings
from fontTools.encodings.StandardEncoding import StandardEncoding

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SID = {name: i for i, name in enumerate(cffStandardStrings)}

# The format's Expert encoding: SIDs of codes 32 to 255 (0: no glyph).
EXPERT_FROM_32 = [
    1, 229, 230, 0, 231, 232, 233, 234, 235, 236, 237, 238, 13, 14, 15, 99,
    239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 27, 28, 249, 250, 251, 252,
    0, 253, 254, 255, 256, 257, 0, 0, 0, 258, 0, 0, 259, 260, 261, 262,
    0, 0, 263, 264, 265, 0, 266, 109, 110, 267, 268, 269, 0, 270, 271, 272,
    273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 283, 284, 285, 286, 287, 288,
    289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 302, 303, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 304, 305, 306, 0, 0, 307, 308, 309, 310, 311, 0, 312, 0, 0, 313,
    0, 0, 314, 315, 0, 0, 316, 317, 318, 0, 0, 0, 158, 155, 163, 319,
    320, 321, 322, 323, 324, 325, 0, 0, 326, 150, 164, 169, 327, 328, 329, 330,
    331, 332, 333, 334, 335, 336, 337, 338, 339, 340, 341, 342, 343, 344, 345, 346,
    347, 348, 349, 350, 351, 352, 353, 354, 355, 356, 357, 358, 359, 360, 361, 362,
    363, 364, 365, 366, 367, 368, 369, 370, 371, 372, 373, 374, 375, 376, 377, 378,
]


def charset_ranges(sids):
    ranges = []
    for s in sids:
        if ranges and ranges[-1][1] + 1 == s:
            ranges[-1][1] = s
        else:
            ranges.append([s, s])
    return ranges + [[0, 0]]


def encoding_entries(sids):
    """Entries {first code, last code, first SID, fourth}: fourth == first SID repeats the SID."""
    out = []
    code = 0
    while code < 256:
        s = sids[code]
        end = code
        if s == 0:
            while end + 1 < 256 and sids[end + 1] == 0:
                end += 1
            out.append((code, end, 0, 0))
        else:
            while end + 1 < 256 and sids[end + 1] == sids[end] + 1:
                end += 1
            out.append((code, end, s, 0xFFFF))
        code = end + 1
    return out


def main():
    standard = [SID.get(n, 0) if n != ".notdef" else 0 for n in StandardEncoding]
    expert = [0] * 32 + EXPERT_FROM_32
    assert len(standard) == 256 and len(expert) == 256
    lines = [
        "// The CFF format's constant tables: the 391 standard strings, the predefined charsets",
        "// (ranges of SIDs ending with 0, 0) and the predefined encodings (entries of first code, last",
        "// code, first SID and a fourth word equal to the first SID when every code of the range has that",
        "// SID). Written by tools/make_cff_tables.py.",
        '#include "game/fontformats/cff_types.h"',
        "",
        "namespace cff {",
        "",
        "const char* const STANDARD_STRINGS[STANDARD_STRING_COUNT] = {",
    ]
    for n in cffStandardStrings:
        lines.append(f'    "{n}",')
    lines.append("};")
    # The ISO charset is SIDs 1 to 228 in order.
    for name, sids in (("ISO", list(range(1, 229))), ("EXPERT", [SID[n] for n in cffIExpertStrings[1:]]),
                       ("EXPERT_SUBSET", [SID[n] for n in cffExpertSubsetStrings[1:]])):
        r = charset_ranges(sids)
        lines.append("")
        lines.append(f"const u16 CHARSET_{name}[] = {{")
        lines.append("    " + ", ".join(f"{a}, {b}" for a, b in r) + ",")
        lines.append("};")
    for name, sids in (("STANDARD", standard), ("EXPERT", expert)):
        lines.append("")
        lines.append(f"const u16 ENCODING_{name}[] = {{")
        for e in encoding_entries(sids):
            lines.append("    " + ", ".join(str(v) for v in e) + ",")
        lines.append("};")
    lines.append("")
    lines.append("}  // namespace cff")
    path = os.path.join(ROOT, "game", "fontformats", "cff_tables.cpp")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


ISO_UPPER = """space exclamdown cent sterling currency yen brokenbar section dieresis copyright ordfeminine
guillemotleft logicalnot hyphen registered macron degree plusminus twosuperior threesuperior acute mu
paragraph periodcentered cedilla onesuperior ordmasculine guillemotright onequarter onehalf threequarters
questiondown Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex
Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis
multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls agrave aacute acircumflex
atilde adieresis aring ae ccedilla egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis
eth ntilde ograve oacute ocircumflex otilde odieresis divide oslash ugrave uacute ucircumflex udieresis
yacute thorn ydieresis""".split()
ISO_ACCENTS = """dotlessi grave acute circumflex tilde macron breve dotaccent dieresis .notdef ring cedilla .notdef
hungarumlaut ogonek caron""".split()


def type1_names():
    iso = {}
    for code in range(0x20, 0x7F):
        name = StandardEncoding[code]
        name = {0x27: "quoteright", 0x60: "quoteleft", 0x2D: "minus"}.get(code, name)
        iso.setdefault(name, code)
    for k, name in enumerate(ISO_ACCENTS):
        if name != ".notdef":
            iso.setdefault(name, 0x90 + k)
    for k, name in enumerate(ISO_UPPER):
        iso.setdefault(name, 0xA0 + k)
    std = {}
    for code, name in enumerate(StandardEncoding):
        if name != ".notdef":
            std.setdefault(name, code)
    names = cffStandardStrings[:229]
    lines = [
        "// The Type 1 back-end's glyph names with their codes in the standard and the ISO Latin-1",
        "// encodings (0xFFFF: not encoded). Written by tools/make_cff_tables.py.",
        '#include "game/fontformats/type1_types.h"',
        "",
        "namespace type1 {",
        "",
        "const GlyphName GLYPH_NAMES[GLYPH_NAME_COUNT] = {",
    ]
    for n in names:
        lines.append(f'    {{0, {std.get(n, 0xFFFF)}, {iso.get(n, 0xFFFF)}, {{0, 0, 0}}, "{n}"}},')
    lines += ["};", "", "}  // namespace type1"]
    assert len(names) == 229
    with open(os.path.join(ROOT, "game", "fontformats", "type1_names.cpp"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
    type1_names()
