// The station screens' shared routines: string-vector appends, the owning makers, reset, the
// checked cast, the bound factory callback's counts and object adjustment, and the gravity calls.
#include <btBulletDynamicsCommon.h>

#include "../widget_test_util.h"
#include "game/entities/entity_layout.h"
#include "game/ui_widgets/stations/upgrade_station_layout.h"

using namespace wtest;

namespace {

// Owns the vector that the append calls fill. The destructor runs f_00048dc4 on the elements
// before f_0027e644 gets the storage, because the elements lie inside that storage and could not
// be reached afterwards.
struct Vec {
    StringVector v{};
    ~Vec() {
        // The walk uses raw addresses in steps of one WString, so an empty vector, where begin
        // equals end, runs no element call.
        for (u32 at = v.begin; at < v.end; at += sizeof(WString)) f_00048dc4(at, 0, 0, 0, sp());
        // begin stays zero until the first append, so a vector that was never filled has no
        // storage to give back.
        if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp());
    }
    u32 addr() { return gaddr(&v); }
    std::u16string at(u32 i) { return uitest::str(ref<WString>(v.begin + i * sizeof(WString))); }
    // The bounds are byte addresses, so their difference is divided by the element size to get a
    // number of strings.
    u32 capacity() const { return (v.cap - v.begin) / sizeof(WString); }
};

}  // namespace

TEST(StationSupport, AppendGrowsOneTwoFourAndKeepsOrder) {
    environment();
    Vec vec;
    const char16_t* names[] = {u"alpha", u"beta", u"gamma", u"delta", u"epsilon"};
    // The capacity after each append: 1, then doubled to 2 and 4 when full. The fourth string
    // still fits in 4, and the fifth forces the step to 8.
    const u32 caps[] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; i++) {
        WString s = uitest::text(names[i]);
        f_00084e40(vec.addr(), gaddr(&s), 0, 0, sp());
        // The source string is freed straight after the append, so the reads after the loop
        // succeed only if the vector holds its own copy of the text.
        uitest::free_text(s);
        EXPECT_EQ(vec.v.count(), u32(i + 1));
        EXPECT_EQ(vec.capacity(), caps[i]) << i;
    }
    // Checked after the last growth, so strings that were moved to new storage several times are
    // covered too.
    for (int i = 0; i < 5; i++) EXPECT_EQ(vec.at(i), names[i]);
    // Appending an element of the vector itself, when there is room and when there is not.
    f_00084e40(vec.addr(), vec.v.begin + sizeof(WString), 0, 0, sp());
    EXPECT_EQ(vec.at(5), u"beta");
    // Six strings are held here with room for eight. This append and the next use up that room
    // without growing, taking element 0 and then element 2 as their source.
    f_00084e40(vec.addr(), vec.v.begin, 0, 0, sp());
    f_00084e40(vec.addr(), vec.v.begin + 2 * sizeof(WString), 0, 0, sp());
    EXPECT_EQ(vec.v.count(), 8u);
    // Count and capacity are both 8 now, so this append has to grow while its argument points into
    // the old storage. The new string must be taken before that storage goes; element 7 is
    // "gamma", and so must be element 8.
    f_00084e40(vec.addr(), vec.v.begin + 7 * sizeof(WString), 0, 0, sp());
    EXPECT_EQ(vec.capacity(), 16u);
    EXPECT_EQ(vec.at(6), u"alpha");
    EXPECT_EQ(vec.at(7), u"gamma");
    EXPECT_EQ(vec.at(8), u"gamma");
}

TEST(StationSupport, MakersOwnTheObjectAndDisposeThroughItsDestructor) {
    environment();
    fn_t makers[] = {f_00083aa0, f_00083b48, f_00083bf0};
    u32 tables[3];
    for (int i = 0; i < 3; i++) {
        // The object comes from heap_fake rather than the stack, because the last release runs its
        // deleting destructor.
        FakeObject* obj = heap_fake("held");
        // Earlier records are dropped, so a call made in a previous round cannot count for an
        // object that happens to get the same address.
        ktest::clear_calls();
        SharedPtr p{};
        EXPECT_EQ(lo32(makers[i](gaddr(&p), obj->addr(), 0, 0, sp())), gaddr(&p));
        EXPECT_EQ(p.obj, obj->addr());
        ASSERT_NE(p.ctrl, 0u);
        EXPECT_EQ(uses(p), 1);
        EXPECT_EQ(weaks(p), 1);
        EXPECT_EQ(size_word(p), widgetshared::OWNING_BLOCK_WORD);
        // The word at byte 16 of the control block is the object that the block disposes of. Tests
        // with stack objects clear this word before their last release.
        EXPECT_EQ(ref<u32>(p.ctrl + 16), obj->addr());
        // The block's table is read while the block is still alive; the release on the next line
        // gives up the last count.
        tables[i] = ref<u32>(p.ctrl);
        shared_release(p, sp());
        EXPECT_EQ(ktest::calls_of(obj->addr(), 1).size(), 1u) << "deleting destructor of maker " << i;
    }
    // Neighbouring makers must install different block tables, which shows that each pair makes
    // blocks of different types.
    EXPECT_NE(tables[0], tables[1]);
    EXPECT_NE(tables[1], tables[2]);
    // A null object still gets its block.
    SharedPtr none{};
    f_00083bf0(gaddr(&none), 0, 0, 0, sp());
    EXPECT_EQ(none.obj, 0u);
    ASSERT_NE(none.ctrl, 0u);
    // The block holds a zero object here, so its disposal has to cope with having nothing to
    // destroy.
    shared_release(none, sp());
}

TEST(StationSupport, ResetLetsTheObjectGoAndKeepsABlock) {
    environment();
    SharedPtr empty = widgetshared::make_empty(recording_block_table(), sp());
    // The control block address is kept because a reset that swapped in a fresh empty block would
    // leave obj and the counts looking the same.
    const u32 before = empty.ctrl;
    f_00083c98(gaddr(&empty), 0, 0, 0, sp());
    EXPECT_EQ(empty.ctrl, before) << "an empty pointer is left alone";
    shared_release(empty, sp());

    FakeObject* obj = heap_fake("held");
    ktest::clear_calls();
    SharedPtr p{};
    f_00083aa0(gaddr(&p), obj->addr(), 0, 0, sp());
    SharedPtr other{};
    // The copy raises the use count to 2, so the reset of p can drop its share without ending the
    // object.
    widgetshared::copy(other, p);
    f_00083c98(gaddr(&p), 0, 0, 0, sp());
    EXPECT_EQ(p.obj, 0u);
    // After the reset p must stand on a block of its own. Had it kept the shared block, the count
    // of other would not fall back to 1.
    ASSERT_NE(p.ctrl, other.ctrl);
    EXPECT_EQ(uses(p), 1);
    EXPECT_EQ(uses(other), 1) << "the reset dropped exactly its own count";
    EXPECT_TRUE(ktest::calls_of(obj->addr(), 1).empty());
    // This is the last owner, so the object's deleting destructor runs here and not at the reset.
    shared_release(other, sp());
    EXPECT_EQ(ktest::calls_of(obj->addr(), 1).size(), 1u);
    shared_release(p, sp());
}

TEST(StationSupport, CheckedCastCopiesOnlyWidgets) {
    environment();
    FakeObject widget("widget"), other("other");
    widget.hook = [](u32 slot, u32 id, u32, u32, u32) { return ret(slot == 4 && id == 444000 ? 1 : 0); };
    SharedPtr src = widgetshared::make_owning(widget.addr(), recording_block_table(), sp());
    SharedPtr out{};
    f_00084a94(gaddr(&out), gaddr(&src), 0, 0, sp());
    EXPECT_EQ(out.obj, widget.addr());
    EXPECT_EQ(out.ctrl, src.ctrl);
    // The result shares the source's block, so both counts go from 1 to 2.
    EXPECT_EQ(uses(src), 2);
    EXPECT_EQ(weaks(src), 2);

    // This object has no hook, and the cast must treat its answer as a refusal.
    SharedPtr refused_src = widgetshared::make_owning(other.addr(), recording_block_table(), sp());
    SharedPtr refused{}, from_null{};
    f_00084a94(gaddr(&refused), gaddr(&refused_src), 0, 0, sp());
    SharedPtr null_src = widgetshared::make_empty(recording_block_table(), sp());
    f_00084a94(gaddr(&from_null), gaddr(&null_src), 0, 0, sp());
    for (SharedPtr* p : {&refused, &from_null}) {
        EXPECT_EQ(p->obj, 0u);
        ASSERT_NE(p->ctrl, 0u);
        // A cast that yields nothing still hands out a control block, of the plain kind without a
        // held object, so callers can release the result like any other.
        EXPECT_EQ(size_word(*p), widgetshared::PLAIN_BLOCK_WORD);
    }
    // A refusal and a null source end in blocks with different tables, so the two cases take
    // separate paths through the cast.
    EXPECT_NE(ref<u32>(refused.ctrl), ref<u32>(from_null.ctrl));
    EXPECT_EQ(uses(refused_src), 1);
    for (SharedPtr* p : {&out, &refused, &from_null, &null_src}) shared_release(*p, sp());
    // The test objects live on the host stack: keep the blocks from disposing of them.
    ref<u32>(src.ctrl + 16) = ref<u32>(refused_src.ctrl + 16) = 0;
    shared_release(src, sp());
    shared_release(refused_src, sp());
}

namespace {

// What the stub saw while it ran. The use counts have to be taken inside the call, because they
// are back at 1 once the callback returns.
struct Seen {
    u32 out = 0, self = 0;
    s32 layout_uses = 0, element_uses = 0;
    int calls = 0;
} g_seen;

uint64_t factory(u32 out, u32 self, u32 layout, u32 element, u32) {
    // The right side is built before the assignment, so the old call count is read first and goes
    // up by one while the other fields are replaced.
    g_seen = {out, self, uses(ref<SharedPtr>(layout)), uses(ref<SharedPtr>(element)), g_seen.calls + 1};
    // The returned pair has a made-up object address and no control block, so nothing is
    // dereferenced or released for it.
    ref<SharedPtr>(out) = {0xABCD0, 0};
    return ret(out);
}

}  // namespace

TEST(StationSupport, BoundCallbackAdjustsTheObjectAndRestoresTheCounts) {
    environment();
    const u32 fn = ktest::stub_of("station_factory", factory);
    struct Obj {
        u32 words[8];
    } obj{};
    // The function sits in word 2, which is byte offset 8, the offset that the virtual case names.
    u32 table[4] = {0, 0, fn, 0};
    obj.words[2] = gaddr(table);  // the table of the adjusted object (object + 8)
    FakeObject lay("layout"), el("element");
    SharedPtr layout = widgetshared::make_owning(lay.addr(), recording_block_table(), sp());
    SharedPtr element = widgetshared::make_owning(el.addr(), recording_block_table(), sp());
    struct Case {
        u32 word, adjust, self;
    } cases[] = {
        {fn, 0, gaddr(&obj)},          // a plain function on the object itself
        {fn, 16, gaddr(&obj) + 8},     // a plain function, object moved by 8
        {8, 16 | 1, gaddr(&obj) + 8},  // a virtual function at table offset 8
    };
    for (const Case& c : cases) {
        // A bound callback is three words: code or table offset, adjustment, object. The low bit
        // of the adjustment marks a virtual function and the rest is twice the byte shift, so 16 |
        // 1 is 17, and 17 >> 1 moves the object by 8.
        u32 callback[3] = {c.word, c.adjust, gaddr(&obj)};
        SharedPtr out{};
        // Cleared for each case so that the expected call count is 1 and not a running total.
        g_seen = {};
        f_000834f4(gaddr(&out), gaddr(callback), gaddr(&layout), gaddr(&element), sp());
        EXPECT_EQ(g_seen.calls, 1);
        EXPECT_EQ(g_seen.self, c.self);
        EXPECT_EQ(g_seen.out, gaddr(&out));
        EXPECT_EQ(out.obj, 0xABCD0u);
        EXPECT_EQ(g_seen.layout_uses, 3) << "two copies on the way in";
        EXPECT_EQ(g_seen.element_uses, 3);
        EXPECT_EQ(uses(layout), 1);
        EXPECT_EQ(weaks(layout), 1);
        EXPECT_EQ(uses(element), 1);
        EXPECT_EQ(weaks(element), 1);
    }
    // Both objects live on the stack, so the held-object words are cleared before the last
    // releases would dispose of them.
    ref<u32>(layout.ctrl + 16) = ref<u32>(element.ctrl + 16) = 0;
    shared_release(layout, sp());
    shared_release(element, sp());
}

TEST(StationSupport, GravityOperationsSetTheBodysGravity) {
    environment();
    btDefaultMotionState motion;
    btSphereShape shape(1.0f);
    btRigidBody body(1.0f, &motion, &shape);
    // Starts from a gravity that is not zero, so the zero read back below proves that the call
    // wrote it.
    body.setGravity(btVector3(1, 2, 3));
    alignas(16) u8 entity[512] = {};
    // The body pointer is the one field set in the zeroed entity, so the gravity calls must get by
    // with it alone.
    ref<Entity>(gaddr(entity)).body.ptr.obj = gaddr(&body);
    f_00083040(gaddr(entity), 0, 0, 0, sp());
    EXPECT_EQ(body.getGravity(), btVector3(0, 0, 0));
    alignas(16) float g[4] = {0, -9.5f, 0.5f, 0};
    f_00083074(gaddr(entity), gaddr(g), 0, 0, sp());
    EXPECT_EQ(body.getGravity(), btVector3(0, -9.5f, 0.5f));
    // An entity without a body is left alone.
    alignas(16) u8 bare[512] = {};
    f_00083040(gaddr(bare), 0, 0, 0, sp());
    f_00083074(gaddr(bare), gaddr(g), 0, 0, sp());
}
