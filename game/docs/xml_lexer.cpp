// The XML reader's event loop: the next operation, which reads one construct and reports it as an
// event; character data, CDATA sections and comments; entity and character references expanded
// into the text being built; and the two lexing primitives, reading a name and skipping blanks.
#include <cstring>

#include "game/docs/xml_types.h"
#include "protos.h"

namespace {

// Name characters of XML 1.0 (the productions NameStartChar and NameChar), as bitmaps over the
// low 16 bits of a character.
struct NameBitmaps {
    // The bit for character c is bit c & 31 of word c >> 5, so 2048 words of 32 bits cover the
    // codes 0 to 0xFFFF. For 'A' (0x41) that is bit 1 of word 2.
    u32 start[2048];
    u32 name[2048];
};
constexpr NameBitmaps make_name_bitmaps() {
    // The value initialisation clears every bit, so the loops below only have to set bits.
    NameBitmaps b{};
    const u32 start_ranges[][2] = {{':', ':'},       {'A', 'Z'},       {'_', '_'},       {'a', 'z'},
                                   {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},
                                   {0x37F, 0x1FFF},  {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},
                                   {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}};
    // These characters may continue a name but not begin one, so they go into the name table
    // alone.
    const u32 more_ranges[][2] = {{'-', '-'},   {'.', '.'},     {'0', '9'},
                                  {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}};
    for (const auto& r : start_ranges)
        for (u32 c = r[0]; c <= r[1]; c++) {
            b.start[c >> 5] |= 1u << (c & 31);
            // A start character is set in both tables, which makes start a subset of name. The
            // name-reading loops depend on this: they test the first character with name_start,
            // then let the name_char loop consume it too.
            b.name[c >> 5] |= 1u << (c & 31);
        }
    for (const auto& r : more_ranges)
        for (u32 c = r[0]; c <= r[1]; c++) b.name[c >> 5] |= 1u << (c & 31);
    return b;
}
constexpr NameBitmaps kNames = make_name_bitmaps();

constexpr char kCdata[] = "CDATA";

XmlReader& rd(u32 r) { return xml::reader(r); }
// The lookahead is the character not yet consumed, and a negative value means the input has ended.
// Read it again after each advance, because advance replaces it.
s32 la(u32 r) { return rd(r).lookahead; }

bool is_hex(s32 c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller must have checked the character with is_hex. The tests rely on digits sorting before
// capitals and capitals before small letters, so 'B' gives 11 and so does 'b'.
u32 hex_value(s32 c) { return c <= '9' ? u32(c - '0') : c <= 'F' ? u32(c - 'A' + 10) : u32(c - 'a' + 10); }

// Numeric character reference, after "&#".
bool char_reference(u32 r, u32 sp) {
    s32 c = la(r);
    if (c == 'x' || c == 'X') {
        xml::advance(r, sp);
        u32 digits = 0;
        u32 value = 0;
        // For "41" the value goes from 4 to 4 * 16 + 1 = 65. The largest value that is still
        // multiplied, 0x7FFFFFF, gives at most 0x7FFFFFFF, so the 32-bit arithmetic cannot wrap.
        while (is_hex(la(r))) {
            // Leading zeros count as digits as well: the 64th digit is accepted and the 65th
            // fails.
            if (++digits > 64) {
                xml::fail(r, XML_ERR_CHARREF_RANGE);
                return false;
            }
            // The C library's strtol: a value beyond the largest positive one saturates.
            value = value > 0x7FFFFFFu ? 0x7FFFFFFFu : value * 16 + hex_value(la(r));
            if (value > 0x7FFFFFFFu) value = 0x7FFFFFFFu;
            xml::advance(r, sp);
        }
        // A reference without digits, such as "&#x;", is a range error, while digits followed by
        // something other than ';' are a syntax error.
        if (la(r) != ';' || digits == 0) {
            xml::fail(r, digits == 0 ? XML_ERR_CHARREF_RANGE : XML_ERR_CHARREF_SYNTAX);
            return false;
        }
        xml::advance(r, sp);
        if (value == 0) {  // a NUL would cut the text short
            xml::fail(r, XML_ERR_CHARREF_RANGE);
            return false;
        }
        return xml::put_char(r, value, sp);
    }
    if (c >= '0' && c <= '9') {
        u32 value = 0, digits = 0;
        for (;;) {
            c = la(r);
            if (c >= '0' && c <= '9') {
                value = value * 10 + u32(c - '0');
                // The counter stops at its maximum instead of wrapping to a small number, which
                // would let an endless run of digits pass the length test below.
                if (digits < 0xFFFFFFFFu) digits++;
                xml::advance(r, sp);
                continue;
            }
            if (c != ';') {
                xml::fail(r, XML_ERR_CHARREF_SYNTAX);
                return false;
            }
            xml::advance(r, sp);
            // The length and range are judged only once the ';' has been consumed, so "&#0;" is
            // read whole before it fails and "&#65" without its ';' is reported as a syntax error
            // instead.
            if (digits > 64 || value > 0x10000 || value == 0) {
                xml::fail(r, XML_ERR_CHARREF_RANGE);
                return false;
            }
            return xml::put_char(r, value, sp);
        }
    }
    // An empty "&#;" counts as a range error, as the hexadecimal form without digits does.
    if (c == ';') {
        xml::advance(r, sp);
        xml::fail(r, XML_ERR_CHARREF_RANGE);
        return false;
    }
    xml::fail(r, XML_ERR_CHARREF_SYNTAX);
    return false;
}

// Entity name and its ';', appended to the token being built.
bool entity_name(u32 r, u32 sp) {
    // This test also rejects an empty name, as in "&;", and the end of input.
    if (!xml::name_start(la(r))) {
        xml::fail(r, XML_ERR_ENTITY_NAME);
        return false;
    }
    while (xml::name_char(la(r))) {
        if (!xml::put_char(r, u32(la(r)), sp)) return false;
        xml::advance(r, sp);
    }
    if (la(r) != ';') {
        xml::fail(r, XML_ERR_ENTITY_SEMICOLON);
        return false;
    }
    // The ';' is consumed but not stored, and the name is left unfinished in the token; the caller
    // has to call finish to get a string.
    xml::advance(r, sp);
    return true;
}

// Pushes a mark after the text built so far; the entity name is assembled after it.
bool push_mark(u32 r, u32 sp) {
    auto& a = rd(r).arena;
    if (!a.chunk && !xml::room(r, 0, sp)) return false;
    // The text is kept as a length, not as an end address, because room may change the token's
    // address. The cursor is worked out again from the token afterwards.
    const u32 text = a.cursor - a.token;
    // The need is the padding up to the next multiple of 8 plus the mark itself. A cursor at
    // 0x1003 needs 5 bytes of padding, which puts the mark at 0x1008.
    const u32 need = ((a.cursor + 7) & ~7u) - a.cursor + sizeof(XmlArenaMark);
    if (a.cap_end - a.cursor < need && !xml::room(r, need + 8, sp)) return false;
    const u32 saved_cursor = a.token + text;
    const u32 at = (saved_cursor + 7) & ~7u;
    // Each mark holds the address of the one before it along with the outer token and cursor, so
    // marks form a stack and the outer text can be resumed where it stopped.
    ref<XmlArenaMark>(at) = {a.mark, a.token, saved_cursor};
    a.mark = at;
    // An empty token starts right behind the mark, so the entity name cannot mix with the text
    // already built.
    a.token = a.cursor = at + sizeof(XmlArenaMark);
    return true;
}

// Reference after '&': 0 after an error, 1 when expanded, 2 when reported as an entity event or
// left pending (with the option that reports unresolved references).
int reference(u32 r, u32 sp) {
    auto& x = rd(r);
    // A character reference needs no mark, because it has no name to assemble and its character
    // goes straight into the current text.
    if (la(r) == '#') {
        xml::advance(r, sp);
        return char_reference(r, sp) && x.error == 0 ? 1 : 0;
    }
    if (!push_mark(r, sp)) return 0;
    if (!entity_name(r, sp)) {
        xml::roll_back(r, sp);
        return 0;
    }
    const u32 name = xml::finish(r, nullptr, sp);
    if (!name) {
        xml::roll_back(r, sp);
        return 0;
    }
    if (const u32 text = xml::lookup_entity(r, name, sp)) {
        // The name is rolled back first so that the replacement lands at the end of the outer text
        // and not behind the mark. The replacement is copied as bytes and does not pass through
        // the lookahead, so a '<' in it does not open markup.
        xml::roll_back(r, sp);
        return xml::put_bytes(r, text, u32(std::strlen(ptr<char>(text))), sp) ? 1 : 0;
    }
    // The handler is asked only when the lookup finds nothing. A nonzero answer settles the
    // reference, and this function then adds no text of its own.
    if (x.handler && lo32(call_ind(x.handler, r, name, x.handler_word, 0, sp))) {
        xml::roll_back(r, sp);
        return 1;
    }
    // In other contexts an unresolved name is an error even when the option is set.
    if ((x.options & XML_REPORT_ENTITY_REFS) && (x.context == XML_CX_BETWEEN || x.context == XML_CX_TEXT)) {
        if (x.context == XML_CX_BETWEEN) {
            // No text is waiting, so the entity can be reported at once. The mark is deliberately
            // not rolled back on this path, since event_name points at the name assembled behind
            // it.
            x.event = XML_EV_ENTITY_REF;
            x.event_name = name;
            return 2;
        }
        xml::release(r, x.pending_entity, sp);
        // Text read before the reference has to be reported first, so the entity waits for the
        // next call. Its name is copied before the rollback, which gives up the arena space
        // holding the original.
        x.pending_entity = xml::copy_text(r, name, sp);
        xml::roll_back(r, sp);
        x.context = XML_CX_PENDING;
        return 2;
    }
    xml::roll_back(r, sp);
    xml::fail(r, XML_ERR_ENTITY_UNKNOWN);
    return 0;
}

// Comment after "<!": 1 after a complete comment, 0 otherwise (an error only inside one).
bool comment(u32 r, u32 sp) {
    auto& x = rd(r);
    // Failing to find the two hyphens sets no error, so the caller can go on to try the other
    // constructs that begin with "<!".
    if (la(r) != '-') return false;
    xml::advance(r, sp);
    if (la(r) != '-') return false;
    xml::advance(r, sp);
    while (la(r) >= 0) {
        if (la(r) == '-') {
            xml::advance(r, sp);
            // A hyphen is held back until the next character is known. In "a-b" it is stored and
            // 'b' follows it, whereas two hyphens must be followed by '>', so both "a--b" and a
            // comment ending in "--->" fail.
            if (la(r) == '-') {
                xml::advance(r, sp);
                if (la(r) != '>') {
                    xml::fail(r, XML_ERR_COMMENT_HYPHENS);
                    return false;
                }
                xml::advance(r, sp);
                u32 length = 0;
                const u32 text = xml::finish(r, &length, sp);
                if (!text) return false;
                x.event_length = length;
                x.event_text = text;
                x.event = XML_EV_COMMENT;
                x.context = XML_CX_BETWEEN;
                return true;
            }
            if (!xml::put_byte(r, '-', sp)) return false;
            // Input that ends after a single hyphen leaves the loop here and gets the same error
            // as any other unclosed comment.
            if (la(r) < 0) break;
        }
        if (!xml::put_char(r, u32(la(r)), sp)) return false;
        xml::advance(r, sp);
    }
    xml::fail(r, XML_ERR_COMMENT_EOF);
    return false;
}

// Reports the text built so far as a text event.
bool report_text(u32 r, u32 context, u32 sp) {
    auto& x = rd(r);
    u32 length = 0;
    const u32 text = xml::finish(r, &length, sp);
    if (!text) return false;
    x.event_length = length;
    x.event_text = text;
    // The flag is cleared for all text, so the CDATA branch has to set it after this function
    // returns.
    x.cdata = 0;
    x.context = context;
    x.event = XML_EV_TEXT;
    return true;
}

}  // namespace

// The sign test comes first, so the end of input is not a name character and cannot reach the
// table index.
bool xml::name_start(s32 c) { return c >= 0 && (kNames.start[(c & 0xFFFF) >> 5] >> (c & 31) & 1); }
bool xml::name_char(s32 c) { return c >= 0 && (kNames.name[(c & 0xFFFF) >> 5] >> (c & 31) & 1); }

u32 xml::read_name(u32 r, u32 sp) {
    // No error is set when a name is missing; the caller decides whether that matters.
    if (!name_start(la(r))) return 0;
    while (name_char(la(r))) {
        if (!put_char(r, u32(la(r)), sp)) return 0;
        advance(r, sp);
    }
    // Advancing can fail in the middle of a name, and the part read so far must not be returned as
    // a complete one.
    if (reader(r).error) return 0;
    return finish(r, nullptr, sp);
}

bool xml::skip_blanks(u32 r, u32 sp) {
    bool skipped = false;
    while (blank(la(r))) {
        advance(r, sp);
        skipped = true;
    }
    return skipped;
}

// Next (reader) -> 1 with an event ready, 0 at the end of the document or after an error.
GUEST_FN(f_002a6258) {
    const u32 r = r0;
    auto& x = rd(r);
    bool closed = false;
    // The effects of the previous event are applied at the start of the next call. The caller
    // therefore sees a start event before depth counts that element, and an element's bindings
    // still stand while its end event is being handled.
    if (x.event == XML_EV_START && !x.empty_element) {
        x.depth++;
    } else if (x.event == XML_EV_END || (x.event == XML_EV_START && x.empty_element)) {
        xml::drop_bindings(r, sp);
        closed = true;
    }
    if (!closed && x.pending_entity) {
        // The previous call reported the text before an entity, and this one reports the entity
        // itself. pending_entity stays set because event_name points to it; the call after this
        // releases it.
        if (x.context == XML_CX_PENDING) {
            x.context = XML_CX_BETWEEN;
            x.event_name = x.pending_entity;
            x.event = XML_EV_ENTITY_REF;
            return ret(1);
        }
        xml::release(r, x.pending_entity, sp);
        x.pending_entity = 0;
    }
    for (;;) {
        if (x.position_source) {
            const auto& s = ref<XmlInputSource>(x.position_source);
            x.line = s.char_line;
            x.column = s.char_column;
            x.offset = s.offset;
            // Ordinary text is ended by a '<' that has already been consumed, so the next
            // construct begins one character back.
            if (x.event == XML_EV_TEXT && !x.cdata) {
                x.column -= 1;
                x.offset -= 1;
            } else if (x.context == XML_CX_CDATA) {
                // The opening "<![CDATA[" is 9 characters long and has been consumed by now, so
                // the position moves back to its '<'.
                x.column -= 9;
                x.offset -= 9;
            }
        }
        xml::rewind(r, sp);
        // Setting this leaves the inner loop without returning: the outer loop records a new
        // position and rewinds the arena. It serves constructs that were parsed but not requested,
        // and the opening of a CDATA section.
        bool again = false;
        while (!again) {
            const s32 c = x.lookahead;
            switch (x.context) {
                case XML_CX_BETWEEN:
                    if (c == '<') {
                        xml::advance(r, sp);
                        x.context = XML_CX_MARKUP;
                    } else if (c == '&') {
                        xml::advance(r, sp);
                        const int got = reference(r, sp);
                        if (got == 0) return ret(0);
                        if (got == 2 && x.event == XML_EV_ENTITY_REF && x.context == XML_CX_BETWEEN)
                            return ret(1);
                        // An expanded reference has started a run of text, so the characters after
                        // it must join the same token.
                        if (x.context == XML_CX_BETWEEN) x.context = XML_CX_TEXT;
                    } else if (c < 0) {
                        // Running out of input between constructs is the normal end: the result is
                        // 0, as after a failure, but no error is set here.
                        x.event = XML_EV_NONE;
                        return ret(0);
                    } else {
                        x.context = XML_CX_TEXT;
                        if (!xml::put_char(r, u32(c), sp)) return ret(0);
                        xml::advance(r, sp);
                    }
                    break;
                case XML_CX_TEXT:
                    if (c == '<') {
                        xml::advance(r, sp);
                        // The '<' is already consumed, so the context becomes MARKUP and the next
                        // call resumes directly behind it.
                        return ret(report_text(r, XML_CX_MARKUP, sp) ? 1 : 0);
                    } else if (c == '&') {
                        xml::advance(r, sp);
                        if (reference(r, sp) == 0) return ret(0);
                        if (x.pending_entity && x.context == XML_CX_PENDING)
                            return ret(report_text(r, XML_CX_PENDING, sp) && x.error == 0 ? 1 : 0);
                    } else if (c < 0) {
                        // The last text is still delivered, and the next call then finds the end
                        // of input in the BETWEEN context.
                        return ret(report_text(r, XML_CX_BETWEEN, sp) && x.error == 0 ? 1 : 0);
                    } else {
                        if (!xml::put_char(r, u32(c), sp)) return ret(0);
                        xml::advance(r, sp);
                    }
                    break;
                case XML_CX_MARKUP:
                    if (c == '!') {
                        xml::advance(r, sp);
                        if (comment(r, sp)) {
                            if (x.options & XML_REPORT_COMMENTS) return ret(1);
                            again = true;
                            break;
                        }
                        // A false answer from comment can mean either a broken comment or no
                        // comment at all; only the error field tells them apart.
                        if (x.error) return ret(0);
                        if (x.lookahead == '[') {
                            xml::advance(r, sp);
                            const u32 name = xml::read_name(r, sp);
                            if (name && std::strcmp(ptr<char>(name), kCdata) == 0 && x.lookahead == '[') {
                                xml::advance(r, sp);
                                // Without this rewind the word CDATA, just read as a name, would
                                // become the start of the section's text.
                                xml::rewind(r, sp);
                                x.context = XML_CX_CDATA;
                                again = true;
                                break;
                            }
                            xml::fail(r, XML_ERR_CDATA_OPEN);
                            return ret(0);
                        }
                        if (!xml::parse_declaration(r, 0, sp)) return ret(0);
                        if (x.event == XML_EV_DOCTYPE ? (x.options & XML_REPORT_DOCTYPE)
                                                      : (x.options & XML_REPORT_MARKUP))
                            return ret(1);
                        again = true;
                    } else if (c == '?') {
                        xml::advance(r, sp);
                        if (!lo32(f_002a54b4(r, 0, 0, 0, sp))) return ret(0);
                        if (x.event == XML_EV_DECLARATION ? (x.options & XML_REPORT_DECLARATION)
                                                          : (x.options & XML_REPORT_PIS))
                            return ret(1);
                        again = true;
                    } else {
                        return f_002a5e24(r, 0, 0, 0, sp);
                    }
                    break;
                case XML_CX_CDATA:
                    if (c == ']') {
                        xml::advance(r, sp);
                        if (x.lookahead != ']') {
                            if (!xml::put_byte(r, ']', sp)) return ret(0);
                            break;
                        }
                        xml::advance(r, sp);
                        // The last two brackets are always held back, and each further one
                        // releases one into the text. "a]]]>" therefore yields "a]", and in "]]x"
                        // both held brackets are stored before 'x' is read.
                        while (x.lookahead == ']') {
                            xml::advance(r, sp);
                            if (!xml::put_byte(r, ']', sp)) return ret(0);
                        }
                        if (x.lookahead != '>') {
                            if (!xml::put_byte(r, ']', sp) || !xml::put_byte(r, ']', sp)) return ret(0);
                            break;
                        }
                        xml::advance(r, sp);
                        // An empty section produces no event, and reading continues in the same
                        // call.
                        if (x.arena.cursor == x.arena.token) {
                            x.context = XML_CX_BETWEEN;
                            break;
                        }
                        if (!report_text(r, XML_CX_TEXT, sp)) return ret(0);
                        // This must follow report_text, which clears the flag.
                        x.cdata = 1;
                        return ret(x.error == 0 ? 1 : 0);
                    } else if (c < 0) {
                        xml::fail(r, XML_ERR_CDATA_EOF);
                        return ret(0);
                    } else {
                        if (!xml::put_char(r, u32(c), sp)) return ret(0);
                        xml::advance(r, sp);
                    }
                    break;
                default:  // never set outside step 2
                    // Nothing is consumed, so the same lookahead is examined again in the BETWEEN
                    // context.
                    x.context = XML_CX_BETWEEN;
                    break;
            }
        }
    }
}

// Read a name (reader) -> the name in the arena, or 0.
GUEST_FN(f_002a3394) { return ret(xml::read_name(r0, sp)); }

// Skip blanks (reader) -> 1 when at least one was skipped.
GUEST_FN(f_002a18cc) { return ret(xml::skip_blanks(r0, sp) ? 1 : 0); }

// Reference after '&' (reader) -> 1 when expanded or reported, 0 after an error.
GUEST_FN(f_002a5a70) { return ret(reference(r0, sp) ? 1 : 0); }

// Numeric character reference after "&#" (reader) -> 1 when a character was appended.
GUEST_FN(f_002a2528) { return ret(char_reference(r0, sp) ? 1 : 0); }

// Entity name and ';' (reader) -> 1 or 0.
GUEST_FN(f_002a2f5c) { return ret(entity_name(r0, sp) ? 1 : 0); }

// Comment after "<!" (reader) -> 1 after a complete comment.
GUEST_FN(f_002a3264) { return ret(comment(r0, sp) ? 1 : 0); }
