// Start, empty-element and end tags of the XML reader: the element name, attributes with their
// values (references expanded), and the xmlns attributes that bind name prefixes to URIs in a
// stack scoped by element depth, with the optional rewriting of prefixes through a registry.
#include <cstring>

#include "game/docs/xml_types.h"
#include "protos.h"

namespace {

constexpr char kXmlns[] = "xmlns";
constexpr char kBindingTag[] = "XmlPrefixBinding";

XmlReader& rd(u32 r) { return xml::reader(r); }
s32 la(u32 r) { return rd(r).lookahead; }

// The error for a character other than the one required inside a tag.
bool bad_char(u32 r) {
    xml::fail(r, la(r) < 0 ? XML_ERR_TAG_EOF : XML_ERR_TAG_CHAR);
    return false;
}

// The newest binding whose prefix is the `n` bytes at `prefix` (n = 0: the default binding).
u32 binding_for(u32 r, u32 name) {
    const char* text = ptr<char>(name);
    const char* colon = std::strchr(text, ':');
    if (!colon) return rd(r).default_binding;
    const size_t n = size_t(colon - text);
    for (u32 b = rd(r).bindings; b; b = ref<XmlPrefixBinding>(b).next) {
        const u32 prefix = ref<XmlPrefixBinding>(b).prefix;
        if (prefix && std::strlen(ptr<char>(prefix)) == n && std::memcmp(ptr<char>(prefix), text, n) == 0)
            return b;
    }
    return 0;
}

// One attribute: name, '=', quoted value; xmlns attributes declare bindings.
bool attribute(u32 r, u32 sp) {
    auto& x = rd(r);
    const u32 name = xml::read_name(r, sp);
    if (!name) {
        xml::fail(r, XML_ERR_TAG);
        return false;
    }
    xml::skip_blanks(r, sp);
    if (la(r) != '=') return bad_char(r);
    xml::advance(r, sp);
    xml::skip_blanks(r, sp);
    const s32 quote = la(r);
    if (quote != '"' && quote != '\'') return bad_char(r);
    const u32 source = x.top;
    xml::advance(r, sp);
    for (;;) {
        const s32 c = la(r);
        if (c == quote && x.top == source) break;
        if (c < 0) {
            xml::fail(r, XML_ERR_TAG_EOF);
            return false;
        }
        if (c == '&') {
            xml::advance(r, sp);
            if (!lo32(f_002a5a70(r, 0, 0, 0, sp))) return false;
            continue;
        }
        if (!xml::put_char(r, u32(c), sp)) return false;
        xml::advance(r, sp);
    }
    xml::advance(r, sp);
    const u32 value = xml::finish(r, nullptr, sp);
    if (!value) return false;
    const char* n = ptr<char>(name);
    if (std::strncmp(n, kXmlns, 5) == 0) {
        if (n[5] == 0) return lo32(f_002a3a0c(r, gaddr(n + 5), value, 0, sp)) != 0;
        if (n[5] == ':') return lo32(f_002a3a0c(r, gaddr(n + 6), value, 0, sp)) != 0;
        return true;  // some other name that starts with the keyword: dropped
    }
    return xml::push_token(r, name, sp) && xml::push_token(r, value, sp);
}

void resolve(u32 r, u32 sp) { f_002a4714(r, 0, 0, 0, sp); }

}  // namespace

void xml::free_binding(u32 r, u32 b, u32 sp) {
    release(r, ref<XmlPrefixBinding>(b).uri, sp);
    release(r, ref<XmlPrefixBinding>(b).prefix, sp);
    release(r, b, sp);
}

void xml::drop_bindings(u32 r, u32 sp) {
    auto& x = reader(r);
    bool dropped = false;
    while (x.bindings && ref<XmlPrefixBinding>(x.bindings).depth > x.depth) {
        const u32 b = x.bindings;
        x.bindings = ref<XmlPrefixBinding>(b).next;
        if (x.tag_binding == b) x.tag_binding = 0;
        free_binding(r, b, sp);
        dropped = true;
    }
    if (!dropped) return;
    x.default_binding = 0;
    for (u32 b = x.bindings; b; b = ref<XmlPrefixBinding>(b).next) {
        const u32 prefix = ref<XmlPrefixBinding>(b).prefix;
        if (prefix && ref<u8>(prefix) == 0) {
            x.default_binding = b;
            break;
        }
    }
}

// Tag (reader) -> 1 with event 2 or 3, or 0 after an error.
GUEST_FN(f_002a5e24) {
    const u32 r = r0;
    auto& x = rd(r);
    const bool end_tag = la(r) == '/';
    if (end_tag) {
        xml::advance(r, sp);
        if (x.depth == 0) {
            xml::fail(r, XML_ERR_TAG);
            return ret(0);
        }
    }
    x.empty_element = 0;
    xml::clear_tokens(r);
    const u32 name = xml::read_name(r, sp);
    if (!name) {
        xml::fail(r, XML_ERR_TAG);
        return ret(0);
    }
    x.event_name = x.event_text = name;
    if (end_tag) {
        xml::skip_blanks(r, sp);
        if (la(r) != '>') return ret(bad_char(r));
        xml::advance(r, sp);
        resolve(r, sp);
        x.context = XML_CX_BETWEEN;
        x.depth--;
        x.event = XML_EV_END;
        return ret(1);
    }
    for (;;) {
        xml::skip_blanks(r, sp);
        const s32 c = la(r);
        if (c < 0) {
            xml::fail(r, XML_ERR_TAG_EOF);
            return ret(0);
        }
        if (c == '/') {
            xml::advance(r, sp);
            if (la(r) != '>') return ret(bad_char(r));
            xml::advance(r, sp);
            resolve(r, sp);
            x.context = XML_CX_BETWEEN;
            x.event = XML_EV_START;
            x.empty_element = 1;
            return ret(1);
        }
        if (c == '>') {
            if (x.depth >= XML_MAX_DEPTH) {
                xml::fail(r, XML_ERR_TOO_DEEP);
                return ret(0);
            }
            xml::advance(r, sp);
            resolve(r, sp);
            x.event = XML_EV_START;
            x.empty_element = 0;
            x.context = XML_CX_BETWEEN;
            return ret(1);
        }
        if (!xml::name_start(c)) {
            xml::fail(r, XML_ERR_TAG);
            return ret(0);
        }
        if (!attribute(r, sp)) return ret(0);
    }
}

// Declare a binding (reader, prefix text, URI text) -> 1, or 0 when the record could not be
// allocated (recorded as an error: the tag cannot be read faithfully without it).
GUEST_FN(f_002a3a0c) {
    auto& x = rd(r0);
    const u32 b =
        lo32(vcall(x.allocator, ALLOC_SLOT_ALLOCATE, sizeof(XmlPrefixBinding), gaddr(kBindingTag), 0, sp));
    if (!b) {
        xml::fail(r0, XML_ERR_MEMORY);
        return ret(0);
    }
    auto& rec = ref<XmlPrefixBinding>(b);
    rec.prefix = xml::copy_text(r0, r1, sp);
    rec.uri = xml::copy_text(r0, r2, sp);
    rec.registered = 0;
    rec.depth = x.depth;
    rec.next = x.bindings;
    x.bindings = b;
    if (ref<u8>(r1) == 0) x.default_binding = b;
    for (u32 g = x.registry; g && rec.uri; g = ref<XmlPrefixRegistration>(g).next) {
        const u32 uri = ref<XmlPrefixRegistration>(g).uri;
        if (uri && std::strcmp(ptr<char>(uri), ptr<char>(rec.uri)) == 0) {
            rec.registered = ref<XmlPrefixRegistration>(g).prefix;
            break;
        }
    }
    return ret(1);
}

// Resolve the names of the tag just read (reader).
GUEST_FN(f_002a4714) {
    auto& x = rd(r0);
    const u32 binding = binding_for(r0, x.event_name);
    x.tag_binding = binding;
    if (!x.registry) return ret(0);
    if (binding) x.event_name = lo32(f_002a3b4c(r0, binding, x.event_name, 0, sp));
    for (u32 i = 0; i < xml::token_count(r0); i += 2) {
        const u32 name = xml::token_at(r0, i);
        if (const u32 b = binding_for(r0, name))
            ref<u32>(x.tokens.begin + 4 * i) = lo32(f_002a3b4c(r0, b, name, 0, sp));
    }
    return ret(0);
}

// Name through a binding's registered prefix (reader, binding or 0, name) -> the name to use.
// A name that cannot be built in the arena stays as read (the error is recorded).
GUEST_FN(f_002a3b4c) {
    if (!r1) return ret(r2);
    const u32 registered = ref<XmlPrefixBinding>(r1).registered;
    if (!registered || ref<u8>(registered) == 0) return ret(r2);
    const char* name = ptr<char>(r2);
    const char* colon = std::strchr(name, ':');
    const char* local = colon ? colon + 1 : name;
    if (!xml::put_bytes(r0, registered, u32(std::strlen(ptr<char>(registered))), sp) ||
        !xml::put_byte(r0, ':', sp) || !xml::put_bytes(r0, gaddr(local), u32(std::strlen(local)), sp))
        return ret(r2);
    const u32 token = xml::finish(r0, nullptr, sp);
    return ret(token ? token : r2);
}
