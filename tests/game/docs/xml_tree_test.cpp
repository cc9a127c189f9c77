// The XML document tree: bodies to exact trees, builds that must fail (an error in the body, a body
// that ends with elements open, storage that runs out at any allocation), the visitor walk and
// its early stops, text content and values, cloning, and trees far deeper than the host stack
// could walk, clone or destroy by recursion.
#include <algorithm>
#include <string>
#include <vector>

#include "xml_test_util.h"

using xtest::sp;
using xtest::TestAllocator;
using xtest::Tree;

namespace {

using Strings = std::vector<std::string>;

// Each row builds a body and compares its dump. In the dump, brackets hold attributes, parentheses
// hold children, quotes hold text, # marks a comment and ? a processing instruction with its data
// after the colon.
TEST(XmlTreeTest, BodiesBuildTheirTrees) {
    struct Case {
        const char* body;
        u32 options;
        const char* tree;
    };
    // Some rows pin less obvious results: white space between elements stays as text, a CDATA
    // section is followed by an empty text node, and two top-level elements are accepted side by
    // side.
    const std::vector<Case> cases = {
        {"<a><b>hi</b></a>", 0, "doc(a(b('hi')))"},
        {"<a x='1' y='&amp;'><e/><f k=''/></a>", 0, "doc(a[x=1,y=&](e f[k=]))"},
        {"<a>\n  <b/>\n</a>", 0, "doc(a('\\n  ' b '\\n'))"},
        {"<a><![CDATA[x<y]]></a>", 0, "doc(a('x<y' ''))"},
        {"<!--c--><a><?p d?></a>", XML_REPORT_COMMENTS | XML_REPORT_PIS, "doc(#c a(?p:d))"},
        {"<?xml version='1.0'?><a/>", XML_REPORT_DECLARATION, "doc(#xml a)"},
        {"<a>x&e;y</a>", XML_REPORT_ENTITY_REFS, "doc(a('x' kind8:e 'y'))"},
        {"<!DOCTYPE a><a/>", XML_REPORT_DOCTYPE, "doc(kind9:DOCTYPE a)"},
        {"<a>&#x41;&#66;</a>", 0, "doc(a('AB'))"},
        {"<a/><b/>", 0, "doc(a b)"},
    };
    for (const auto& c : cases) {
        Tree t(c.body, c.options);
        EXPECT_TRUE(t.ok) << c.body;
        EXPECT_EQ(t.text(), c.tree) << c.body;
    }
}

TEST(XmlTreeTest, FailedBuildsAnswerZeroAndKeepWhatWasBuilt) {
    struct Case {
        const char* body;
        u32 error;
        const char* tree;
    };
    // An element joins the tree only once its start tag is complete: in the fourth row the body
    // ends inside b's attribute, so the dump is doc(a) without b. In the last row a is already
    // closed, so the second end tag has nothing to match.
    const std::vector<Case> cases = {
        {"<a><b>t", XML_ERR_UNCLOSED, "doc(a(b('t')))"},
        {"<a><b>t</b>", XML_ERR_UNCLOSED, "doc(a(b('t')))"},
        {"<a>&bogus;</a>", XML_ERR_ENTITY_UNKNOWN, "doc(a)"},
        {"<a><b x='1", XML_ERR_TAG_EOF, "doc(a)"},
        {"<a></a></a>", XML_ERR_TAG, "doc(a)"},
    };
    for (const auto& c : cases) {
        Tree t(c.body);
        EXPECT_FALSE(t.ok) << c.body;
        EXPECT_EQ(t.error(), c.error) << c.body;
        EXPECT_EQ(t.text(), c.tree) << c.body;
    }
}

TEST(XmlTreeTest, EveryAllocationFailureEndsTheBuildCleanly) {
    const std::string body = "<r a='1' b='2'><x>t&amp;u</x><!--c--><?p d?><y/>tail</r>";
    const u32 options = XML_REPORT_COMMENTS | XML_REPORT_PIS | XML_REPORT_DECLARATION;
    int failures = 0;
    // Each round uses a fresh reader and document and moves the failure one allocation further, so
    // every step of the build gets its turn to fail.
    for (int at = 1; at < 60; at++) {
        xtest::Reader rd;
        rd.x().options = options;
        ASSERT_TRUE(rd.push(body));
        XmlNode doc{};
        // The second word is the document's own allocator. It is 0 here, whereas the next test
        // passes one.
        StackArgs more(sp(), {0, 0});
        f_002a2ea0(gaddr(&doc), XML_DOCUMENT, 0, 0xFFFFFFFFu, more.sp);
        doc.vtable = gaddr(vt_XmlDocument);
        // Armed after the body is pushed and the document set up, so that at = 1 means the first
        // allocation of the build itself.
        rd.alloc.fail_at = rd.alloc.allocations + at;
        const bool ok = lo32(f_002a69dc(rd.r, gaddr(&doc), 0, 0, sp())) != 0;
        // If the build needed fewer allocations than the armed one, the failure never happened,
        // and the build then has to succeed with the whole tree.
        const bool failed = rd.alloc.allocations >= rd.alloc.fail_at;
        if (failed) failures++;
        EXPECT_EQ(ok, !failed) << at;
        if (!failed) EXPECT_EQ(xtest::dump(gaddr(&doc)), "doc(r[a=1,b=2](x('t&u') #c ?p:d y 'tail'))");
        // The document is torn down after a failed build too, so a partial tree must be consistent
        // enough to destroy.
        f_002a37dc(gaddr(&doc), 0, 0, 0, sp());
    }
    // Guards against a sweep that passes without testing anything: at least 21 rounds must really
    // have hit the failing allocation.
    EXPECT_GT(failures, 20);
}

TEST(XmlTreeTest, ADocumentWithItsOwnAllocatorKeepsIt) {
    TestAllocator mine;
    xtest::Reader rd;
    ASSERT_TRUE(rd.push("<a><b/></a>"));
    XmlNode doc{};
    StackArgs more(sp(), {0, mine.addr()});
    f_002a2ea0(gaddr(&doc), XML_DOCUMENT, 0, 0xFFFFFFFFu, more.sp);
    doc.vtable = gaddr(vt_XmlDocument);
    // Taken after the push, so what the reader holds for its input is already counted and only the
    // build can change the number.
    const int before = rd.alloc.live;
    EXPECT_TRUE(lo32(f_002a69dc(rd.r, gaddr(&doc), 0, 0, sp())));
    EXPECT_EQ(mine.live, 6);  // two nodes, two links and two name buffers
    EXPECT_EQ(rd.alloc.live, before);
    // The document itself is a local variable, so only the nodes, links and names below it have to
    // come back to its allocator.
    f_002a37dc(gaddr(&doc), 0, 0, 0, sp());
    EXPECT_EQ(mine.live, 0);
}

// ---- visitors ----

struct Recorder {
    // Has to stay the first member: the walk receives the recorder's address as the visitor and
    // looks for the method table there.
    u32 vtable;
    Strings log;
    std::string stop_enter;  // enter-element of this name answers 0
    std::string stop_text;   // visit-text of this text answers 0

    // Text nodes keep their text in the name field, which is why the log shows text:x, while the
    // document's name is empty and logs as doc: alone.
    static std::string name_of(u32 node) { return ptest::bytes(ref<XmlNode>(node).name); }
    // One instance exists per table slot, so each method knows which event it stands for without
    // being told.
    template <int SLOT>
    static uint64_t slot(u32 self, u32 node, u32 context, u32, u32) {
        auto* r = ptr<Recorder>(self);
        static const char* names[] = {"",     "",        "doc", "/doc", "el",  "/el",
                                      "text", "comment", "pi",  "decl", "ref", "markup"};
        const std::string n = name_of(node);
        // Logged before any answer is chosen, so a node that stops the walk still appears in the
        // log.
        r->log.push_back(std::string(names[SLOT]) + ":" + n);
        if (SLOT == XML_VISIT_ENTER_ELEMENT && n == r->stop_enter) return ret(0);
        if (SLOT == XML_VISIT_TEXT && n == r->stop_text) return ret(0);
        // Answers 1 only when the context arrives as 77, so a full walk also proves that the
        // caller's context reaches the methods unchanged.
        return ret(context == 77 ? 1 : 0);
    }
    Recorder() {
        // Static because every recorder points at this table. The stubs are taken again whenever
        // the load generation differs from the one they were made for.
        static u32 table[12];
        static u32 built_for = ~0u;
        if (built_for != ktest::load_generation()) {
            const fn_t fns[12] = {slot<0>, slot<1>, slot<2>, slot<3>, slot<4>,  slot<5>,
                                  slot<6>, slot<7>, slot<8>, slot<9>, slot<10>, slot<11>};
            for (int i = 0; i < 12; i++) table[i] = ktest::stub_of("xml_recorder", fns[i]);
            built_for = ktest::load_generation();
        }
        vtable = gaddr(table);
    }
};

TEST(XmlTreeTest, WalksVisitInDocumentOrderAndStopWhereAsked) {
    Tree t("<a><b>x</b><c>y</c>z<d/></a>");
    ASSERT_TRUE(t.ok);
    {
        Recorder v;
        // The walk's result is the answer of the document's exit method, 1 here because the
        // context is 77.
        EXPECT_EQ(lo32(f_002a14ec(gaddr(&t.doc), gaddr(&v), 77, 0, sp())), 1u);
        EXPECT_EQ(v.log, (Strings{"doc:", "el:a", "el:b", "text:x", "/el:b", "el:c", "text:y", "/el:c",
                                  "text:z", "el:d", "/el:d", "/el:a", "/doc:"}));
    }
    {
        Recorder v;
        v.stop_enter = "b";  // b's children are skipped, its exit still runs, c follows
        f_002a14ec(gaddr(&t.doc), gaddr(&v), 77, 0, sp());
        EXPECT_EQ(v.log, (Strings{"doc:", "el:a", "el:b", "/el:b", "el:c", "text:y", "/el:c", "text:z",
                                  "el:d", "/el:d", "/el:a", "/doc:"}));
    }
    {
        Recorder v;
        v.stop_text = "y";  // stops the siblings after y; c's exit decides what goes up
        f_002a14ec(gaddr(&t.doc), gaddr(&v), 77, 0, sp());
        // The log equals that of the full walk: y is c's only child, so stopping there skips
        // nothing, and c's exit answers 1, which lets z and d follow.
        EXPECT_EQ(v.log, (Strings{"doc:", "el:a", "el:b", "text:x", "/el:b", "el:c", "text:y", "/el:c",
                                  "text:z", "el:d", "/el:d", "/el:a", "/doc:"}));
    }
    {
        Recorder v;  // context 0: every method answers 0, so the walk stops right after entering
        EXPECT_EQ(lo32(f_002a14ec(gaddr(&t.doc), gaddr(&v), 0, 0, sp())), 0u);
        EXPECT_EQ(v.log, (Strings{"doc:", "/doc:"}));
    }
}

TEST(XmlTreeTest, TextContentAndValues) {
    Tree t("<!--note--><a><b>one</b> <c>two&lt;</c></a><e/>", XML_REPORT_COMMENTS | XML_REPORT_ENTITY_REFS);
    ASSERT_TRUE(t.ok);
    AllocByteString out;
    sysstr::init_bytes(out, t.rd.alloc.addr());
    const u32 doc = gaddr(&t.doc);
    f_002a1494(doc, gaddr(&out), 0, 0, sp());
    // Comment text counts as content: note, one, the space, two and the resolved < are joined in
    // document order.
    EXPECT_EQ(ptest::bytes(out), "noteone two<");
    const u32 a = ref<XmlChildLink>(ref<XmlChildLink>(t.doc.first).next).child;
    const u32 e = ref<XmlChildLink>(t.doc.last).child;
    // Asked while out still holds the document's text, to show that the call replaces the old
    // content even when the node has none.
    f_002a1494(e, gaddr(&out), 0, 0, sp());
    EXPECT_EQ(ptest::bytes(out), "");
    f_002a1494(a, gaddr(&out), 0, 0, sp());
    EXPECT_EQ(ptest::bytes(out), "one two<");
    // The buffer belongs to the reader's allocator, so it goes back while t still exists.
    xml::free_string(out, sp());

    const u32 text =
        ref<XmlChildLink>(ref<XmlNode>(ref<XmlChildLink>(ref<XmlNode>(a).first).child).first).child;
    EXPECT_EQ(lo32(vcall(text, XML_NODE_VALUE)), lo32(vcall(text, XML_NODE_NAME)));
    // Addresses are compared, not contents: elements and documents answer with the one shared
    // empty string.
    EXPECT_EQ(lo32(vcall(a, XML_NODE_VALUE)), gaddr(&g_xml_empty_string));
    EXPECT_EQ(lo32(vcall(doc, XML_NODE_VALUE)), gaddr(&g_xml_empty_string));
    EXPECT_EQ(lo32(vcall(a, XML_NODE_NAME)), a + 8);
}

TEST(XmlTreeTest, ClonesCopyAttributesAndChildren) {
    Tree t("<r><a x='1' y='2'><b>t</b><!--c--><?p d?></a></r>", XML_REPORT_COMMENTS | XML_REPORT_PIS);
    ASSERT_TRUE(t.ok);
    const u32 r = ref<XmlChildLink>(t.doc.first).child;
    const u32 a = ref<XmlChildLink>(ref<XmlNode>(r).first).child;
    const u32 copy = lo32(vcall(a, XML_NODE_CLONE, 0, 0, 0, sp()));
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(xtest::dump(copy), "a[x=1,y=2](b('t') #c ?p:d)");
    // The copy carries the original's parent, but no link in that parent's child list is made for
    // it, so the caller must destroy it.
    EXPECT_EQ(ref<XmlNode>(copy).parent, r);
    const u32 src_list = ref<XmlElement>(a).attributes, copy_list = ref<XmlElement>(copy).attributes;
    // Different buffers show that the attribute names were copied. Sharing them would leave the
    // original with freed names once the copy is destroyed.
    EXPECT_NE(ref<XmlAttribute>(ref<XmlAttributeList>(src_list).first).name.begin,
              ref<XmlAttribute>(ref<XmlAttributeList>(copy_list).first).name.begin);
    // Teardown frees what the node owns but not the node's own block, so the release follows as a
    // separate step and must come second.
    f_002a351c(copy, 0, 0, 0, sp());
    xtest::TestAllocator::release(t.rd.alloc.addr(), copy, 0, 0, 0);

    // Every failed allocation during a clone gives 0 or a complete copy, and leaks nothing.
    int refused = 0;
    for (int at = 1; at < 30; at++) {
        const int live = t.rd.alloc.live;
        t.rd.alloc.fail_at = t.rd.alloc.allocations + at;
        const u32 c = lo32(vcall(a, XML_NODE_CLONE, 0, 0, 0, sp()));
        // Disarmed at once, so that the checks and the teardown below run with a working
        // allocator.
        t.rd.alloc.fail_at = 0;
        if (c) {
            EXPECT_EQ(xtest::dump(c), "a[x=1,y=2](b('t') #c ?p:d)") << at;  // whole, or no copy at all
            f_002a351c(c, 0, 0, 0, sp());
            xtest::TestAllocator::release(t.rd.alloc.addr(), c, 0, 0, 0);
        } else
            refused++;
        EXPECT_EQ(t.rd.alloc.live, live) << at;
    }
    EXPECT_GT(refused, 10);
}

// A chain of elements far deeper than the reader allows, built by hand.
TEST(XmlTreeTest, DeepTreesAreWalkedClonedAndDestroyedWithoutRecursion) {
    TestAllocator alloc;
    const int depth = 200000;
    XmlNode doc{};
    StackArgs more(sp(), {0, alloc.addr()});
    f_002a2ea0(gaddr(&doc), XML_DOCUMENT, 0, 0xFFFFFFFFu, more.sp);
    doc.vtable = gaddr(vt_XmlDocument);
    u32 parent = gaddr(&doc);
    for (int i = 0; i < depth; i++) {
        const u32 n = lo32(TestAllocator::allocate(alloc.addr(), sizeof(XmlElement), 0, 0, 0));
        StackArgs args(sp(), {parent, alloc.addr()});
        f_002a2ea0(n, XML_ELEMENT, gaddr(i + 1 == depth ? "leaf" : "e"), 0xFFFFFFFFu, args.sp);
        // The shared set-up call fills only the common node part; the element's attribute list has
        // to be cleared by hand, 0 meaning none.
        ref<XmlElement>(n).attributes = 0;
        ref<XmlNode>(n).vtable = gaddr(vt_XmlElement);
        auto& p = ref<XmlNode>(parent);
        const u32 link = lo32(TestAllocator::allocate(alloc.addr(), sizeof(XmlChildLink), 0, 0, 0));
        // Children form a ring closed by the parent's own first field: a new link's next points at
        // that field and its previous at the old last link.
        ref<XmlChildLink>(link) = {parent + offsetof(XmlNode, first), p.last, n};
        // In an empty list last refers to the parent's first field, so this same write sets first
        // and no special case is needed. It must run before last is moved on.
        ref<XmlChildLink>(p.last).next = link;
        p.last = link;
        parent = n;
    }
    {
        StackArgs args(sp(), {parent, alloc.addr()});
        const u32 n = lo32(TestAllocator::allocate(alloc.addr(), sizeof(XmlText), 0, 0, 0));
        f_002a2ea0(n, XML_TEXT, gaddr("deep"), 4, args.sp);
        ref<XmlNode>(n).vtable = gaddr(vt_XmlText);
        auto& p = ref<XmlNode>(parent);
        const u32 link = lo32(TestAllocator::allocate(alloc.addr(), sizeof(XmlChildLink), 0, 0, 0));
        ref<XmlChildLink>(link) = {parent + offsetof(XmlNode, first), p.last, n};
        ref<XmlChildLink>(p.last).next = link;
        p.last = link;
    }
    AllocByteString out;
    sysstr::init_bytes(out, alloc.addr());
    EXPECT_EQ(lo32(f_002a1494(gaddr(&doc), gaddr(&out), 0, 0, sp())), 1u);
    EXPECT_EQ(ptest::bytes(out), "deep");
    // Freed before the live count is taken, otherwise the buffer would be counted as part of the
    // tree.
    xml::free_string(out, sp());

    const u32 top = ref<XmlChildLink>(doc.first).child;
    const int before = alloc.live;
    const u32 copy = lo32(vcall(top, XML_NODE_CLONE, 0, 0, 0, sp()));
    ASSERT_NE(copy, 0u);
    // With a node, a link and a name for each of the 200001 nodes, before is 600003; the copy adds
    // 600002, giving 1200005.
    EXPECT_EQ(alloc.live, 2 * before - 1);  // everything but the document's link to the top
    u32 n = copy;
    int levels = 0;
    // A node whose first field points at itself has no children, which ends the descent at the
    // text node.
    while (ref<XmlNode>(n).first != n + offsetof(XmlNode, first)) {
        n = ref<XmlChildLink>(ref<XmlNode>(n).first).child;
        levels++;
    }
    // From the top element there are 199999 steps to the leaf and one more to the text, 200000 in
    // all.
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(ptest::bytes(ref<XmlNode>(n).name), "deep");
    f_002a351c(copy, 0, 0, 0, sp());
    TestAllocator::release(alloc.addr(), copy, 0, 0, 0);
    // Destroying the copy first and finding the old count shows that it took nothing of the
    // original with it.
    EXPECT_EQ(alloc.live, before);

    f_002a37dc(gaddr(&doc), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, 0);
}

}  // namespace
