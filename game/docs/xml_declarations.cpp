// Processing instructions (and the XML declaration) and markup declarations of the XML reader:
// their outline is checked, their words and literals collected in the token vector, and the
// document type's name and external identifiers recorded. Nothing declared is interpreted.
#include <cstring>

#include "game/docs/xml_types.h"
#include "protos.h"

namespace {

constexpr char kXml[] = "xml";
// Declaration keywords in event order: 9 is the document type declaration.
const char* const kKeywords[5] = {"DOCTYPE", "ELEMENT", "ATTLIST", "ENTITY", "NOTATION"};
constexpr char kSystem[] = "SYSTEM";
constexpr char kPublic[] = "PUBLIC";
constexpr char kEmpty[] = "";

XmlReader& rd(u32 r) { return xml::reader(r); }
// Negative at the end of input, so callers can tell a truncated construct from a malformed one. A
// NUL reads as 0, which the declaration readers refuse with the same error as the end.
s32 la(u32 r) { return rd(r).lookahead; }

// Records the error and yields false, so that a failing step can report and leave in one return
// statement.
bool refuse(u32 r, u32 error) {
    xml::fail(r, error);
    return false;
}

// The XML declaration's pseudo-attributes, up to and including "?>".
bool xml_declaration(u32 r, u32 sp) {
    auto& x = rd(r);
    xml::clear_tokens(r);
    // Each pass handles a run of blanks or one name="value" pair. Names and values alternate in
    // the token vector: version="1.0" encoding="x" leaves version, 1.0, encoding, x, so a name has
    // an even index and its value the next one.
    while (la(r) != '?') {
        const s32 c = la(r);
        if (c < 0) return refuse(r, XML_ERR_PI_EOF);
        if (xml::blank(c)) {
            xml::skip_blanks(r, sp);
            continue;
        }
        if (!xml::name_start(c)) return refuse(r, XML_ERR_PI);
        const u32 name = xml::read_name(r, sp);
        if (!name) return refuse(r, XML_ERR_PSEUDO_ATTRIBUTE);
        if (!xml::push_token(r, name, sp)) return false;
        xml::skip_blanks(r, sp);
        if (la(r) != '=') return refuse(r, la(r) < 0 ? XML_ERR_PI_EOF : XML_ERR_PI);
        xml::advance(r, sp);
        xml::skip_blanks(r, sp);
        const s32 quote = la(r);
        if (quote != '"' && quote != '\'') return refuse(r, quote < 0 ? XML_ERR_PI_EOF : XML_ERR_PI);
        xml::advance(r, sp);
        // Only the quote character that opened the value closes it; the other kind, '?' and '>'
        // are plain text here and do not end the declaration.
        while (la(r) != quote) {
            if (la(r) < 0) return refuse(r, XML_ERR_PI_EOF);
            if (!xml::put_char(r, u32(la(r)), sp)) return false;
            xml::advance(r, sp);
        }
        xml::advance(r, sp);
        const u32 value = xml::finish(r, nullptr, sp);
        if (!value || !xml::push_token(r, value, sp)) return false;
    }
    xml::advance(r, sp);
    if (la(r) != '>') return refuse(r, la(r) < 0 ? XML_ERR_PI_EOF : XML_ERR_PI);
    xml::advance(r, sp);
    x.event = XML_EV_DECLARATION;
    x.context = XML_CX_BETWEEN;
    return true;
}

// A quoted literal of a declaration, appended to the token vector.
bool literal(u32 r, u32 sp) {
    // The caller has already seen the quote in the lookahead. It is dropped along with the closing
    // one, so "a>b" becomes the single token a>b and its '>' does not close the declaration.
    const s32 quote = la(r);
    xml::advance(r, sp);
    while (la(r) != quote) {
        if (la(r) <= 0) return refuse(r, XML_ERR_DECL_EOF);
        if (!xml::put_char(r, u32(la(r)), sp)) return false;
        xml::advance(r, sp);
    }
    xml::advance(r, sp);
    const u32 token = xml::finish(r, nullptr, sp);
    return token && xml::push_token(r, token, sp);
}

// A bare word of a declaration, up to a blank (consumed with those after it) or '>'.
bool word(u32 r, u32 sp) {
    for (;;) {
        const s32 c = la(r);
        if (c <= 0) return refuse(r, XML_ERR_DECL_EOF);
        // The '>' stays in the lookahead: the loop in parse_declaration must see it to finish the
        // declaration.
        if (c == '>') break;
        if (xml::blank(c)) {
            xml::skip_blanks(r, sp);
            break;
        }
        if (!xml::put_char(r, u32(c), sp)) return false;
        xml::advance(r, sp);
    }
    const u32 token = xml::finish(r, nullptr, sp);
    return token && xml::push_token(r, token, sp);
}

// Reads the declarations between '[' and ']' by calling back into parse_declaration, one level
// deeper each time. The '>' after the ']' is left to the caller's loop.
bool internal_subset(u32 r, u32 nesting, u32 sp) {
    auto& x = rd(r);
    xml::advance(r, sp);  // '['
    for (;;) {
        xml::skip_blanks(r, sp);
        const s32 c = la(r);
        if (c <= 0) return refuse(r, XML_ERR_DECL_EOF);
        if (c == ']') {
            xml::advance(r, sp);
            // Every nested declaration stores its own event, so the outer one is put back; without
            // this the caller would skip its document type branch after the closing '>'.
            x.event = XML_EV_DOCTYPE;
            return true;
        }
        if (c != '<') return refuse(r, XML_ERR_DECL);
        xml::advance(r, sp);
        if (la(r) == '!') {
            xml::advance(r, sp);
            if (!xml::parse_declaration(r, nesting + 1, sp)) return false;
        }
    }
}

// The comparison is exact and case-sensitive: a keyword written "doctype" matches nothing and the
// declaration is refused.
bool same(u32 token, const char* text) { return std::strcmp(ptr<char>(token), text) == 0; }

}  // namespace

// Reads one declaration from its keyword through the closing '>', splitting it into word and
// literal tokens. It recurses through internal_subset, and the nesting count, 0 for an outermost
// declaration, bounds that recursion.
bool xml::parse_declaration(u32 r, u32 nesting, u32 sp) {
    auto& x = rd(r);
    if (nesting > XML_MAX_SUBSET_DEPTH) return refuse(r, XML_ERR_TOO_DEEP);
    const u32 keyword = read_name(r, sp);
    if (!keyword) return refuse(r, XML_ERR_DECL);
    // Zero means that no keyword matched, which works because the events start at 9. ENTITY, at
    // index 3, gives 9 + 3 = 12.
    u32 event = 0;
    for (u32 i = 0; i < 5; i++)
        if (same(keyword, kKeywords[i])) event = XML_EV_DOCTYPE + i;
    if (!event) return refuse(r, XML_ERR_DECL);
    x.event_name = keyword;
    x.event = event;
    // Tokens of earlier constructs must go first, since the document type branch below reads its
    // parts by index from 0.
    clear_tokens(r);
    for (;;) {
        const s32 c = la(r);
        if (blank(c)) {
            advance(r, sp);
            continue;
        }
        // An error recorded while advancing ends the reading before the end-of-input test can
        // report it as XML_ERR_DECL_EOF.
        if (x.error) return false;
        if (c < 0) return refuse(r, XML_ERR_DECL_EOF);
        if (c == '>') {
            advance(r, sp);
            break;
        }
        if (c == '"' || c == '\'') {
            if (!literal(r, sp)) return false;
        } else if (c == '[' && x.event == XML_EV_DOCTYPE) {
            // Only a document type declaration opens a subset; in the other kinds a '[' is taken
            // as part of a word.
            if (!internal_subset(r, nesting, sp)) return false;
        } else if (!word(r, sp)) {
            return false;
        }
    }
    // The parts are found by position. DOCTYPE a PUBLIC "p" "s" gives four tokens: a, PUBLIC, p,
    // s, so the public literal is token 2 and the system literal token 3. With SYSTEM the system
    // literal is token 2 and three tokens are enough.
    if (x.event == XML_EV_DOCTYPE) {
        const u32 n = token_count(r);
        if (n < 1) return refuse(r, XML_ERR_DECL);
        x.doctype_name = token_at(r, 0);
        // Both are cleared first, so a declaration with only a name does not keep the literals of
        // an earlier one.
        x.system_literal = x.public_literal = 0;
        if (n >= 2 && same(token_at(r, 1), kSystem)) {
            if (n < 3) return refuse(r, XML_ERR_DECL);
            x.system_literal = token_at(r, 2);
        } else if (n >= 2 && same(token_at(r, 1), kPublic)) {
            if (n < 4) return refuse(r, XML_ERR_DECL);
            x.public_literal = token_at(r, 2);
            x.system_literal = token_at(r, 3);
        }
    }
    x.event_text = keyword;
    x.context = XML_CX_BETWEEN;
    return true;
}

// Markup declaration after "<!" (reader) -> 1 with one of the events 9 to 13, or 0.
GUEST_FN(f_002a4fbc) { return ret(xml::parse_declaration(r0, 0, sp) ? 1 : 0); }

// Processing instruction after "<?" (reader) -> 1 with event 6 or 7, or 0.
GUEST_FN(f_002a54b4) {
    const u32 r = r0;
    auto& x = rd(r);
    const u32 target = xml::read_name(r, sp);
    if (!target) return ret(refuse(r, la(r) < 0 ? XML_ERR_PI_EOF : XML_ERR_PI));
    // The target counts as the XML declaration only while no event has been stored; otherwise the
    // same target is read as an ordinary instruction with free text.
    const bool declaration = x.event == XML_EV_NONE && std::strcmp(ptr<char>(target), kXml) == 0;
    if (declaration) x.declaration_flag = 1;
    // The short form, a target followed directly by "?>", has no data to collect and ends here for
    // both kinds.
    if (la(r) == '?') {
        xml::advance(r, sp);
        if (la(r) != '>') return ret(refuse(r, XML_ERR_PI));
        xml::advance(r, sp);
        x.event_name = target;
        x.event_text = gaddr(kEmpty);
        x.event_length = 0;
        x.event = declaration ? XML_EV_DECLARATION : XML_EV_PI;
        x.context = XML_CX_BETWEEN;
        return ret(1);
    }
    // Past this point the target must be followed by a blank; any other character is an error
    // rather than the start of the data.
    if (!xml::skip_blanks(r, sp)) return ret(refuse(r, la(r) < 0 ? XML_ERR_PI_EOF : XML_ERR_PI));
    if (declaration) return ret(xml_declaration(r, sp) ? 1 : 0);
    x.event_name = target;
    for (;;) {
        const s32 c = la(r);
        if (c <= 0 || x.error) {
            // A NUL ends the reading too: it is an error, so that the rest of the body is not
            // silently dropped.
            const u32 data = xml::finish(r, nullptr, sp);
            // The result is not tested because the call fails either way.
            if (data) xml::push_token(r, data, sp);
            xml::fail(r, c < 0 ? XML_ERR_PI_EOF : XML_ERR_PI);
            return ret(0);
        }
        if (c == '?') {
            xml::advance(r, sp);
            if (la(r) == '>') {
                xml::advance(r, sp);
                u32 length = 0;
                const u32 data = xml::finish(r, &length, sp);
                if (!data) return ret(0);
                x.event_text = data;
                x.event_length = length;
                x.event = XML_EV_PI;
                x.context = XML_CX_BETWEEN;
                return ret(1);
            }
            if (!xml::put_byte(r, '?', sp)) return ret(0);
            // No advance here: the lookahead already holds the character after the '?', and it may
            // itself be the '?' of the closing pair.
            continue;
        }
        if (!xml::put_char(r, u32(c), sp)) return ret(0);
        xml::advance(r, sp);
    }
}
