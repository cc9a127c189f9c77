#!/usr/bin/env python3
"""Writes fixtures/layout_small.ttf, the small font the layout-table tests read: a glyph definition
table (glyph classes, attachment points, a ligature caret list, mark attachment classes) and a
glyph substitution table with two scripts (one with a language system), three features and a
lookup of every type: single (both formats), multiple, alternate, ligature, context (formats 1, 2
and 3), chaining context (formats 1, 2 and 3), extension and reverse chaining.

Needs fontTools (Debian: python3-fonttools). The file is checked in; run this again only to change
it:  /usr/bin/python3 tests/game/text/make_layout_fixture.py
"""
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.otlLib import builder as otl
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables as ot

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
# Glyph ids follow this order.
GLYPHS = [".notdef", "a", "b", "c", "d", "e", "f", "i", "l", "f_i", "f_l", "a.sc", "b.sc", "a.alt",
          "acute", "grave", "x", "y"]
GMAP = {g: i for i, g in enumerate(GLYPHS)}


def box():
    pen = TTGlyphPen(None)
    pen.moveTo((10, 0))
    pen.lineTo((10, 100))
    pen.lineTo((100, 100))
    pen.lineTo((100, 0))
    pen.closePath()
    return pen.glyph()


def classdef(classes):
    cd = ot.ClassDef()
    cd.classDefs = dict(classes)
    return cd


def lookup(kind, subtables, flag=0, mark_class=None):
    lk = ot.Lookup()
    lk.LookupType = kind
    lk.LookupFlag = flag
    lk.SubTable = subtables
    lk.SubTableCount = len(subtables)
    return lk


def record(seq, index):
    r = ot.SubstLookupRecord()
    r.SequenceIndex = seq
    r.LookupListIndex = index
    return r


def context_format1():
    st = ot.ContextSubst()
    st.Format = 1
    st.Coverage = otl.buildCoverage(["d"], GMAP)
    rule = ot.SubRule()
    rule.Input = ["e"]
    rule.GlyphCount = 2
    rule.SubstLookupRecord = [record(0, 1)]
    rule.SubstCount = 1
    rs = ot.SubRuleSet()
    rs.SubRule = [rule]
    rs.SubRuleCount = 1
    st.SubRuleSet = [rs]
    st.SubRuleSetCount = 1
    return st


def context_format2():
    st = ot.ContextSubst()
    st.Format = 2
    st.Coverage = otl.buildCoverage(["a", "b"], GMAP)
    st.ClassDef = classdef({"a": 1, "b": 1, "c": 2, "d": 2, "e": 3})
    rule = ot.SubClassRule()
    rule.Class = [2, 3]
    rule.GlyphCount = 3
    rule.SubstLookupRecord = [record(0, 0), record(2, 1)]
    rule.SubstCount = 2
    single = ot.SubClassRule()
    single.Class = []
    single.GlyphCount = 1
    single.SubstLookupRecord = [record(0, 1)]
    single.SubstCount = 1
    cs = ot.SubClassSet()
    cs.SubClassRule = [rule, single]
    cs.SubClassRuleCount = 2
    st.SubClassSet = [None, cs]  # class 0 has no rules: a null offset
    st.SubClassSetCount = 2
    return st


def context_format3():
    st = ot.ContextSubst()
    st.Format = 3
    st.Coverage = [otl.buildCoverage(["x"], GMAP), otl.buildCoverage(["y"], GMAP)]
    st.GlyphCount = 2
    st.SubstLookupRecord = [record(1, 1)]
    st.SubstCount = 1
    return st


def chain_format1():
    st = ot.ChainContextSubst()
    st.Format = 1
    st.Coverage = otl.buildCoverage(["e"], GMAP)
    rule = ot.ChainSubRule()
    rule.Backtrack = ["d"]
    rule.BacktrackGlyphCount = 1
    rule.Input = []
    rule.InputGlyphCount = 1
    rule.LookAhead = ["x"]
    rule.LookAheadGlyphCount = 1
    rule.SubstLookupRecord = [record(0, 1)]
    rule.SubstCount = 1
    rs = ot.ChainSubRuleSet()
    rs.ChainSubRule = [rule]
    rs.ChainSubRuleCount = 1
    st.ChainSubRuleSet = [rs]
    st.ChainSubRuleSetCount = 1
    return st


def chain_format2():
    st = ot.ChainContextSubst()
    st.Format = 2
    st.Coverage = otl.buildCoverage(["c", "d"], GMAP)
    st.BacktrackClassDef = classdef({"x": 1, "y": 2})
    st.InputClassDef = classdef({"c": 1, "d": 1, "e": 2})
    st.LookAheadClassDef = None  # no lookahead classes: a null offset
    rule = ot.ChainSubClassRule()
    rule.Backtrack = [1, 2]
    rule.BacktrackGlyphCount = 2
    rule.Input = [2]
    rule.InputGlyphCount = 2
    rule.LookAhead = [0]
    rule.LookAheadGlyphCount = 1
    rule.SubstLookupRecord = [record(1, 0)]
    rule.SubstCount = 1
    bare = ot.ChainSubClassRule()
    bare.Backtrack = []
    bare.BacktrackGlyphCount = 0
    bare.Input = []
    bare.InputGlyphCount = 1
    bare.LookAhead = []
    bare.LookAheadGlyphCount = 0
    bare.SubstLookupRecord = []
    bare.SubstCount = 0
    cs = ot.ChainSubClassSet()
    cs.ChainSubClassRule = [rule, bare]
    cs.ChainSubClassRuleCount = 2
    st.ChainSubClassSet = [None, cs]
    st.ChainSubClassSetCount = 2
    return st


def chain_format3():
    st = ot.ChainContextSubst()
    st.Format = 3
    st.BacktrackCoverage = [otl.buildCoverage(["a"], GMAP)]
    st.BacktrackGlyphCount = 1
    st.InputCoverage = [otl.buildCoverage(["b"], GMAP)]
    st.InputGlyphCount = 1
    st.LookAheadCoverage = []
    st.LookAheadGlyphCount = 0
    st.SubstLookupRecord = [record(0, 0)]
    st.SubstCount = 1
    return st


def extension():
    st = ot.ExtensionSubst()
    st.Format = 1
    st.ExtensionLookupType = 1
    st.ExtSubTable = otl.buildSingleSubstSubtable({"x": "y"})
    return st


def reverse():
    st = ot.ReverseChainSingleSubst()
    st.Format = 1
    st.Coverage = otl.buildCoverage(["a", "b"], GMAP)
    st.BacktrackCoverage = [otl.buildCoverage(["c"], GMAP)]
    st.BacktrackGlyphCount = 1
    st.LookAheadCoverage = []
    st.LookAheadGlyphCount = 0
    st.Substitute = ["a.sc", "b.sc"]
    st.GlyphCount = 2
    return st


def gsub():
    lookups = [
        lookup(1, [otl.buildSingleSubstSubtable({"a": "a.sc", "b": "b.sc"})]),              # 0: format 1
        lookup(1, [otl.buildSingleSubstSubtable({"c": "x", "d": "a.alt", "e": "y"})]),      # 1: format 2
        lookup(2, [otl.buildMultipleSubstSubtable({"f_i": ["f", "i"], "f_l": ["f", "l"], "x": ["x", "x", "y"]})]),
        lookup(3, [otl.buildAlternateSubstSubtable({"a": ["a.alt", "a.sc"]})]),             # 3
        lookup(4, [otl.buildLigatureSubstSubtable({("f", "i"): "f_i", ("f", "l"): "f_l",
                                                   ("f", "f", "i"): "x", ("e",): "y"})]),  # 4
        lookup(5, [context_format1(), context_format2(), context_format3()], flag=8),        # 5
        lookup(6, [chain_format1(), chain_format2(), chain_format3()]),                       # 6
        lookup(7, [extension()]),                                                              # 7
        lookup(8, [reverse()]),                                                                # 8
    ]
    lookups[5].LookupFlag = 0x0100  # mark attachment type 1
    table = ot.GSUB()
    table.Version = 0x00010000
    features = []
    for tag, indices in (("liga", [4, 0]), ("smcp", [1, 2, 3]), ("calt", [5, 6, 7, 8])):
        f = ot.Feature()
        f.FeatureParams = None
        f.LookupListIndex = indices
        f.LookupCount = len(indices)
        fr = ot.FeatureRecord()
        fr.FeatureTag = tag
        fr.Feature = f
        features.append(fr)
    table.FeatureList = ot.FeatureList()
    table.FeatureList.FeatureRecord = features
    table.FeatureList.FeatureCount = len(features)

    def langsys(required, indices):
        ls = ot.LangSys()
        ls.LookupOrder = None
        ls.ReqFeatureIndex = required
        ls.FeatureIndex = indices
        ls.FeatureCount = len(indices)
        return ls

    dflt = ot.Script()
    dflt.DefaultLangSys = langsys(0xFFFF, [0, 1])
    dflt.LangSysRecord = []
    dflt.LangSysCount = 0
    latn = ot.Script()
    latn.DefaultLangSys = None  # a script without a default language system
    lsr = ot.LangSysRecord()
    lsr.LangSysTag = "TRK "
    lsr.LangSys = langsys(2, [1, 0, 2])
    latn.LangSysRecord = [lsr]
    latn.LangSysCount = 1
    records = []
    for tag, script in (("DFLT", dflt), ("latn", latn)):
        sr = ot.ScriptRecord()
        sr.ScriptTag = tag
        sr.Script = script
        records.append(sr)
    table.ScriptList = ot.ScriptList()
    table.ScriptList.ScriptRecord = records
    table.ScriptList.ScriptCount = len(records)
    table.LookupList = ot.LookupList()
    table.LookupList.Lookup = lookups
    table.LookupList.LookupCount = len(lookups)
    t = newTable("GSUB")
    t.table = table
    return t


def gdef():
    table = ot.GDEF()
    table.Version = 0x00010000
    table.GlyphClassDef = classdef({"a": 1, "b": 1, "c": 1, "f_i": 2, "f_l": 2, "acute": 3, "grave": 3})
    table.AttachList = otl.buildAttachList({"a": [1, 3], "c": [2], "f_l": [0, 4, 5]}, GMAP)
    table.LigCaretList = otl.buildLigCaretList({"f_i": [300]}, {}, GMAP)
    table.MarkAttachClassDef = classdef({"acute": 1, "grave": 2})
    t = newTable("GDEF")
    t.table = table
    return t


def main():
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap({ord(c): c for c in "abcdefilxy"})
    fb.setupGlyf({g: box() for g in GLYPHS})
    fb.setupHorizontalMetrics({g: (500, 10) for g in GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Layout Small", "styleName": "Regular", "fullName": "Layout Small",
                      "psName": "LayoutSmall-Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.updateHead(created=3600000000, modified=3600000000)
    fb.font.recalcTimestamp = False
    fb.font["GSUB"] = gsub()
    fb.font["GDEF"] = gdef()
    os.makedirs(HERE, exist_ok=True)
    fb.font.save(os.path.join(HERE, "layout_small.ttf"))


if __name__ == "__main__":
    main()
