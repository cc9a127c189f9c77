// CFF INDEX and DICT reading: the INDEX record with its offsets held in memory, one entry fetched
// as a zero-terminated string, the integer and nibble-coded real operands, and the Top/Font DICT and
// Private DICT parsers with the values the back-end keeps.
//
// Font data is outside input. An INDEX whose offsets run backwards or past the stream is refused
// through the error exit; DICT operand lists hold at most 64 operands (later ones are dropped), a
// real operand's text is cut at 67 characters, and a MultipleMaster operator outside the supported
// shape (4 to 20 operands, a transient array of at most 65535 entries) is ignored.
#include <cstring>

#include "game/fontformats/cff_types.h"

namespace {

constexpr int MAX_OPERANDS = 64;
// One of these places is for the closing zero, which leaves 67 for characters.
constexpr int REAL_TEXT = 68;
constexpr s32 MAX_BUILD_CHAR = 65535;

// Both arrays share one index: real[k] tells whether value[k] is a 16.16 number or a plain
// integer, which an operator that accepts either form has to check.
struct Operands {
    s32 value[MAX_OPERANDS] = {};
    bool real[MAX_OPERANDS] = {};
    int count = 0;
    void push(s32 v, bool is_real) {
        if (count >= MAX_OPERANDS) return;
        value[count] = v;
        real[count] = is_real;
        count++;
    }
};

// Big-endian, most significant byte first, leaving the stream just past the bytes read: with size
// 2 the bytes 01 2C give 0x012C = 300.
u32 read_offset(u32 stream, int size, u32 sp) {
    u32 v = 0;
    for (int k = 0; k < size; k++) v = v << 8 | cff::read_byte(stream, sp);
    return v;
}

u32 stream_size(u32 stream, u32 sp) { return lo32(f_003eb234(stream, 0, 0, 0, sp)); }

// Reads operands and operators from [start, end) and hands each operator (12 x as 0x0C00 | x) to
// `op` with the operand list as it stands.
template <typename Op>
void parse_dict(u32 stream, s64 start, s64 end, Op&& op, u32 sp) {
    Operands ops;
    // An empty or backwards range, such as a Private DICT of size 0, returns before the seek, so
    // op is never called and the caller's preset values stand.
    if (start < 0 || end <= start) return;
    scaler::seek(stream, u32(start), sp);
    // Operands vary in length and their readers move the stream themselves, so the position is
    // asked for again before each token. The end is tested only between tokens.
    while (s64(scaler::tell(stream, sp)) < end) {
        const u8 b = cff::read_byte(stream, sp);
        if (b == 28 || b == 29 || b >= 32) {
            ops.push(s32(f_00404d4c(b, stream, 0, 0, sp)), false);
        } else if (b == 30) {
            ops.push(s32(f_00405c74(stream, 0, 0, 0, sp)), true);
        } else {
            // Byte 12 is an escape that takes one more byte: 12 7 arrives as 0x0C07. Every other
            // byte that starts no number is passed on as it is, so op must ignore codes it does
            // not know.
            const u32 code = b == 12 ? 0x0C00u | cff::read_byte(stream, sp) : b;
            op(code, ops);
            // Operands belong only to the operator that follows them. Without this reset they
            // would pile up in front of the next operator's own.
            ops.count = 0;
        }
    }
}

u32 copy_operands(u32 memory, const Operands& ops, u32 sp) {
    // At least one slot is allocated, so an operator without operands still gets a block. The
    // operand count is not stored with it.
    const u32 block = scaler::tracked_alloc(memory, 4 * u32(ops.count ? ops.count : 1), sp);
    std::memcpy(ptr<void>(block), ops.value, 4 * u32(ops.count));
    return block;
}

void multiple_master(u32 memory, CffFontDict& d, const Operands& ops, u32 sp) {
    const int n = ops.count;
    // The refusals come before the first write, so an ignored operator leaves the record as it
    // was, with the default of one master. The upper bound of 20 keeps the axis values to 16.
    if (n < 4 || n > 20) return;
    const s32 length = ops.value[n - 4];
    if (length < 0 || length > MAX_BUILD_CHAR) return;
    d.mmMasterCount = ops.value[0];
    d.mmAxisCount = n - 4;
    for (int k = 1; k <= d.mmAxisCount; k++) d.mmAxisValues[k - 1] = ops.value[k];
    d.buildCharLength = length;
    // The operator may occur more than once, so the block of the earlier one is released first.
    // The pointer is cleared before the new allocation so that the record does not hold a freed
    // block meanwhile.
    if (d.buildCharArray) scaler::tracked_free(memory, d.buildCharArray, sp);
    d.buildCharArray = 0;
    // A length of 0 still yields one cleared entry, so after an accepted operator the array
    // pointer is set.
    const u32 block = scaler::tracked_alloc(memory, 4 * u32(length ? length : 1), sp);
    std::memset(ptr<void>(block), 0, 4 * u32(length ? length : 1));
    d.buildCharArray = block;
    d.ndvSid = u16(ops.value[n - 2]);
    d.cdvSid = u16(ops.value[n - 1]);
}

// A DICT may leave out operators whose value is the default, so this must run before parsing. It
// overwrites the block pointers without freeing them: a record that still owns an xuid or
// buildCharArray block has to give it up first.
void set_defaults(CffFontDict& d) {
    std::memset(&d, 0, sizeof d);
    d.underlinePosition = -100;
    d.underlineThickness = 50;
    d.charstringType = 2;
    d.cidCount = 8720;
    d.mmMasterCount = 1;
    d.matrixA = d.matrixD = 0x10000;
}

void top_operator(u32 memory, CffFontDict& d, u32 code, const Operands& ops, u32 sp) {
    const s32 v = ops.value[0];
    switch (code) {
        case 0:
            d.versionSid = u16(v);
            break;
        case 1:
            d.noticeSid = u16(v);
            break;
        case 2:
            d.fullNameSid = u16(v);
            break;
        case 3:
            d.familyNameSid = u16(v);
            break;
        case 4:
            d.weightSid = u16(v);
            break;
        case 5:
            for (int k = 0; k < 4; k++) d.fontBBox[k] = ops.value[k];
            break;
        case 13:
            d.uniqueId = u32(v);
            break;
        case 14:
            // A repeated operator replaces the earlier copy, which would otherwise be lost to the
            // record while still allocated.
            if (d.xuid) scaler::tracked_free(memory, d.xuid, sp);
            d.xuid = 0;
            d.xuid = copy_operands(memory, ops, sp);
            break;
        case 15:
            d.charsetOffset = v;
            break;
        case 16:
            d.encodingOffset = v;
            break;
        case 17:
            d.charStringsOffset = v;
            break;
        case 18:
            // The size comes first and the offset second; the Private DICT reader needs both.
            d.privateSize = v;
            d.privateOffset = ops.value[1];
            break;
        case 0x0C00:
            d.secondNoticeSid = u16(v);
            break;
        case 0x0C01:
            d.isFixedPitch = v;
            break;
        case 0x0C02:
            // The angle is kept as 16.16. A real operand already has that form, while an integer
            // is shifted up: -12 becomes 0xFFF40000. The shift goes through u32 because the value
            // can be negative.
            d.italicAngle = ops.real[0] ? v : s32(u32(v) << 16);
            break;
        case 0x0C03:
            d.underlinePosition = v;
            break;
        case 0x0C04:
            d.underlineThickness = v;
            break;
        case 0x0C05:
            d.paintType = v;
            break;
        case 0x0C06:
            d.charstringType = u8(v);
            break;
        case 0x0C07:
            // The matrix is kept scaled by 1000, here written in 16.16, so the usual entry of
            // 0.001 comes out near 1.0, in line with the 0x10000 set as default. Only the first
            // four operands are kept; the translation is not.
            d.matrixA = fixed::mul16(ops.value[0], 1000 << 16);
            d.matrixB = fixed::mul16(ops.value[1], 1000 << 16);
            d.matrixC = fixed::mul16(ops.value[2], 1000 << 16);
            d.matrixD = fixed::mul16(ops.value[3], 1000 << 16);
            break;
        case 0x0C08:
            d.strokeWidth = v;
            break;
        case 0x0C18:
            multiple_master(memory, d, ops, sp);
            break;
        case 0x0C1E:
            // The presence of this operator alone marks the font as CID-keyed; the flag does not
            // depend on the operands.
            d.isCid = 1;
            d.registrySid = u16(ops.value[0]);
            d.orderingSid = u16(ops.value[1]);
            d.supplement = ops.value[2];
            break;
        case 0x0C1F:
            d.cidFontVersion = v;
            break;
        case 0x0C20:
            d.cidFontRevision = v;
            break;
        case 0x0C21:
            d.cidFontType = v;
            break;
        case 0x0C22:
            d.cidCount = v;
            break;
        case 0x0C23:
            d.uidBase = v;
            break;
        case 0x0C24:
            d.fdArrayOffset = v;
            break;
        case 0x0C25:
            d.fdSelectOffset = v;
            break;
        case 0x0C26:
            d.fontNameSid = u16(v);
            break;
        default:
            break;
    }
}

}  // namespace

// Offset readers of 1, 2, 3 and 4 bytes: stream.
GUEST_FN(f_00405a30) { return ret(read_offset(r0, 1, sp)); }
GUEST_FN(f_004058ac) { return ret(read_offset(r0, 2, sp)); }
GUEST_FN(f_00405668) { return ret(read_offset(r0, 3, sp)); }
GUEST_FN(f_00405364) { return ret(read_offset(r0, 4, sp)); }

// Read an INDEX: memory, stream at the INDEX.
GUEST_FN(f_00409424) {
    const u32 memory = r0, stream = r1;
    const u32 x = scaler::tracked_alloc(memory, sizeof(CffIndex), sp);
    std::memset(ptr<void>(x), 0, sizeof(CffIndex));
    ref<CffIndex>(x).memory = memory;
    const u16 count = scaler::read_u16(stream, sp);
    ref<CffIndex>(x).count = count;
    // An empty INDEX consists of the count alone. No offset size, offsets or data follow, so
    // reading on would eat into the next structure. The record keeps a null offset array.
    if (count == 0) return ret(x);
    const u8 size = cff::read_byte(stream, sp);
    ref<CffIndex>(x).offsetSize = size;
    // There is one offset more than there are entries, since the last one marks the end of the
    // data: 3 entries need 4 offsets, 16 bytes.
    const u32 offsets = scaler::tracked_alloc(memory, 4 * u32(count) + 4, sp);
    ref<CffIndex>(x).offsets = offsets;
    const fn_t reader = size == 1 ? f_00405a30 : size == 2 ? f_004058ac : size == 3 ? f_00405668 : f_00405364;
    for (u32 k = 0; k <= count; k++) ref<u32>(offsets + 4 * k) = lo32(reader(stream, 0, 0, 0, sp));
    CffIndex& i = ref<CffIndex>(x);
    // Offsets count from the byte before the data, so the first object has offset 1. If the offset
    // array ends at position 200, dataBase is 199 and offset 1 leads to 200.
    i.dataBase = s32(scaler::tell(stream, sp)) - 1;
    // The objects must lie in order inside the stream.
    bool sound = ref<u32>(offsets) >= 1;
    // Equal neighbours are accepted, as they describe an empty entry. Later length calculations
    // rely on this order to never come out negative.
    for (u32 k = 0; k < count && sound; k++)
        sound = ref<u32>(offsets + 4 * k) <= ref<u32>(offsets + 4 * k + 4);
    // Summed in 64 bits, because a large 32-bit offset added to the base could wrap round to a
    // small position and pass the size test. An end equal to the stream size is still allowed.
    const u64 end = u64(u32(i.dataBase)) + ref<u32>(offsets + 4 * u32(count));
    if (!sound || end > stream_size(stream, sp)) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    // Leaves the stream right behind the INDEX, so that a structure following it can be read
    // without another seek.
    scaler::seek(stream, u32(end), sp);
    return ret(x);
}

// INDEX entry n as a block of its bytes and two zero bytes: index, stream, n. Null out of range.
GUEST_FN(f_00409688) {
    const CffIndex& x = ref<CffIndex>(r0);
    const s32 n = s32(r2);
    if (n < 0 || n >= s32(x.count)) return ret(0);
    const u32 stream = r1;
    // The caller may be in the middle of reading something else, so the position is put back
    // before returning.
    const u32 saved = scaler::tell(stream, sp);
    scaler::seek(stream, u32(cff::entry_start(x, u32(n))), sp);
    const s32 length = cff::entry_length(x, u32(n));
    // An empty entry gives a block of just the two zero bytes, not null, so null means only that n
    // was out of range. The block comes from the memory of the index and is not recorded there.
    const u32 block = scaler::tracked_alloc(x.memory, u32(length) + 2, sp);
    scaler::read_bytes(stream, block, length, sp);
    ref<u8>(block + u32(length)) = 0;
    ref<u8>(block + u32(length) + 1) = 0;
    scaler::seek(stream, saved, sp);
    return ret(block);
}

// Integer operand: first byte, stream after it.
GUEST_FN(f_00404d4c) {
    const u32 b0 = r0 & 0xFF, stream = r1;
    if (b0 == 28) return ret(scaler::read_u16(stream, sp));
    if (b0 == 29) return ret(scaler::read_u32(stream, sp));
    // One byte covers -107 to 107: 32 gives -107, 139 gives 0 and 246 gives 107.
    if (b0 >= 32 && b0 <= 246) return ret(u32(s32(b0) - 139));
    // Two bytes continue from there, 108 to 1131: 247 0 gives 108, and 250 255 gives 3 * 256 + 255
    // + 108 = 1131.
    if (b0 >= 247 && b0 <= 250) return ret(u32(s32(b0 - 247) * 256 + cff::read_byte(stream, sp) + 108));
    // The mirror image, -108 to -1131: 251 0 gives -108, and 254 255 gives -768 - 255 - 108 =
    // -1131.
    if (b0 >= 251 && b0 <= 254) return ret(u32(-s32(b0 - 251) * 256 - cff::read_byte(stream, sp) - 108));
    // Other first bytes, 255 among them, count as 0 and take nothing further from the stream.
    return ret(0);
}

// Real operand as 16.16: stream after the byte 30.
GUEST_FN(f_00405c74) {
    const u32 stream = r0;
    char text[REAL_TEXT] = {};
    int length = 0;
    auto put = [&](char c) {
        // Characters beyond the limit are dropped, but their nibbles are still read, so the stream
        // ends up behind the whole operand and the next token starts in the right place.
        if (length < REAL_TEXT - 1) text[length++] = c;
    };
    for (bool done = false; !done;) {
        const u8 b = cff::read_byte(stream, sp);
        // The high half comes first: the bytes 3A 5C 2F spell 3.5E-2. When the end mark F sits in
        // the high half, the low half is skipped, though its byte has been consumed.
        for (int half = 0; half < 2 && !done; half++) {
            const u8 nibble = half == 0 ? b >> 4 : b & 0x0F;
            if (nibble <= 9) {
                put(char('0' + nibble));
            } else if (nibble == 0xA) {
                put('.');
            } else if (nibble == 0xB) {
                put('E');
            } else if (nibble == 0xC) {
                put('E');
                put('-');
            } else if (nibble == 0xE) {
                put('-');
            } else if (nibble == 0xF) {
                done = true;
            }
        }
    }
    text[length] = 0;
    return f_00405afc(gaddr(text), 0, 0, 0, sp);
}

// Top DICT or Font DICT: index, stream, record to fill, entry number.
GUEST_FN(f_00408d48) {
    const CffIndex& x = ref<CffIndex>(r0);
    const u32 stream = r1;
    CffFontDict& d = ref<CffFontDict>(r2);
    const u32 n = r3;
    const u32 saved = scaler::tell(stream, sp);
    // Done before the entry number is tested, so a number past the end of the index still leaves a
    // complete record of defaults.
    set_defaults(d);
    if (n < x.count) {
        const s64 start = cff::entry_start(x, n);
        parse_dict(
            stream, start, start + cff::entry_length(x, n),
            [&](u32 code, const Operands& ops) { top_operator(x.memory, d, code, ops, sp); }, sp);
    }
    scaler::seek(stream, saved, sp);
    return ret(0);
}

// Private DICT: font, dictionary (its Private size and offset), private record to fill.
GUEST_FN(f_00405ee8) {
    const CffFont& f = ref<CffFont>(r0);
    const CffFontDict& d = ref<CffFontDict>(r1);
    CffPrivate& p = ref<CffPrivate>(r2);
    const u32 stream = f.stream;
    const u32 saved = scaler::tell(stream, sp);
    // Only these four fields are reset; anything else in the private record stays as the caller
    // left it.
    p.subrsOffset = p.subrsPosition = p.defaultWidthX = p.nominalWidthX = 0;
    // The offset in the dictionary counts from the start of the CFF data, not of the stream. The
    // sum is signed and 64 bits wide, so a negative result stays visible and parse_dict turns it
    // away.
    const s64 start = s64(f.dataOffset) + d.privateOffset;
    parse_dict(
        stream, start, start + d.privateSize,
        [&](u32 code, const Operands& ops) {
            if (code == 19) p.subrsOffset = ops.value[0];
            if (code == 20) p.defaultWidthX = ops.value[0];
            if (code == 21) p.nominalWidthX = ops.value[0];
        },
        sp);
    // The subroutine offset counts from the start of the Private DICT. With offset 40, Private
    // offset 1000 and data at 200, the position is 1240. An offset of 0 means there are no local
    // subroutines, and the position stays 0.
    if (p.subrsOffset != 0) p.subrsPosition = s32(u32(p.subrsOffset) + u32(d.privateOffset) + f.dataOffset);
    scaler::seek(stream, saved, sp);
    return ret(0);
}
