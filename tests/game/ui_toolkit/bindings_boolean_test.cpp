// The boolean property's operations: its value loaded from a document (a table of stored values
// and corrupt cases), the menu action that flips it, and its value text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "../docs/doc_builder.h"
#include "game/core/heap.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"

namespace {

using docs_test::DocBuilder;

// Drives a boolean property binding through its entry points and checks the byte it ends up
// writing. The fixture's make() joins a PropertyBinding to two stubs over one static flag, and the
// stubs log their calls, so the load test can check both the stored value and the order of getter
// and setter. The corruption test instead saves a good document to bytes, damages copies of it and
// loads keys through a binding over a local byte. SetUp must run first, since the stubs and
// strings need the loaded kernel and the default allocator.
constexpr u16 T_BOOL = 9, T_F32 = 10, T_S32 = 5, T_KEY = 13;

// The float goes in as its raw 32 bits, so a NaN reaches the document without any numeric
// conversion.
std::vector<u8> f32v(float f) { return DocBuilder::u32v(fbits(f)); }

class BooleanBinding : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        // The allocator is shared by the whole process, so it is made only if no earlier test has
        // done so.
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        calls.clear();
    }
    static u32 sp() { return ktest::gsp(); }

    // A property over `flag` whose getter and setter are counted.
    struct Call {
        bool set;
        u32 value;
    };
    // Static because the stubs are plain functions with no fixture pointer. The log is emptied in
    // SetUp but flag is not, so a test sets flag before relying on it.
    static inline std::vector<Call> calls;
    static inline u8 flag;
    static uint64_t getter(u32, u32, u32, u32, u32) {
        calls.push_back({false, flag});
        return ret(flag);
    }
    static uint64_t setter(u32, u32 v, u32, u32, u32) {
        // The log keeps the whole word that was passed, while flag keeps only its low byte.
        calls.push_back({true, v});
        flag = u8(v);
        return 0;
    }
    // Bit 0 of a holder's manager word marks it as plain data: it is copied word for word and its
    // manager is not called, so entry 0 of each table can stay 0. The tables belong to the
    // fixture, so the binding must not be used after the test.
    PropertyBinding make() {
        get_table[0] = set_table[0] = 0;
        get_table[1] = ktest::stub_of("test_bool_getter", getter);
        set_table[1] = ktest::stub_of("test_bool_setter", setter);
        CallbackHolder g{gaddr(get_table) | 1, {0, 0, 0}}, s{gaddr(set_table) | 1, {0, 0, 0}};
        PropertyBinding b{};
        f_0037c5c4(gaddr(&b), gaddr(&g), gaddr(&s), 0, sp());
        return b;
    }
    u32 get_table[2] = {}, set_table[2] = {};
};

TEST_F(BooleanBinding, LoadTakesTheDocumentsValueOrKeepsTheCurrentOne) {
    DocBuilder b;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const s32 root = b.map_node({
        {b.key(u"yes"), T_BOOL, 0, {1}},
        {b.key(u"half"), T_F32, 0, f32v(0.5f)},
        {b.key(u"zero"), T_S32, 0, DocBuilder::u32v(0)},
        {b.key(u"minus"), T_S32, 0, DocBuilder::u32v(u32(-3))},
        {b.key(u"nan"), T_F32, 0, f32v(nan)},
        {b.key(u"text"), T_KEY, 0, DocBuilder::u16v(b.key(u"yes"))},
    });
    // The cursors below name the root as node 0 directly.
    ASSERT_EQ(root, 0);
    alignas(8) DataDocument doc{};
    b.finish(doc);
    PropertyBinding p = make();
    // A row whose value should change starts from the opposite one, so a missing write shows. 0.5
    // must load as true, which a truncation to integer would turn into 0, and NaN gives true from
    // either starting value.
    struct Case {
        std::u16string name;
        u8 before, after;
    } cases[] = {
        {u"yes", 0, 1}, {u"half", 0, 1}, {u"zero", 1, 0},   {u"minus", 0, 1},  {u"nan", 0, 1},
        {u"nan", 1, 1}, {u"text", 1, 1}, {u"absent", 1, 1}, {u"absent", 0, 0},
    };
    for (const Case& c : cases) {
        flag = c.before;
        calls.clear();
        DocCursor cursor{gaddr(&doc), 0, -1, 0};
        WString name;
        wstring_from(name, c.name, sp());
        f_0037c6b8(gaddr(&p), gaddr(&cursor), gaddr(&name), 0, sp());
        wstring_free(name, sp());
        EXPECT_EQ(flag, c.after) << std::string(c.name.begin(), c.name.end());
        // Both calls happen even for an absent key: the getter supplies the fallback and the
        // setter writes it back, so "absent" with 1 reads 1 and stores 1. The assertion is fatal
        // because the next lines index both calls.
        ASSERT_EQ(calls.size(), 2u) << "one getter call, then one setter call";
        EXPECT_FALSE(calls[0].set);
        EXPECT_TRUE(calls[1].set);
    }
    // A cursor without a node, or without a document, calls neither.
    for (DocCursor cursor : {DocCursor{gaddr(&doc), -1, -1, 0}, DocCursor{0, 0, -1, 0}}) {
        calls.clear();
        WString name;
        wstring_from(name, u"yes", sp());
        f_0037c6b8(gaddr(&p), gaddr(&cursor), gaddr(&name), 0, sp());
        wstring_free(name, sp());
        EXPECT_TRUE(calls.empty());
    }
    f_0037c520(gaddr(&p), 0, 0, 0, sp());
}

TEST_F(BooleanBinding, TheMenuActionFlipsTheValueAndOpensNothing) {
    PropertyBinding p = make();
    flag = 1;
    // Starting from 1, the first action gives 0 and the second gives 1 again.
    for (u8 expected : {0, 1}) {
        // Both words start as 1, which is no valid address, so the checks below pass only if the
        // action really writes its result here.
        SharedPtr element{0x1, 0x1};
        f_0037c8ec(gaddr(&element), gaddr(&p), 0, 0, sp());
        EXPECT_EQ(flag, expected);
        EXPECT_EQ(element.obj, 0u);
        ASSERT_NE(element.ctrl, 0u) << "an empty pointer has a control block of its own";
        // The caller receives the single use of this block and has to release it.
        EXPECT_EQ(ref<u32>(element.ctrl + 4), 1u);
        shared_release(element, sp());
    }
    for (u8 v : {0, 1}) {
        flag = v;
        WString text{};
        f_0037c9ac(gaddr(&text), gaddr(&p), 0, 0, sp());
        EXPECT_EQ(wstring_text(text), v ? u"on" : u"off");
        wstring_free(text, sp());
    }
}

// Seeded corruptions of a saved document: each one is refused or loads, and every key the
// property then loads leaves it true or false.
TEST_F(BooleanBinding, CorruptDocumentsLoadOrFailCleanly) {
    // The first word is the function table's address, as the saving code expects of an object; the
    // stub gets the same address back and reaches `out` through it.
    struct Writer {
        u32 vtable;
        std::vector<u8>* out;
    };
    static auto nothing = [](u32 r0, u32, u32, u32, u32) -> uint64_t { return ret(r0); };
    static auto write = [](u32 w, u32 data, u32 n, u32, u32) -> uint64_t {
        auto& m = ref<Writer>(w);
        // Appends the block and reports all n bytes as written, so the save carries on.
        m.out->insert(m.out->end(), ptr<u8>(data), ptr<u8>(data) + n);
        return ret(n);
    };
    u32 table[6];
    // Only entry 2 collects bytes; the other five just return their first argument.
    table[0] = table[1] = table[3] = table[4] = table[5] = ktest::stub_of("test_writer_nothing", +nothing);
    table[2] = ktest::stub_of("test_writer_write", +write);
    f_00357a58(0, 0, 0, 0, sp());  // the process-wide name table, made at start-up

    DocBuilder b;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    b.map_node({{b.key(u"yes"), T_BOOL, 0, {1}},
                {b.key(u"half"), T_F32, 0, f32v(0.5f)},
                {b.key(u"nan"), T_F32, 0, f32v(nan)},
                {b.key(u"zero"), T_S32, 0, DocBuilder::u32v(0)}});
    alignas(8) DataDocument built{};
    b.finish(built);
    std::vector<u8> seed;
    Writer w{gaddr(table), &seed};
    ASSERT_EQ(lo32(f_0033a970(gaddr(&built), gaddr(&w), 0, 0, sp())), 1u);
    // The loop takes positions modulo the size, so an empty seed would divide by zero.
    ASSERT_GT(seed.size(), 16u);

    s8 value = 0;
    CallbackHolder get = plain_callback(gaddr(vt_AccessorByteGet), gaddr(&value));
    CallbackHolder set = plain_callback(gaddr(vt_AccessorByteSet), gaddr(&value));
    alignas(8) PropertyBinding p{};
    f_0037c5c4(gaddr(&p), gaddr(&get), gaddr(&set), 0, sp());
    int loaded = 0;
    for (u32 run = 0; run < 1500; run++) {
        // The seed depends on the run number alone, so the number printed on failure is enough to
        // repeat the case. The multiplier is odd, so different runs get different seeds even after
        // the product wraps.
        std::mt19937 rng(run * 2654435761u);
        std::vector<u8> bytes = seed;
        // One to six edits, each placed within the current size because an earlier edit may have
        // shortened the data.
        for (int e = 1 + int(rng() % 6); e > 0; e--) {
            const size_t at = rng() % bytes.size();
            switch (rng() % 3) {
                case 0:
                    bytes[at] = u8(rng());
                    break;
                case 1:
                    bytes[at] ^= u8(1u << (rng() % 8));
                    break;
                default:
                    // Cuts the data at the chosen position but keeps at least one byte, since a
                    // later edit needs a non-zero size: position 0 leaves 1 byte.
                    bytes.resize(std::max<size_t>(1, at));
                    break;
            }
        }
        alignas(8) DataDocument d{};
        u32 view[4];
        f_003529ac(gaddr(view), gaddr(bytes.data()), u32(bytes.size()), 0, sp());
        f_0033b350(gaddr(&d), gaddr(view), 0, 0, sp());
        if (d.loaded == 1) {
            loaded++;
            DocCursor root{};
            f_003367e0(gaddr(&root), gaddr(&d), 0, 0, sp());
            for (const char16_t* k : {u"yes", u"half", u"nan", u"zero", u"other"}) {
                // 5 is neither result, so a load that writes nothing, or hands the fallback back
                // unchanged, fails the check. "other" is not in the seed and normally takes that
                // fallback path.
                value = 5;
                WString key;
                wstring_from(key, k, sp());
                f_0037c6b8(gaddr(&p), gaddr(&root), gaddr(&key), 0, sp());
                wstring_free(key, sp());
                ASSERT_TRUE(value == 0 || value == 1) << "run " << run;
            }
        }
        // Runs for refused documents as well as loaded ones.
        f_0033757c(gaddr(&d), 0, 0, 0, sp());
    }
    // Without this the test could pass with every document refused and no key ever loaded.
    EXPECT_GT(loaded, 0) << "some corruptions still load";
}

}  // namespace
