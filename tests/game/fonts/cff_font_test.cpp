// The CFF back-end: number text, INDEX and DICT reading, font loading, the Type 2 charstring
// interpreter and glyph loading. Real fonts (the fontTools-built fixtures, bare and CID-keyed,
// and the URW fonts of Debian's fonts-urw-base35) are compared with FreeType: outlines in font
// units, advances, character codes, glyph names and the font name. Hand-built fonts show the
// interpreter's rules and the refusal of malformed data.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_OUTLINE_H

#include <csetjmp>
#include <cstring>
#include <map>

#include "cff_builder.h"
#include "font_test_util.h"
#include "game/fontformats/cff_types.h"
#include "threads.h"

namespace {

using namespace ftest;
using cffb::cat;
using cffb::num;

// A memory stream made inside the caller's guarded operation.
u32 memory_stream(u32 h, const Bytes& b) {
    // The address and length of the vector's own storage go to the stream, so keep the vector
    // alive and unresized while the stream is in use; Loaded holds its bytes as a member for that
    // reason.
    return lo32(f_003eb47c(h, gaddr(b.data()), u32(b.size()), 0, sp()));
}

// ---- number text and contour reversal ----

TEST(CffNumbers, DecimalTextAndIntegers) {
    ensure_environment();
    // The exponent is a power of ten applied before the conversion to 16.16: "0.001" with 3 is
    // 1.0, or 0x10000. The fraction is cut, not rounded: 0.001 * 65536 is 65.536 and the table
    // wants 65, and 0.0005 gives 32.768 and wants 32.
    struct Case {
        const char* text;
        s32 exponent;
        s32 want;
    };
    for (const Case& c : std::initializer_list<Case>{{"0.001", 3, 0x10000},
                                                     {"-2.25", 0, -0x24000},
                                                     {".5", 0, 0x8000},
                                                     {"1E-3", 0, 65},
                                                     {"2.5E1", 0, 25 << 16},
                                                     {"12", 3, 12000 << 16},
                                                     {"  [0.0005", 0, 32},
                                                     {"no number", 0, 0},
                                                     {"", 0, 0}}) {
        EXPECT_EQ(s32(f_00405afc(gaddr(c.text), u32(c.exponent), 0, 0, sp())), c.want) << c.text;
    }
    const char* t = " -12x";
    // The call packs two answers into 64 bits: the low word is the integer and the high word the
    // address where reading stopped. Here the space, the sign and two digits are passed, so it
    // stops at offset 4, on the x.
    const u64 r = f_00404b1c(gaddr(t), 0, 0, 0, sp());
    EXPECT_EQ(s32(lo32(r)), -12);
    EXPECT_EQ(u32(r >> 32), gaddr(t) + 4);
    const char* letter = "-a";
    EXPECT_EQ(s32(lo32(f_00404b1c(gaddr(letter), 0, 0, 0, sp()))), 0);
    const char* big = "40000";
    // The integer is kept in 16 signed bits, so 40000 comes back as 40000 - 65536 = -25536.
    EXPECT_EQ(s32(lo32(f_00404b1c(gaddr(big), 0, 0, 0, sp()))), -25536);
    const char* empty = "";
    const u64 e = f_00404b1c(gaddr(empty), 0, 0, 0, sp());
    EXPECT_EQ(lo32(e), 0u);
    EXPECT_EQ(u32(e >> 32), gaddr(empty)) << "stops at the terminating zero";
    const char* s = "ab 345 x";
    // The reader looks at the character after the address it is given. With 5 that is the last
    // digit and with 6 the space behind the number, and both must find the whole of 345. The high
    // word repeats the number as 16.16.
    for (u32 at : {5u, 6u}) {
        const u64 v = f_00404bbc(gaddr(s) + at - 1, 0, 0, 0, sp());
        EXPECT_EQ(s32(lo32(v)), 345) << at;
        EXPECT_EQ(u32(v >> 32), 345u << 16);
    }
    EXPECT_EQ(lo32(f_00404bbc(gaddr(s) + 6, 0, 0, 0, sp())), 0u) << "p + 1 at the letter";
    // A letter at p + 1 with digits behind it: those digits are not part of the number.
    const char* after = "ab 345 x67";
    // The character at offset 7 is the letter x, with a space rather than a digit before it, so
    // the walk back finds nothing and both halves are 0. The 67 behind the letter must not leak
    // in.
    const u64 v = f_00404bbc(gaddr(after) + 6, 0, 0, 0, sp());
    EXPECT_EQ(lo32(v), 0u);
    EXPECT_EQ(u32(v >> 32), 0u);
    // The reader walks back over the digits to the character before them, so the text holds one.
    const char* touching = " 12x";
    EXPECT_EQ(lo32(f_00404bbc(gaddr(touching) + 2, 0, 0, 0, sp())), 12u)
        << "the digits just before the point";
}

TEST(CffNumbers, ContourReversalKeepsFirstPoint) {
    ensure_environment();
    const u32 h = new_handler();
    // The element's constructor takes one more argument on the stack, so it is called with the
    // stack pointer that StackArgs prepared and not with sp() itself.
    StackArgs a(sp(), {0});
    const u32 e = lo32(f_003fd630(h, 0, 0, 0, a.sp));
    // Contours of 5, 4, 2 and 1 points; x = point number.
    const std::vector<s32> sizes{5, 4, 2, 1};
    for (s32 n : sizes) {
        // Passing the running point count as x makes every x unique across the contours, so the
        // expected list below shows exactly where a point went. y restarts at 0 in each contour.
        for (s32 k = 0; k < n; k++) f_003fd728(e, u32(ref<GlyphElement>(e).pointCount), u32(k), 1, sp());
        f_003fcc14(e, 0, 0, 0, sp());
    }
    f_004049f0(e, 0, 0, 0, sp());
    const GlyphElement& g = ref<GlyphElement>(e);
    std::vector<s16> xs(ptr<s16>(g.unitX), ptr<s16>(g.unitX) + g.pointCount);
    // The first point of a contour stays and the rest are reversed: 0 1 2 3 4 becomes 0 4 3 2 1,
    // and 5 6 7 8 becomes 5 8 7 6. Contours of two points and one point come out as they were,
    // having nothing to swap behind the first.
    EXPECT_EQ(xs, (std::vector<s16>{0, 4, 3, 2, 1, 5, 8, 7, 6, 9, 10, 11}));
    EXPECT_EQ(ref<s16>(g.unitY + 2 * 1), 4) << "y moves with x";
    // Releasing the handler is the only cleanup needed here; the element made from it is not freed
    // separately.
    f_003f1468(h, 0, 0, 0, sp());
}

// ---- INDEX and DICT ----

TEST(CffDict, OperandsAndIndexEntries) {
    ensure_environment();
    const u32 h = new_handler();
    struct Case {
        Bytes bytes;
        s32 want;
    };
    // One row for each operand form. 139 is the zero of the one-byte form, and 247 and 251 start
    // the two-byte forms at 108 and -108. The two bytes after 28 come back unsigned, 0xFF9C as
    // 65436, while the four bytes after 29 are signed and give -100. 255 is no DICT operand and
    // yields 0.
    const std::vector<Case> ints{{{139}, 0},
                                 {{247, 0}, 108},
                                 {{251, 0}, -108},
                                 {{28, 0xFF, 0x9C}, 65436},
                                 {{29, 0xFF, 0xFF, 0xFF, 0x9C}, -100},
                                 {{255}, 0}};
    for (const Case& c : ints) {
        s32 got = 0;
        EXPECT_EQ(guarded(h,
                          [&] {
                              const u32 s = memory_stream(h, c.bytes);
                              // The operand's first byte is handed over as an argument, so the
                              // stream has to stand just behind it, as it would after a DICT
                              // reader had fetched that byte.
                              scaler::seek(s, 1, sp());
                              got = s32(f_00404d4c(c.bytes[0], s, 0, 0, sp()));
                          }),
                  0);
        EXPECT_EQ(got, c.want) << int(c.bytes[0]);
    }
    // A real is packed decimal, two nibbles to a byte: e is the minus sign, a the point and f the
    // end, so these bytes read -2.25. The leading byte 30 is left out because the function starts
    // behind it.
    const Bytes real{0xE2, 0xA2, 0x5F};
    // 160 digits before the end nibble, far longer than a sensible number. The exact value is not
    // checked, just that some digits survived the cut.
    const Bytes long_real = cat({Bytes(80, 0x11), {0xFF}});
    s32 v = 0, w = 0;
    EXPECT_EQ(guarded(h,
                      [&] {
                          v = s32(f_00405c74(memory_stream(h, real), 0, 0, 0, sp()));
                          w = s32(f_00405c74(memory_stream(h, long_real), 0, 0, 0, sp()));
                      }),
              0);
    EXPECT_EQ(v, -0x24000);
    EXPECT_NE(w, 0) << "a long real is cut, not overflowing its buffer";

    // count 2, offSize 1, offsets 1 4 6, then a count-0 INDEX.
    const Bytes idx{0, 2, 1, 1, 4, 6, 'a', 'b', 'c', 'd', 'e', 0, 0};
    // The start values of beyond and negative are the opposite of what is expected, so a call that
    // was skipped cannot pass as an answer of 0.
    u32 x = 0, entry = 0, beyond = 1, negative = 1, after = 0, empty = 0;
    EXPECT_EQ(guarded(h,
                      [&] {
                          const u32 s = memory_stream(h, idx);
                          x = lo32(f_00409424(h, s, 0, 0, sp()));
                          // Reading an INDEX has to leave the stream just behind its data, since
                          // CFF structures follow one another without a gap: 2 bytes of count, 1
                          // of offset size, 3 offsets and 5 data bytes make 11. The second INDEX
                          // is then read from that position with no seek.
                          after = scaler::tell(s, sp());
                          empty = lo32(f_00409424(h, s, 0, 0, sp()));
                          entry = lo32(f_00409688(x, s, 1, 0, sp()));
                          beyond = lo32(f_00409688(x, s, 2, 0, sp()));
                          negative = lo32(f_00409688(x, s, u32(-1), 0, sp()));
                      }),
              0);
    EXPECT_EQ(after, 11u);
    EXPECT_EQ(ref<CffIndex>(empty).count, 0);
    EXPECT_EQ(ref<CffIndex>(empty).offsets, 0u);
    ASSERT_NE(entry, 0u);
    // Entry 1 runs from offset 4 up to 6, which is "de". Comparing four bytes also shows that two
    // zero bytes follow the entry, so it can be used as a string. An index equal to the count, or
    // negative, gives address 0.
    EXPECT_EQ(std::memcmp(ptr<u8>(entry), "de\0\0", 4), 0);
    EXPECT_EQ(beyond, 0u);
    EXPECT_EQ(negative, 0u);

    // Offsets running backwards or past the data are refused; data that ends at the stream's last
    // byte, and an entry of no bytes, are not.
    const struct {
        const char* what;
        Bytes bytes;
        // The code that guarded returns; 0 means that the INDEX must load.
        s32 error;
    } rows[] = {
        {"offsets running backwards", {0, 2, 1, 1, 5, 3, 'a', 'b', 'c', 'd'}, SCALER_BAD_FONT_DATA},
        {"data far past the stream", {0, 1, 1, 1, 40, 'a', 'b'}, SCALER_BAD_FONT_DATA},
        {"data one byte past the stream", {0, 1, 1, 1, 4, 'a', 'b'}, SCALER_BAD_FONT_DATA},
        {"data ending at the stream's last byte", {0, 1, 1, 1, 3, 'a', 'b'}, 0},
        {"a first offset of 0", {0, 1, 1, 0, 2, 'a'}, SCALER_BAD_FONT_DATA},
        {"an entry of no bytes", {0, 2, 1, 1, 1, 2, 'a'}, 0},
        {"two-byte offsets past the stream", {0, 1, 2, 0, 1, 0, 4, 'a', 'b'}, SCALER_BAD_FONT_DATA},
        {"two-byte offsets ending at the last byte", {0, 1, 2, 0, 1, 0, 3, 'a', 'b'}, 0},
    };
    // The last offset fixes the data length, counted from 1. In {0, 1, 1, 1, 4, 'a', 'b'} it asks
    // for 4 - 1 = 3 bytes where two follow, which is refused, while a last offset of 3 asks for
    // exactly those two.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A row needs a handler of its own, because a refused INDEX takes its handler down with it
        // and the next row could not go on with that one.
        const u32 hb = new_handler();
        u32 index = 0;
        const s32 e =
            guarded(hb, [&] { index = lo32(f_00409424(hb, memory_stream(hb, r.bytes), 0, 0, sp())); });
        EXPECT_EQ(e, r.error);
        if (e == 0) {  // else the error released the handler
            // The count is big-endian and below 256 in these rows, so its second byte is the whole
            // value.
            EXPECT_EQ(u32(ref<CffIndex>(index).count), u32(r.bytes[1]));
            f_003f1468(hb, 0, 0, 0, sp());
        }
    }
    f_003f1468(h, 0, 0, 0, sp());
}

// ---- hand-built fonts ----

// A hand-built font loaded through the bare CFF entry; an error releases the handler (h = 0).
struct Loaded {
    // Mutable because glyph() is const yet has to forget the handler after an error; otherwise the
    // destructor would release it a second time.
    mutable u32 h = 0;
    Bytes bytes;
    u32 font = 0;
    s32 error = 0;
    explicit Loaded(const cffb::Font& f) : bytes(f.build()) {
        h = new_handler();
        error = guarded(h, [&] { font = lo32(f_0040ea7c(h, memory_stream(h, bytes), 0, 0, sp())); });
        if (error) h = 0;
    }
    ~Loaded() {
        if (h) f_003f1468(h, 0, 0, 0, sp());
    }
    // Valid after a successful load; when loading failed, font is still 0. Check error before
    // using it.
    CffFont& f() const { return ref<CffFont>(font); }
    struct Glyph {
        s32 error = 0;
        // The start value differs from the 0 that a missing glyph reports, so a test can tell a
        // written advance from an untouched one.
        s16 advance = -1;
        u16 height = 0;
        std::vector<std::pair<s32, s32>> points;  // outline, in the charstring's own order
        std::vector<s32> ends;
    };
    Glyph glyph(u32 g) const {
        Glyph out;
        u32 e = 0;
        // No handler is left after a failed load or an earlier failed glyph, so the font's memory
        // must not be touched; -1 marks this case.
        if (!h) {
            out.error = -1;
            return out;
        }
        out.error =
            guarded(h, [&] { e = lo32(f_00408418(font, g, gaddr(&out.advance), gaddr(&out.height), sp())); });
        if (out.error) {
            h = 0;
            return out;
        }
        const GlyphElement& el = ref<GlyphElement>(e);
        // The loader reverses a contour after its first point, so reading the first point and then
        // going from the last one down to the second restores the drawing order: stored 0 4 3 2 1
        // is read as 0 1 2 3 4.
        for (s32 c = 0; c < el.contourCount; c++) {
            const s32 first = ref<s16>(el.contourFirst + 2 * u32(c)),
                      last = ref<s16>(el.contourLast + 2 * u32(c));
            out.points.push_back({ref<s16>(el.unitX + 2 * u32(first)), ref<s16>(el.unitY + 2 * u32(first))});
            for (s32 k = last; k > first; k--)
                out.points.push_back({ref<s16>(el.unitX + 2 * u32(k)), ref<s16>(el.unitY + 2 * u32(k))});
            out.ends.push_back(last);
        }
        // The points are already copied into out, and el must not be read after this call.
        guarded(h, [&] { f_003fc5ec(e, 0, 0, 0, sp()); });
        return out;
    }
};

using P = std::pair<s32, s32>;
// Charstring operator codes. The programs below write further operators as plain bytes; the
// two-byte ones begin with 12.
constexpr u8 RMOVETO = 21, RLINETO = 5, ENDCHAR = 14, HSTEM = 1, HINTMASK = 19, CALLSUBR = 10;

// Puts the program at glyph 1, behind a bare glyph 0. The two widths differ so that an advance
// shows which rule was used: without a width argument it is 250, and with one it is 500 plus the
// argument, for example 500 + 100 = 600.
cffb::Font one_glyph(const Bytes& program) {
    cffb::Font f;
    f.glyphs = {{ENDCHAR}, program};
    f.privateOps = cat({num(250), {20}, num(500), {21}});  // defaultWidthX 250, nominalWidthX 500
    return f;
}

TEST(CffCharstring, PathsWidthsAndPhantoms) {
    ensure_environment();
    {
        // Operands are stored as value + 139, so 139 is 0 and 239 is 100: a move by (0, 0) and
        // then a line by (100, 0).
        Loaded l(one_glyph({139, 139, RMOVETO, 239, 139, RLINETO, ENDCHAR}));
        ASSERT_EQ(l.error, 0);
        const auto g = l.glyph(1);
        EXPECT_EQ(g.points, (std::vector<P>{{0, 0}, {100, 0}}));
        EXPECT_EQ(g.advance, 250) << "defaultWidthX without a width argument";
    }
    {
        // Width 100 on an hstem with 5 arguments, then a box from (100, 0): reversed after its first
        // point in the element, phantom points after it.
        Loaded l(one_glyph(cat({num(100),
                                num(0),
                                num(10),
                                num(20),
                                num(10),
                                {HSTEM},
                                num(100),
                                num(0),
                                {RMOVETO},
                                num(400),
                                num(0),
                                num(0),
                                num(400),
                                num(-400),
                                num(0),
                                {RLINETO, ENDCHAR}})));
        ASSERT_EQ(l.error, 0);
        u32 e = 0;
        s16 w = 0;
        u16 ht = 0;
        // The glyph is loaded directly and not through glyph(), because this case needs the
        // height, the stored point order and the points behind the outline. The element is left to
        // the handler, which l releases.
        ASSERT_EQ(guarded(l.h, [&] { e = lo32(f_00408418(l.font, 1, gaddr(&w), gaddr(&ht), sp())); }), 0);
        EXPECT_EQ(w, 600);
        EXPECT_EQ(ht, 1000);
        // Stem arguments come in pairs, so an odd count means that the first is the width: 5
        // arguments are the width 100 and two stems.
        EXPECT_EQ(l.f().stemCount, 2);
        const GlyphElement& g = ref<GlyphElement>(e);
        ASSERT_EQ(g.pointCount, 4);
        std::vector<P> pts;
        // Eight points are read although pointCount is 4: the four phantom points lie behind the
        // outline and are not counted. They mark the origin, the advance 600, and top and bottom
        // at half the advance. The top is 400 + 100 = 500 and the bottom 500 - 1000 = -500, which
        // is the height of 1000 checked above.
        for (u32 k = 0; k < 8; k++) pts.push_back({ref<s16>(g.unitX + 2 * k), ref<s16>(g.unitY + 2 * k)});
        EXPECT_EQ(pts,
                  (std::vector<P>{
                      {100, 0}, {100, 400}, {500, 400}, {500, 0}, {0, 0}, {600, 0}, {300, 500}, {300, -500}}))
            << "top margin of a tenth of the em";
        EXPECT_EQ(l.f().glyphXMin, 100);
    }
    {
        // hintmask after 18 stems skips three mask bytes; with 5 arguments the first is the width.
        Bytes stems;
        // Nine pairs per run. The first run ends in hstem; the second has no operator of its own
        // and hintmask has to count it as stems. 18 stems need 18 mask bits, so three bytes. If
        // the second run were missed, just two would be skipped and the third 0xFF would be read
        // as the start of a number.
        for (int k = 0; k < 9; k++) stems = cat({stems, num(10), num(5)});
        Loaded l(one_glyph(cat({num(7),
                                stems,
                                {HSTEM},
                                stems,
                                {HINTMASK, 0xFF, 0xFF, 0xFF},
                                num(1),
                                num(2),
                                {RMOVETO},
                                num(3),
                                num(4),
                                {RLINETO, ENDCHAR}})));
        ASSERT_EQ(l.error, 0);
        const auto g = l.glyph(1);
        EXPECT_EQ(g.advance, 507);
        EXPECT_EQ(g.points, (std::vector<P>{{1, 2}, {4, 6}}));
    }
    {
        // Two moves: only the second starts the contour. Empty glyph beyond the font: advance 0.
        Loaded l(one_glyph(
            cat({num(5), num(5), {RMOVETO}, num(10), num(10), {RMOVETO}, num(1), num(0), {RLINETO}})));
        ASSERT_EQ(l.error, 0);
        // The first move still shifts the position although it draws nothing: (5, 5) plus (10, 10)
        // is (15, 15). The program has no endchar, and the outline is complete all the same.
        EXPECT_EQ(l.glyph(1).points, (std::vector<P>{{15, 15}, {16, 15}}));
        const auto beyond = l.glyph(7);
        EXPECT_EQ(beyond.error, 0);
        EXPECT_TRUE(beyond.points.empty());
        EXPECT_EQ(beyond.advance, 0);
    }
}

TEST(CffCharstring, ArithmeticRandomAndStack) {
    ensure_environment();
    // Runs the program as glyph 1 and returns what is left on the argument stack, bottom first, as
    // 16.16 values. The programs passed in leave out endchar so that their results can be read
    // afterwards. The values are copied before l releases the font.
    auto stack_after = [](const Bytes& program, u16 state = 0) {
        Loaded l(one_glyph(program));
        EXPECT_EQ(l.error, 0);
        l.f().randomState = state;
        l.glyph(1);
        return std::vector<s32>(l.f().argStack, l.f().argStack + l.f().argCount);
    };
    EXPECT_EQ(stack_after(cat({num(4), {12, 26}})), (std::vector<s32>{2 << 16})) << "sqrt";
    EXPECT_EQ(stack_after(cat({num(4), num(0), {12, 12}})), (std::vector<s32>{0})) << "div by 0";
    // 7 - 3 is 4, and 4 * 2 is 8.
    EXPECT_EQ(stack_after(cat({num(7), num(3), {12, 11}, num(2), {12, 24}})), (std::vector<s32>{8 << 16}));
    // The last two operands are the count and the shift: three values turned by one step upwards
    // make 1 2 3 into 3 1 2.
    EXPECT_EQ(stack_after(cat({num(1), num(2), num(3), num(3), num(1), {12, 30}})),
              (std::vector<s32>{3 << 16, 1 << 16, 2 << 16}))
        << "roll";
    // The operand counts down from the top, so 1 copies the value below the top, which is 2.
    EXPECT_EQ(stack_after(cat({num(1), num(2), num(3), num(1), {12, 29}})),
              (std::vector<s32>{1 << 16, 2 << 16, 3 << 16, 2 << 16}))
        << "index";
    EXPECT_EQ(stack_after(cat({num(5), num(1), {12, 20}, num(1), {12, 21}})), (std::vector<s32>{5 << 16}))
        << "put, get";
    // Keeps the first value when the third is not greater than the fourth, and the second value
    // otherwise; 3 <= 4 keeps 1.
    EXPECT_EQ(stack_after(cat({num(1), num(2), num(3), num(4), {12, 22}})), (std::vector<s32>{1 << 16}))
        << "ifelse";
    {
        Loaded l(one_glyph({12, 23, 12, 23}));
        // The seed is set after loading so that two random operators end in a state that can be
        // compared exactly. The numbers themselves are checked by range: above 0 and at most 1.0.
        l.f().randomState = 0;
        l.glyph(1);
        EXPECT_EQ(l.f().randomState, 46062);
        EXPECT_EQ(l.f().argCount, 2);
        for (int k = 0; k < 2; k++) EXPECT_TRUE(l.f().argStack[k] > 0 && l.f().argStack[k] <= 0x10000);
    }
    Bytes many;
    // Byte 140 is the number 1, pushed once more than the stack of 64 can hold.
    for (int k = 0; k < 65; k++) many.push_back(140);
    EXPECT_EQ(stack_after(many).size(), 64u) << "the 65th value is dropped";

    // Operators on an empty or short stack, and bad transient indices: nothing below the stack
    // bottom is touched and the glyph still loads.
    const std::vector<Bytes> broken{{12, 10},
                                    {12, 11},
                                    {12, 12},
                                    {12, 24},
                                    {12, 3},
                                    {12, 4},
                                    {12, 5},
                                    {12, 9},
                                    {12, 14},
                                    {12, 15},
                                    {12, 18},
                                    {12, 22},
                                    {12, 26},
                                    {12, 27},
                                    {12, 28},
                                    {12, 29},
                                    {12, 30},
                                    {12, 20},
                                    {12, 21},
                                    {12, 8},
                                    {12, 13},
                                    {16},
                                    {12, 34},
                                    {12, 35},
                                    {12, 36},
                                    {12, 37},
                                    {10},
                                    {29},
                                    {24},
                                    {25},
                                    {5},
                                    cat({num(100), num(1), {12, 20}}),
                                    cat({num(-3), {12, 21}}),
                                    cat({num(0), num(0), num(0), num(50), {12, 8}}),
                                    cat({num(9), num(0), num(40), {12, 13}}),
                                    cat({num(1), num(1000), {16}}),
                                    cat({num(-100), num(5), {12, 30}})};
    for (const Bytes& b : broken) {
        // The sequence is given twice, so its second run meets whatever stack the first one left.
        // A fresh font for each row keeps one row from affecting the next.
        Loaded l(one_glyph(cat({b, b, {ENDCHAR}})));
        ASSERT_EQ(l.error, 0);
        const auto g = l.glyph(1);
        EXPECT_EQ(g.error, 0) << int(b[0]) << " " << int(b.size() > 1 ? b[1] : 0);
        EXPECT_TRUE(l.f().argCount >= 0 && l.f().argCount <= 64);
    }
}

TEST(CffCharstring, SubroutinesNestAtMostTenDeep) {
    ensure_environment();
    // Subroutine k pushes 1 and calls k + 1 (12 of them); the glyph calls subroutine 0.
    cffb::Font f = one_glyph(cat({num(-107), {CALLSUBR}}));
    // Subroutine numbers are stored with a bias, which is 107 for a small set, so -107 calls
    // number 0 and k + 1 - 107 calls the one after k. Twelve are made so that the depth limit ends
    // the chain and not a lack of subroutines.
    for (int k = 0; k < 12; k++) f.localSubrs.push_back(cat({num(1), num(k + 1 - 107), {CALLSUBR, 11}}));
    {
        Loaded l(f);
        ASSERT_EQ(l.error, 0);
        l.glyph(1);
        // One value per subroutine entered. The tenth still pushes its 1, but its own call pops
        // the number and goes no deeper.
        EXPECT_EQ(l.f().argCount, 10);
    }
    // Numbers biased below 0 or to the count and beyond are popped and skipped.
    f.glyphs[1] = cat({num(-108), {CALLSUBR}, num(-107 + 12), {CALLSUBR}, num(5), {29}, {ENDCHAR}});
    {
        Loaded l(f);
        l.glyph(1);
        EXPECT_EQ(l.f().argCount, 0);
    }
    // A subroutine calling itself eight times over stops at the work limit.
    cffb::Font loop = one_glyph(cat({num(-107), {CALLSUBR}}));
    Bytes eight;
    // The depth limit alone would not be enough here: eight calls at each level make 8^9, over 134
    // million, at the tenth. The work limit ends the glyph early, without an error, once the step
    // count has passed 1 << 20.
    for (int k = 0; k < 8; k++) eight = cat({eight, num(-107), {CALLSUBR}});
    loop.localSubrs = {eight};
    Loaded l(loop);
    ASSERT_EQ(l.error, 0);
    EXPECT_EQ(l.glyph(1).error, 0);
    EXPECT_GT(l.f().stepsUsed, 1 << 20);
}

TEST(CffLoad, CharsetEncodingMatrixAndRefusals) {
    ensure_environment();
    {
        // Format 1 charset {100, 2 more} on a 3-glyph font; encoding format 0 with a supplement.
        cffb::Font f;
        f.glyphs = {{ENDCHAR}, {ENDCHAR}, {ENDCHAR}};
        // Format 1 stores a first id and how many follow it, so this range names 100, 101 and 102.
        // Glyph 0 is implied and the font has two more glyphs, so the range is longer than the
        // font and has to be cut at 101.
        f.charset = {1, 0, 100, 2};
        // The high bit of the format byte announces a supplement. Two codes go to glyphs 1 and 2
        // in order, 0x41 and 0x42; the single supplement entry then ties code 0x43 to string id 34
        // instead of a glyph index.
        f.encoding = {0x80, 2, 0x41, 0x42, 1, 0x43, 0, 34};
        Loaded l(f);
        ASSERT_EQ(l.error, 0);
        EXPECT_EQ(lo32(f_0040d118(l.font, 0x41, 0, 0, sp())), 1u);
        EXPECT_EQ(lo32(f_0040d118(l.font, 0x42, 0, 0, sp())), 2u);
        EXPECT_EQ(l.f().codeToSid[0x43], 34);
        // A code above 255 is outside the encoding. The answer 0 is also glyph 0, so
        // lastLookupFound is what tells a miss from a hit.
        EXPECT_EQ(lo32(f_0040d118(l.font, 300, 0, 0, sp())), 0u);
        EXPECT_EQ(l.f().lastLookupFound, 0);
        // The font gives none of these values, so the checks from here to the end of this case pin
        // the defaults the loader fills in.
        EXPECT_EQ(l.f().unitsPerEm, 1000);
        EXPECT_EQ(l.f().ascender, 750);
        EXPECT_EQ(l.f().descender, -250);
        EXPECT_EQ(l.f().lineGap, 0);
        EXPECT_EQ(l.f().topDict.underlinePosition, -100);
        EXPECT_EQ(l.f().topDict.cidCount, 8720);
        EXPECT_EQ(l.f().randomState, 0);
        EXPECT_EQ(l.f().topDict.buildCharLength, 32) << "a transient array for fonts without one";
    }
    {
        // FontMatrix 0.002 and 0.0005 (real operands); ItalicAngle as integer and as real.
        auto matrix = [](Bytes entry, Bytes angle) {
            // The same entry serves as a and d, the x and y scale of the matrix; the other four
            // are 0. Operator 12 7 closes the matrix and 12 2 the italic angle.
            cffb::Font f;
            f.glyphs = {{ENDCHAR}};
            f.topOps = cat({entry, num(0), num(0), entry, num(0), num(0), {12, 7}, angle, {12, 2}});
            return f;
        };
        Loaded a(matrix({30, 0x0A, 0x00, 0x2F}, num(-12)));  // 0.002
        ASSERT_EQ(a.error, 0);
        EXPECT_EQ(a.f().italicAngle, -12 << 16);
        EXPECT_EQ(a.f().matrixUnitsPerEm, 500);
        // The matrix is divided by its own scale, so a is 1.0 after loading and the scale survives
        // as matrixUnitsPerEm, here 1 / 0.002 = 500.
        EXPECT_EQ(a.f().topDict.matrixA, 0x10000);
        EXPECT_EQ(a.f().unitsPerEm, 1000) << "bare CFF: computed again from the normalised matrix";
        Loaded b(matrix({30, 0x0A, 0x00, 0x05, 0xFF}, {30, 0xE1, 0x2A, 0x0F}));  // 0.0005, -12.0
        ASSERT_EQ(b.error, 0);
        // 2048 and not 2000 fits a scale held in 16.16: 0.0005 is cut to 32 / 65536, as in the
        // decimal text test, and 65536 / 32 is 2048. The same way 0.002 becomes 131 / 65536, which
        // still gives 500.
        EXPECT_EQ(b.f().matrixUnitsPerEm, 2048);
        EXPECT_EQ(b.f().italicAngle, -12 << 16);
        Loaded zero(matrix(num(0), num(0)));
        EXPECT_EQ(zero.error, SCALER_BAD_FONT_DATA) << "a = 0";
    }
    struct Bad {
        const char* what;
        cffb::Font font;
        s32 error;
    };
    std::vector<Bad> bad;
    cffb::Font base;
    // Each case below pushes a copy of this loadable font and then spoils one thing in the copy
    // through back(), so base itself must stay as it is.
    base.glyphs = {{ENDCHAR}, {ENDCHAR}};
    bad.push_back({"major version 2", base, SCALER_CFF_VERSION});
    bad.back().font.major = 2;
    bad.push_back({"charset format 3", base, SCALER_BAD_FONT_DATA});
    bad.back().font.charset = {3, 0, 1};
    bad.push_back({"no glyphs", base, SCALER_BAD_FONT_DATA});
    bad.back().font.glyphs.clear();
    bad.push_back({"charset past the end", base, SCALER_READ_PAST_END});
    // Just the format byte, without the id that the second glyph needs. The charset is the last
    // thing written in a font without encoding or FDSelect, so the read runs off the file and not
    // into other data.
    bad.back().font.charset = {0};
    for (const Bad& b : bad) {
        Loaded l(b.font);
        EXPECT_EQ(l.error, b.error) << b.what;
    }
}

TEST(CffLoad, CidFontDictsThroughFdSelect) {
    ensure_environment();
    cffb::Font f;
    f.cid = true;
    for (int k = 0; k < 4; k++) f.glyphs.push_back({ENDCHAR});
    // The Font DICTs differ in their default width alone, so a glyph's advance shows which of them
    // it was loaded with.
    f.fdPrivates = {cat({num(100), {20}}), cat({num(200), {20}})};
    f.charset = {2, 0, 10, 0, 2};                    // CIDs 10, 11, 12
    f.fdSelect = {3, 0, 2, 0, 0, 0, 0, 2, 1, 0, 4};  // ranges (0, FD 0), (2, FD 1), sentinel 4
    {
        Loaded l(f);
        ASSERT_EQ(l.error, 0);
        // The range runs from the 0 of glyph 0 to the last charset entry; the gap between 0 and 10
        // does not matter.
        EXPECT_EQ(l.f().firstCid, 0);
        EXPECT_EQ(l.f().lastCid, 12);
        EXPECT_EQ(l.glyph(1).advance, 100);
        EXPECT_EQ(l.glyph(2).advance, 200);
        EXPECT_EQ(l.glyph(3).advance, 200);
        // A CID-keyed font is looked up by CID, not by character code: 11 is the second entry of
        // the charset and so glyph 2.
        EXPECT_EQ(lo32(f_0040d118(l.font, 11, 0, 0, sp())), 2u);
        EXPECT_EQ(lo32(f_0040d118(l.font, 0, 0, 0, sp())), 0u);
        EXPECT_EQ(l.f().lastLookupFound, 0) << "code 0 of a CID-keyed font";
        EXPECT_EQ(l.f().codeToSid[65], 0xFFFF);
    }
    // A Font DICT index beyond the FDArray selects Font DICT 0; format 0 is one byte a glyph.
    for (const Bytes& sel : {Bytes{3, 0, 1, 0, 0, 9, 0, 4}, Bytes{0, 0, 9, 1, 9}}) {
        // In the first selection one range sends all glyphs to the missing Font DICT 9, so they
        // fall back to width 100. In the second, glyph 2 names Font DICT 1 and gets 200, while
        // glyphs 1 and 3 name 9 and get 100.
        f.fdSelect = sel;
        Loaded l(f);
        ASSERT_EQ(l.error, 0);
        EXPECT_EQ(l.glyph(1).advance, 100);
        EXPECT_EQ(l.glyph(3).advance, sel[0] == 0 ? 100 : 100);
        EXPECT_EQ(l.glyph(2).advance, sel[0] == 0 ? 200 : 100);
    }
}

// ---- real fonts against FreeType ----

struct FreeType {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // FreeType reads the font from the given memory without copying it, so the bytes must outlive
    // this object.
    explicit FreeType(const Bytes& b) {
        EXPECT_EQ(FT_Init_FreeType(&lib), 0);
        EXPECT_EQ(FT_New_Memory_Face(lib, b.data(), FT_Long(b.size()), 0, &face), 0);
    }
    ~FreeType() {
        // The face belongs to the library and has to go before it.
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    // The outline in font units without hinting, as (x, y) per point, and the contour ends.
    bool outline(u32 g, std::vector<P>& pts, std::vector<s32>& ends, s32& advance) {
        // Appends to pts and ends without clearing them, so pass empty vectors. A contour end is
        // the index of its last point, the same convention as the element's contourLast, so the
        // two lists compare directly.
        if (FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) return false;
        const FT_Outline& o = face->glyph->outline;
        for (int k = 0; k < o.n_points; k++) pts.push_back({s32(o.points[k].x), s32(o.points[k].y)});
        for (int k = 0; k < o.n_contours; k++) ends.push_back(o.contours[k]);
        advance = s32(face->glyph->metrics.horiAdvance);
        return true;
    }
};

Bytes cff_table(const Bytes& otf) {
    // A cheap way out for a font without the table; the directory is walked below because the
    // table's length is needed as well as its place.
    const u32 at = table_offset(otf, 0, "CFF ");
    if (!at) return {};
    for (u32 k = 0; k < be16(&otf[4]); k++) {
        // Directory records of 16 bytes start at byte 12: the tag, a checksum, the offset at 8 and
        // the length at 12.
        const u8* e = &otf[12 + 16 * k];
        if (std::memcmp(e, "CFF ", 4) == 0)
            return Bytes(otf.begin() + be32(e + 8), otf.begin() + be32(e + 8) + be32(e + 12));
    }
    return {};
}

// Totals for one font. The caller has to check that both are equal, since compare_outlines reports
// just the first few differences itself.
struct Compared {
    u32 glyphs = 0, same = 0;
};

// Every glyph's outline (and, for bare CFF files, advance) against FreeType. FreeType numbers the
// glyphs of a bare CID-keyed file by CID.
void compare_outlines(const Face& face, const Bytes& bytes, bool bare, Compared& c) {
    FreeType ft(bytes);
    ASSERT_NE(ft.face, nullptr);
    const u32 cff = face.f().cff;
    ASSERT_NE(cff, 0u);
    const CffFont& f = ref<CffFont>(cff);
    const s32 n = f.glyphCount;
    // Format 22 is the bare CFF file; the same data inside an OpenType font is format 7 and is
    // numbered by glyph.
    const bool by_cid = face.format == 22 && f.topDict.isCid;
    std::map<s32, u32> cid_of;
    // The charset is a table of pairs, the id first and the glyph index second. This turns it
    // round, to find the CID that FreeType wants for a glyph index.
    for (s32 k = 0; k < n; k++) cid_of[ptr<u16>(f.charset)[2 * k + 1]] = ptr<u16>(f.charset)[2 * k];
    // Where FreeType numbers by CID its total covers the range of CIDs, gaps included, and need
    // not match the glyph count.
    if (!by_cid) EXPECT_EQ(n, s32(ft.face->num_glyphs));
    for (s32 g = 0; g < n; g++) {
        std::vector<P> want;
        std::vector<s32> want_ends;
        s32 want_advance = 0;
        ASSERT_TRUE(ft.outline(by_cid ? cid_of[g] : u32(g), want, want_ends, want_advance)) << g;
        s16 advance = 0;
        u16 height = 0;
        u32 e = 0;
        ASSERT_EQ(guarded(face.memory,
                          [&] { e = lo32(f_00408418(cff, u32(g), gaddr(&advance), gaddr(&height), sp())); }),
                  0);
        const GlyphElement& el = ref<GlyphElement>(e);
        std::vector<P> got;
        std::vector<s32> ends;
        for (s32 k = 0; k < el.contourCount; k++) {
            const s32 first = ref<s16>(el.contourFirst + 2 * u32(k)),
                      last = ref<s16>(el.contourLast + 2 * u32(k));
            got.push_back({ref<s16>(el.unitX + 2 * u32(first)), ref<s16>(el.unitY + 2 * u32(first))});
            for (s32 j = last; j > first; j--)
                got.push_back({ref<s16>(el.unitX + 2 * u32(j)), ref<s16>(el.unitY + 2 * u32(j))});
            ends.push_back(last);
        }
        guarded(face.memory, [&] { f_003fc5ec(e, 0, 0, 0, sp()); });
        c.glyphs++;
        // Point count and contour ends must agree exactly, and only then are points compared, so
        // want is not read past its end. Each coordinate may differ by one font unit.
        bool same = got.size() == want.size() && ends == want_ends;
        for (size_t k = 0; same && k < got.size(); k++)
            same =
                std::abs(got[k].first - want[k].first) <= 1 && std::abs(got[k].second - want[k].second) <= 1;
        // For an OpenType font FreeType takes the advance from the hmtx table, which need not be
        // the width in the charstring.
        if (bare) EXPECT_EQ(advance, want_advance) << g;
        // Details are printed for the first three differing glyphs, so a broken loader does not
        // flood the log; the caller's comparison of the totals still fails for the rest.
        if (same)
            c.same++;
        else if (c.glyphs - c.same <= 3)
            ADD_FAILURE() << "glyph " << g << ": " << got.size() << " points, FreeType " << want.size();
    }
}

TEST(CffFonts, FixturesMatchFreeType) {
    ensure_environment();
    for (const char* name : {"bare.cff", "cid.cff", "cid.otf"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = load_file(fixture(name));
        ASSERT_FALSE(bytes.empty());
        Face face;
        ASSERT_EQ(face.open(bytes, 0, false, true), 0);
        Compared c;
        compare_outlines(face, bytes, std::string(name) == "bare.cff", c);
        // Equal totals mean that no outline differed, including those past the three that are
        // reported singly.
        EXPECT_EQ(c.same, c.glyphs);
        const CffFont& f = ref<CffFont>(face.f().cff);
        if (std::string(name) == "bare.cff") {
            EXPECT_EQ(f.ascender, 720);
            EXPECT_EQ(f.descender, -210);
            EXPECT_EQ(f.lineGap, 70);
            EXPECT_NE(f.glyphNameTable, 0u);
        } else {
            EXPECT_EQ(f.firstCid, 0);
            EXPECT_EQ(f.lastCid, 300);
            EXPECT_EQ(f.ascender, 650);
            EXPECT_EQ(f.descender, -180);
            // Of the two CID-keyed fixtures, the bare file has a name table and the OpenType one
            // has none.
            EXPECT_EQ(f.glyphNameTable == 0, std::string(name) == "cid.otf");
        }
    }
}

// The first entry of a CFF file's Name INDEX, read directly.
std::string first_name(const Bytes& b) {
    // Byte 2 of the header is the header's size, and the Name INDEX starts right behind it.
    // Parsing by hand keeps the expected name independent of the INDEX reader under test. The file
    // must be well formed and hold at least one name.
    const u32 at = b[2];
    const u32 size = b[at + 2];
    auto offset = [&](u32 i) {
        u32 v = 0;
        for (u32 k = 0; k < size; k++) v = v << 8 | b[at + 3 + i * size + k];
        return v;
    };
    // Skips the count, the offset size and count + 1 offsets, then steps back one byte because
    // offsets count from 1. With a 4-byte header, one name and 1-byte offsets this is 4 + 3 + 2 -
    // 1 = 8, so offset 1 leads to byte 9, the first of the name.
    const u32 data = at + 3 + (u32(be16(&b[at])) + 1) * size - 1;
    return std::string(b.begin() + data + offset(0), b.begin() + data + offset(1));
}

// Character codes, CIDs, glyph names and the font name of a bare CFF file against FreeType.
void compare_codes_and_names(const Face& face, const Bytes& bytes) {
    FreeType ft(bytes);
    const u32 cff = face.f().cff;
    const CffFont& f = ref<CffFont>(cff);
    if (f.topDict.isCid) {
        for (s32 g = 0; g < f.glyphCount; g++) {
            FT_UInt cid = 0;
            ASSERT_EQ(FT_Get_CID_From_Glyph_Index(ft.face, FT_UInt(g), &cid), 0);
            // CID 0 is left out because looking up 0 counts as a miss in a CID-keyed font.
            if (cid) EXPECT_EQ(lo32(f_0040d118(cff, cid, 0, 0, sp())), u32(g)) << cid;
        }
        // The charmap and glyph name checks below are for name-keyed fonts.
        return;
    }
    // FreeType's charmap of the font's own encoding (platform 7).
    FT_CharMap own = nullptr;
    for (int k = 0; k < ft.face->num_charmaps; k++)
        if (ft.face->charmaps[k]->platform_id == 7) own = ft.face->charmaps[k];
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(FT_Set_Charmap(ft.face, own), 0);
    for (u32 code = 1; code < 256; code++)
        EXPECT_EQ(lo32(f_0040d118(cff, code, 0, 0, sp())), FT_Get_Char_Index(ft.face, code)) << code;
    const u16* pairs = ptr<u16>(f.charset);
    for (s32 k = 0; k < f.glyphCount; k++) {
        char name[128] = {};
        // The name is asked for by the pair's glyph index and compared below by its id, so a wrong
        // pairing in the charset shows up as a name that does not match.
        ASSERT_EQ(FT_Get_Glyph_Name(ft.face, pairs[2 * k + 1], name, sizeof name), 0);
        u32 r = 0;
        ASSERT_EQ(
            guarded(face.memory, [&] { r = lo32(f_00409758(cff, gaddr(name), pairs[2 * k], 0, sp())); }), 0);
        EXPECT_EQ(r, 1u) << name;
        // The counter-check: a comparison that accepted any name would pass the line above. Id 0
        // is left out because .notdef is its right name.
        if (pairs[2 * k] != 0) EXPECT_EQ(lo32(f_00409758(cff, gaddr(".notdef"), pairs[2 * k], 0, sp())), 0u);
    }
    u32 s = 0;
    // Argument 4 gives the font's name as a zero-terminated string; 1 gives address 0.
    ASSERT_EQ(guarded(face.memory, [&] { s = lo32(f_0040972c(cff, 0, 4, 0, sp())); }), 0);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(std::string(ptr<char>(s)), first_name(bytes));
    EXPECT_EQ(lo32(f_0040972c(cff, 0, 1, 0, sp())), 0u);
}

TEST(CffFonts, CodesAndNamesMatchFreeType) {
    ensure_environment();
    for (const char* name : {"bare.cff", "cid.cff"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = load_file(fixture(name));
        Face face;
        ASSERT_EQ(face.open(bytes, 0, false, true), 0);
        compare_codes_and_names(face, bytes);
    }
}

const char* const URW_OTF = "/usr/share/fonts/opentype/urw-base35/";

TEST(CffFonts, UrwFontsMatchFreeType) {
    ensure_environment();
    for (const char* name : {"NimbusSans-Regular.otf", "C059-Italic.otf", "StandardSymbolsPS.otf"}) {
        SCOPED_TRACE(name);
        const Bytes otf = load_file(std::string(URW_OTF) + name);
        // GTEST_SKIP leaves the whole test, so one missing font also skips those after it in the
        // list.
        if (otf.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
        {
            Face face;
            ASSERT_EQ(face.open(otf, 0, false, true), 0);
            EXPECT_EQ(face.format, 7);
            Compared c;
            compare_outlines(face, otf, false, c);
            EXPECT_EQ(c.same, c.glyphs);
            // Guards against an empty comparison, in which 0 equal glyphs out of 0 would pass.
            EXPECT_GT(c.glyphs, 150u);
        }
        // The same CFF data is opened again without its wrapper, which brings in the checks that
        // need a bare file: advances, codes and names.
        const Bytes bare = cff_table(otf);
        ASSERT_FALSE(bare.empty());
        Face face;
        ASSERT_EQ(face.open(bare, 0, false, true), 0);
        EXPECT_EQ(face.format, 22);
        Compared c;
        compare_outlines(face, bare, true, c);
        EXPECT_EQ(c.same, c.glyphs);
        compare_codes_and_names(face, bare);
    }
}

// Seeded damage of the fixtures: every copy loads and its glyphs load, or the load fails cleanly:
// with an error code of the scaler's own, the handler released with everything it held.
TEST(CffFonts, DamagedCopiesFailCleanly) {
    ensure_environment();
    // A fixed seed gives the same damage on each run, so a failing round can be repeated. The
    // rounds share one sequence, so changing the number of draws in one alters all that follow.
    u32 seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    // Taken before any handler is made, to be compared with the count after all rounds.
    const size_t before = raw().live.size();
    u32 loaded = 0, refused = 0;
    // Checks an error's code and that the handler's memory is gone. A caller must not release or
    // use the handler after this.
    auto clean_failure = [&](u32 h, s32 error) {
        EXPECT_GE(error, SCALER_NO_HANDLER);
        EXPECT_LE(error, SCALER_UNSUPPORTED_FORMAT);
        EXPECT_FALSE(raw().live.count(h)) << "the handler goes with the error";
    };
    for (const char* name : {"bare.cff", "cid.cff"}) {
        const Bytes good = load_file(fixture(name));
        ASSERT_FALSE(good.empty());
        for (int round = 0; round < 150; round++) {
            SCOPED_TRACE(round);
            Bytes b = good;
            // Writes one to six bytes; round 7 writes 1 + 7 % 6 = 2. The right side of an
            // assignment is evaluated first since C++17, so the new value is drawn before the
            // position. A place can be hit twice or receive the value it already had.
            for (int k = 0; k < 1 + round % 6; k++) b[(next() >> 8) % b.size()] = u8(next() >> 16);
            const u32 h = new_handler();
            u32 font = 0, stream = 0;
            if (const s32 e = guarded(h, [&] {
                    stream = memory_stream(h, b);
                    font = lo32(f_0040ea7c(h, stream, 0, 0, sp()));
                })) {
                clean_failure(h, e);
                refused++;
                continue;
            }
            ASSERT_NE(font, 0u);
            loaded++;
            bool alive = true;
            for (s32 g = 0; alive && g < ref<CffFont>(font).glyphCount && g < 20; g++) {
                s16 w = 0;
                u16 ht = 0;
                // The element is loaded and given up inside one guarded operation, so an error in
                // either step ends the same way.
                const s32 e = guarded(h, [&] {
                    f_003fc5ec(lo32(f_00408418(font, u32(g), gaddr(&w), gaddr(&ht), sp())), 0, 0, 0, sp());
                });
                if (e) clean_failure(h, e);
                alive = e == 0;
            }
            // A failed glyph has already released the handler, and font and stream with it, so
            // none of the closing calls below may run.
            if (!alive) continue;
            // The explicit way down for a font that survived: the font first, then the stream it
            // was read from, and last the handler that both were made with.
            const s32 e = guarded(h, [&] { f_004097e0(font, 0, 0, 0, sp()); });
            if (e) {
                clean_failure(h, e);
                continue;
            }
            s32 closed = 0;
            f_003eb298(stream, gaddr(&closed), 0, 0, sp());
            EXPECT_EQ(closed, 0);
            f_003f1468(h, 0, 0, 0, sp());
        }
    }
    EXPECT_EQ(raw().live.size(), before) << "nothing of any copy is left";
    EXPECT_GT(loaded, 0u) << "some damage leaves a font that loads";
    EXPECT_GT(refused, 0u) << "some damage is refused";
}

}  // namespace
