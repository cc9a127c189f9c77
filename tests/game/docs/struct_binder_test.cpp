// The struct binder against a document built in memory: which descriptors bind (missing members,
// incompatible types, string sizes, nested structs whose member is missing), the document offsets
// of nested members, and copies of fixed strings and of a value of another struct type.
#include "doc_builder.h"
#include "game/docs/record_types.h"

using docs_test::DocBuilder;
using docs_test::sp;

namespace {

constexpr u32 T_STRING = 14, T_S32 = 5, T_F32 = 10, T_STRUCT = 16;

struct Descriptors {
    std::deque<std::u16string> names;
    std::vector<FieldDescriptor> list;
    u32 set[5] = {};
    void add(const std::u16string& name, u32 type, u32 count, u32 offset) {
        names.push_back(name);
        const u32 b = gaddr(names.back().data());
        list.push_back(
            {{b, b + 2 * u32(name.size()), b + 2 * u32(name.size()) + 2, {0, 0}}, type, count, offset, 0});
    }
    u32 finish() {
        set[0] = gaddr(list.data());
        set[1] = gaddr(list.data() + list.size());
        return gaddr(set);
    }
};

class StructBinderTest : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        // Inner {x: s32 @0}; Def {name: 8-byte string @0, id: s32 @8, inner: Inner @12, ratio: f32 @16}.
        const u16 first_inner = u16(b.members.size());
        b.members.push_back({b.key(u"x"), u16(T_S32), 0, 0});
        b.types.push_back({b.key(u"Inner"), first_inner, 1});
        const u16 first_def = u16(b.members.size());
        b.members.push_back({b.key(u"name"), u16(T_STRING), 0, 8});
        b.members.push_back({b.key(u"id"), u16(T_S32), 8, 0});
        b.members.push_back({b.key(u"inner"), u16(T_STRUCT), 12, 0});
        b.members.push_back({b.key(u"ratio"), u16(T_F32), 16, 0});
        b.types.push_back({b.key(u"Def"), first_def, 4});
        std::vector<u8> bytes(20, 0);
        std::memcpy(bytes.data(), "kettle\0\0", 8);
        node = b.struct_node(1, bytes);
        b.finish(d);
    }
    std::vector<FieldBinding> bind(Descriptors& ds, u32 type) {
        const u32 target[2] = {gaddr(&d), type};
        f_003807b4(gaddr(&binder), ds.finish(), gaddr(target), 0, sp());
        std::vector<FieldBinding> out;
        for (u32 p = binder.bindings.begin; p != binder.bindings.end; p += sizeof(FieldBinding))
            out.push_back(ref<FieldBinding>(p));
        return out;
    }
    void TearDown() override {
        if (binder.bindings.begin) f_0027e660(binder.bindings.begin, 0, 0, 0, sp());
    }
    DocBuilder b;
    DataDocument d{};
    s32 node = 0;
    StructBinder binder{};
};

TEST_F(StructBinderTest, BindsCompatibleMembersAndSkipsTheRest) {
    Descriptors ds;
    ds.add(u"name", T_STRING, 8, 100);  // bound
    ds.add(u"name", T_STRING, 4, 104);  // string size differs: skipped
    ds.add(u"id", T_STRING, 8, 108);    // a number cannot fill a string: skipped
    ds.add(u"ratio", T_S32, 0, 112);    // f32 into s32: bound, converted when copying
    ds.add(u"missing", T_S32, 0, 116);  // no such member: skipped
    ds.add(u"gone", T_STRUCT, 1, 0);    // no such member: its child is skipped too
    ds.add(u"x", T_S32, 0, 120);
    ds.add(u"inner", T_STRUCT, 1, 0);  // nested: x lies at 12 + 0 in the struct
    ds.add(u"x", T_S32, 0, 124);
    ds.add(u"id", T_S32, 0, 128);  // binding goes on after the nested run
    const auto got = bind(ds, 1);
    ASSERT_EQ(got.size(), 4u);
    const u32 expect[4][4] = {{T_STRING, T_STRING, 100, 0},
                              {T_S32, T_F32, 112, 16},
                              {T_S32, T_S32, 124, 12},
                              {T_S32, T_S32, 128, 8}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(got[i].wanted_type, expect[i][0]) << i;
        EXPECT_EQ(got[i].doc_type, expect[i][1]) << i;
        EXPECT_EQ(got[i].native_offset, expect[i][2]) << i;
        EXPECT_EQ(got[i].doc_offset, expect[i][3]) << i;
    }
}

TEST_F(StructBinderTest, CopiesStringsAndRefusesAnotherStructType) {
    Descriptors ds;
    ds.add(u"name", T_STRING, 8, 4);
    ASSERT_EQ(bind(ds, 1).size(), 1u);
    u8 native[16];
    std::memset(native, 0xEE, sizeof native);
    DocCursor cursor{gaddr(&d), node, 1, 0};
    EXPECT_EQ(lo32(f_0037ff60(gaddr(&binder), gaddr(&cursor), gaddr(native), 0, sp())), 1u);
    EXPECT_STREQ(reinterpret_cast<char*>(native + 4), "kettle");
    EXPECT_EQ(native[0], 0xEE);

    std::memset(native, 0xEE, sizeof native);
    DocCursor other{gaddr(&d), node, 0, 0};
    EXPECT_EQ(lo32(f_0037ff60(gaddr(&binder), gaddr(&other), gaddr(native), 0, sp())), 0u);
    EXPECT_EQ(native[4], 0xEE);
}

// Far past the document's two types, the first past them and a negative index bind nothing; the
// last type binds.
TEST_F(StructBinderTest, AStructTypeOutsideTheDocumentBindsNothing) {
    for (const u32 type : {7u, 2u, u32(-1)}) {
        Descriptors ds;
        ds.add(u"name", T_STRING, 8, 0);
        EXPECT_TRUE(bind(ds, type).empty()) << type;
        EXPECT_EQ(binder.struct_type, type);
        TearDown();
        binder = {};
    }
    Descriptors ds;
    ds.add(u"name", T_STRING, 8, 0);
    EXPECT_EQ(bind(ds, 1).size(), 1u);
}

}  // namespace
