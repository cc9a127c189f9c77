// Helpers of the XML reader and tree tests: an allocator that counts live blocks and can be told
// to fail, a reader on the host stack with its input bytes, the events of a body as short texts,
// and a document tree built from a body and written out as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../system/platform_test_util.h"
#include "game/docs/xml_types.h"
#include "protos.h"

namespace xtest {

using ptest::sp;

// An Allocator over the host heap that counts live blocks and fails the allocation numbered
// `fail_at` (1-based, 0: never) or every allocation from `fail_from` on.
struct TestAllocator {
    u32 vtable = 0;
    int live = 0;
    int allocations = 0;
    int fail_at = 0;
    int fail_from = 0;
    u32 biggest = 0;

    static uint64_t allocate(u32 self, u32 size, u32, u32, u32) {
        auto* a = ptr<TestAllocator>(self);
        a->allocations++;
        if (a->fail_at == a->allocations || (a->fail_from && a->allocations >= a->fail_from)) return ret(0);
        if (size > a->biggest) a->biggest = size;
        void* p = std::malloc(size ? size : 1);
        if (!p) return ret(0);
        std::memset(p, 0xA5, size);  // no reliance on zeroed storage
        a->live++;
        return ret(gaddr(p));
    }
    static uint64_t release(u32 self, u32 block, u32, u32, u32) {
        if (!block) return ret(0);
        ptr<TestAllocator>(self)->live--;
        std::free(ptr<void>(block));
        return ret(0);
    }
    static uint64_t nothing(u32 self, u32, u32, u32, u32) { return ret(self); }

    TestAllocator() {
        ptest::ensure_environment();
        static u32 table[5];
        static u32 built_for = ~0u;
        if (built_for != ktest::load_generation()) {
            table[0] = table[1] = ktest::stub_of("xml_alloc_nothing", nothing);
            table[2] = ktest::stub_of("xml_alloc_allocate", allocate);
            table[3] = table[0];
            table[4] = ktest::stub_of("xml_alloc_release", release);
            built_for = ktest::load_generation();
        }
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
};

inline std::string escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c >= 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else
            out += char(c);
    }
    return out;
}

// A reader with its own allocator and input bytes.
struct Reader {
    TestAllocator alloc;
    XmlReader storage{};
    std::string body;
    u32 r;

    explicit Reader(u32 chunk = 0) : r(gaddr(&storage)) { f_002a3fd8(r, alloc.addr(), chunk, 0, sp()); }
    ~Reader() {
        f_002a45fc(r, 0, 0, 0, sp());
        EXPECT_EQ(alloc.live, 0) << "blocks left after destroying the reader";
    }
    XmlReader& x() { return storage; }
    bool push(const std::string& bytes, u32 encoding = XML_ENCODING_UTF8, u32 marker = 0, u32 copy = 0) {
        body = bytes;
        return push_raw(body, encoding, marker, copy);
    }
    // Pushes bytes that the caller keeps alive.
    bool push_raw(const std::string& bytes, u32 encoding, u32 marker = 0, u32 copy = 0) {
        StackArgs more(sp(), {marker, copy});
        return lo32(f_002a2468(r, gaddr(bytes.data()), u32(bytes.size()), encoding, more.sp)) != 0;
    }
    bool next() { return lo32(f_002a6258(r, 0, 0, 0, sp())) != 0; }

    std::string token(u32 i) { return ptest::text(xml::token_at(r, i)); }
    // The current event as a short text.
    std::string event() {
        const auto& e = storage;
        // Only events that carry a name set it; for the others it may still point at a name
        // whose storage has since been given back.
        const bool named =
            e.event != XML_EV_TEXT && e.event != XML_EV_COMMENT && e.event != XML_EV_DECLARATION;
        const std::string name = named ? ptest::text(e.event_name) : std::string();
        switch (e.event) {
            case XML_EV_START: {
                std::string s = "<" + name;
                for (u32 i = 0; i + 1 < xml::token_count(r); i += 2)
                    s += " " + token(i) + "=" + escaped(token(i + 1));
                return s + (e.empty_element ? "/>" : ">");
            }
            case XML_EV_END:
                return "</" + name + ">";
            case XML_EV_TEXT:
                return std::string(e.cdata ? "C:" : "T:") +
                       escaped(std::string(ptr<char>(e.event_text), e.event_length));
            case XML_EV_COMMENT:
                return "#" + escaped(std::string(ptr<char>(e.event_text), e.event_length));
            case XML_EV_PI:
                return "?" + name + " " + escaped(ptest::text(e.event_text));
            case XML_EV_DECLARATION: {
                std::string s = "?xml";
                for (u32 i = 0; i < xml::token_count(r); i++) s += " " + token(i);
                return s;
            }
            case XML_EV_ENTITY_REF:
                return "&" + name;
            default: {
                std::string s = "!" + name;
                for (u32 i = 0; i < xml::token_count(r); i++) s += " " + token(i);
                return s;
            }
        }
    }
    std::string position() {
        return "@" + std::to_string(storage.line) + ":" + std::to_string(storage.column);
    }
};

struct Events {
    std::vector<std::string> events;
    u32 error = 0;
};

// Every event of a body (with positions when asked), and the error word at the end.
inline Events events_of(const std::string& body, u32 options = 0, bool positions = false,
                        u32 encoding = XML_ENCODING_UTF8) {
    Reader rd;
    rd.x().options = options;
    Events out;
    if (rd.push(body, encoding)) {
        while (rd.next()) out.events.push_back(rd.event() + (positions ? " " + rd.position() : ""));
    }
    out.error = rd.x().error;
    return out;
}

// The tree under a node as text: element names with attributes and children in parentheses,
// text as '...', comments as #..., instructions as ?target:data.
inline std::string dump(u32 n) {
    const auto& node = ref<XmlNode>(n);
    const std::string name = ptest::bytes(node.name);
    std::string s;
    switch (node.kind) {
        case XML_DOCUMENT:
            s = "doc";
            break;
        case XML_ELEMENT: {
            s = name;
            if (const u32 list = ref<XmlElement>(n).attributes) {
                s += "[";
                for (u32 a = ref<XmlAttributeList>(list).first; a != list; a = ref<XmlAttribute>(a).next) {
                    if (s.back() != '[') s += ",";
                    s += ptest::bytes(ref<XmlAttribute>(a).name) + "=" +
                         escaped(ptest::bytes(ref<XmlAttribute>(a).value));
                }
                s += "]";
            }
            break;
        }
        case XML_TEXT:
            return "'" + escaped(name) + "'";
        case XML_COMMENT:
            return "#" + escaped(name);
        case XML_PI:
            return "?" + name + ":" + ptest::bytes(ref<XmlProcessingInstruction>(n).data);
        default:
            return "kind" + std::to_string(node.kind) + ":" + name;
    }
    const u32 sentinel = n + offsetof(XmlNode, first);
    if (node.first != sentinel) {
        s += "(";
        for (u32 l = node.first; l != sentinel; l = ref<XmlChildLink>(l).next) {
            if (s.back() != '(') s += " ";
            EXPECT_EQ(ref<XmlNode>(ref<XmlChildLink>(l).child).parent, n) << "parent pointer of a child";
            s += dump(ref<XmlChildLink>(l).child);
        }
        s += ")";
    }
    return s;
}

// A document node on the host, built from a body by a reader and destroyed with it.
struct Tree {
    Reader rd;
    XmlNode doc{};
    bool ok = false;

    explicit Tree(const std::string& body, u32 options = 0, u32 encoding = XML_ENCODING_UTF8) {
        rd.x().options = options;
        StackArgs more(sp(), {0, 0});
        f_002a2ea0(gaddr(&doc), XML_DOCUMENT, 0, 0xFFFFFFFFu, more.sp);
        doc.vtable = gaddr(vt_XmlDocument);
        if (rd.push(body, encoding)) ok = lo32(f_002a69dc(rd.r, gaddr(&doc), 0, 0, sp())) != 0;
    }
    ~Tree() { f_002a37dc(gaddr(&doc), 0, 0, 0, sp()); }
    u32 error() { return rd.x().error; }
    std::string text() { return dump(gaddr(&doc)); }
};

}  // namespace xtest
