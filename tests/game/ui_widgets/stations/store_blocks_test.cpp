// The store's small table rows: type tests, owning blocks, the offer source's count and
// availability, the bound-member callback and the static record.
#include "../widget_test_util.h"
#include "game/ui_widgets/stations/store_station_layout.h"

using namespace wtest;

namespace {

using TypeTest = uint64_t (*)(u32, u32, u32, u32, u32);

}  // namespace

TEST(StoreBlocks, TypeTestsAnswerTheirOwnIdsTheirBaseAndTheirFamilyRoot) {
    environment();
    // The accepted ids of one type test. The family root is kept apart from the other ids because
    // it is shared by many rows.
    struct Case {
        TypeTest fn;
        std::vector<u32> yes;
        u32 root;
    } cases[] = {
        {f_000a0a48, {StoreTypeId::Station, StoreTypeId::Station + 9}, ENTITY_CLASS_ID},
        {f_000a4ed4, {StoreTypeId::ThroughButton, WidgetTypeId::Button}, WidgetTypeId::Root},
        {f_000a4f14, {StoreTypeId::WidgetA}, WidgetTypeId::Root},
        {f_000a4f40, {StoreTypeId::WidgetB}, WidgetTypeId::Root},
        {f_000a4f6c, {StoreTypeId::WidgetC}, WidgetTypeId::Root},
        {f_000a4f98, {StoreTypeId::ThroughPanel, WidgetTypeId::Panel}, WidgetTypeId::Root},
        {f_000a4fd8,
         {StoreTypeId::ThroughOwnerBound, StoreTypeId::ThroughOwnerBound + 33028},
         WidgetTypeId::Root},
        {f_000a5018, {StoreTypeId::ThroughContent, WidgetTypeId::PanelContent}, WidgetTypeId::Root},
    };
    // Ids put to each test besides its own. Some of them are right answers for some rows, such as
    // the roots, so the expected result is worked out per id and the lists may overlap.
    const u32 others[] = {0,
                          1,
                          ENTITY_CLASS_ID,
                          WidgetTypeId::Root,
                          StoreTypeId::Station,
                          StoreTypeId::WidgetA,
                          StoreTypeId::WidgetB,
                          StoreTypeId::WidgetC,
                          WidgetTypeId::Slider,
                          0xFFFFFFFFu};
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        std::vector<u32> asked = c.yes;
        asked.insert(asked.end(), std::begin(others), std::end(others));
        for (u32 id : asked) {
            const bool expected = id == c.root || std::find(c.yes.begin(), c.yes.end(), id) != c.yes.end();
            // The object argument is just the number 0x1000, with nothing set up there, so the
            // answer has to come from the id alone.
            const u64 r = c.fn(0x1000, id, 0, 0, sp());
            EXPECT_EQ(lo32(r), expected ? 1u : 0u) << "test " << i << " id " << id;
            // The high half of the result carries the second argument through unchanged, whether
            // the answer is yes or no.
            EXPECT_EQ(hi32(r), id);
        }
    }
}

TEST(StoreBlocks, DisposeDestroysTheHeldObjectOnceThroughItsSlot) {
    environment();
    using Fn = uint64_t (*)(u32, u32, u32, u32, u32);
    struct Case {
        Fn fn;
        // The slot of the held object's table that the dispose must call. Eight of the rows use
        // slot 1; f_000a53f4 uses slot 2.
        u32 slot;
    } cases[] = {{f_000a0b50, 1}, {f_000a0b80, 1}, {f_000a0bb0, 1}, {f_000a5424, 1}, {f_000a5454, 1},
                 {f_000a5484, 1}, {f_000a54b4, 1}, {f_000a54e4, 1}, {f_000a53f4, 2}};
    for (const Case& c : cases) {
        FakeObject obj("held");
        // A control block laid out by hand: the counts are in words 1 and 2, and the held object
        // is in word 4, at byte 16.
        u32 block[5] = {0, 1, 1, 0, obj.addr()};
        ktest::clear_calls();
        EXPECT_EQ(lo32(c.fn(gaddr(block), 0, 0, 0, sp())), gaddr(block));
        // The dispose clears the held word, and this is what makes a second call harmless to the
        // object.
        EXPECT_EQ(block[4], 0u);
        c.fn(gaddr(block), 0, 0, 0, sp());
        // Calls are fetched for all slots, so an extra call through a wrong slot would raise the
        // count as well.
        const auto got = ktest::calls_of(obj.addr());
        ASSERT_EQ(got.size(), 1u) << "the second dispose finds nothing held";
        EXPECT_EQ(got[0].slot, c.slot);
    }
    // Destroy rows change nothing; deleting destructors free the block.
    for (Fn fn : {f_000a0b44, f_000a0b48, f_000a0b4c, f_000a53dc, f_000a53e0, f_000a53e4, f_000a53e8,
                  f_000a53ec, f_000a53f0})
        EXPECT_EQ(fn(0x1234, 0x5678, 0, 0, sp()), ret(0x1234, 0x5678));
    // These take a real allocation, since each one gives its argument back to the allocator.
    for (Fn fn : {f_000a0c10, f_000a0c24, f_000a0c38, f_000a5514, f_000a5528, f_000a553c, f_000a5550,
                  f_000a5564, f_000a5578}) {
        // Twenty bytes are the five words of an owning block. The test must not free the block
        // itself, because the call below does.
        const u32 block = lo32(f_0027e7c4(20, 0, 0, 0, sp()));
        // Just the returned address is compared; the memory behind it is gone by now.
        EXPECT_EQ(lo32(fn(block, 0, 0, 0, sp())), block);
    }
}

TEST(StoreBlocks, OfferSourceCountsEntriesAndReadsAvailabilityThroughItsTable) {
    environment();
    // The storage comes from the program's own allocator because the source's destructor hands it
    // back there.
    const u32 storage = lo32(f_0027e7c4(3 * sizeof(StoreOffer), 0, 0, 0, sp()));
    StoreOffer* e = ptr<StoreOffer>(storage);
    e[0] = {7, 1, {}};
    e[1] = {9, 0, {}};
    e[2] = {12, -1, {}};
    // An offer takes 8 bytes, so three of them end at storage + 24. End and capacity are the same,
    // as in a full vector.
    StoreSource src{gaddr(vt_StoreOfferSource), storage, storage + 24, storage + 24, 0};
    EXPECT_EQ(lo32(f_000a0a84(gaddr(&src), 0, 0, 0, sp())), 3u);
    // The availability is a signed byte and must be widened with its sign: the third offer has to
    // answer -1, not 255.
    const s32 expected[] = {1, 0, -1};
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(s32(lo32(f_000a0ab4(gaddr(&src), i, 0, 0, sp()))), expected[i]) << i;
        // Through the table: slot 6 forwards to slot 13.
        EXPECT_EQ(s32(lo32(vcall(gaddr(&src), 6, i, 0, 0, sp()))), expected[i]) << i;
    }
    // The count follows from end minus begin, so moving end is enough to empty the list. begin
    // still holds the storage for the destructor to free.
    src.end = src.begin;
    EXPECT_EQ(lo32(f_000a0a84(gaddr(&src), 0, 0, 0, sp())), 0u);
    // The complete destructor frees the storage and leaves the block itself alone.
    src.vtable = 0;
    EXPECT_EQ(lo32(f_000a0c4c(gaddr(&src), 0, 0, 0, sp())), gaddr(&src));
    // The table word was zeroed just before, so finding it set again shows that the destructor
    // writes it.
    EXPECT_EQ(src.vtable, gaddr(vt_StoreOfferSource));
    // With begin at zero there is no storage to free, but the table word must still be written.
    StoreSource empty{0, 0, 0, 0, 0};
    f_000a0c4c(gaddr(&empty), 0, 0, 0, sp());
    EXPECT_EQ(empty.vtable, gaddr(vt_StoreOfferSource));
}

TEST(StoreBlocks, FunctorManagerCopiesOnCloneAndMoveOnly) {
    environment();
    u32 functor[3] = {0x111, 0x222, 0x333};
    // Operations 0 and 1 copy the functor to the destination; 2, 3 and 4 must leave it as it was.
    for (u32 op : {0u, 1u, 2u, 3u, 4u}) {
        // Filled with 9 so that an untouched destination can be told from a copied one.
        u32 dst[3] = {9, 9, 9};
        EXPECT_EQ(lo32(f_000a0b08(gaddr(functor), gaddr(dst), op, 0, sp())), gaddr(functor));
        const bool copies = op <= 1;
        EXPECT_EQ(dst[0], copies ? 0x111u : 9u) << op;
        EXPECT_EQ(dst[2], copies ? 0x333u : 9u) << op;
    }
    // A null destination must be skipped even by the copying operations, and the functor's address
    // still comes back.
    for (u32 op : {0u, 1u}) EXPECT_EQ(lo32(f_000a0b08(gaddr(functor), 0, op, 0, sp())), gaddr(functor));
    u32 pair[2] = {}, bound[3] = {};
    // The two binders store code and adjustment, and the second adds the object as a third word.
    // This is the order of the functor built by hand for the member call test below.
    f_000a0ac4(gaddr(pair), 0xAA, 5, 0, sp());
    f_000a0ad4(gaddr(bound), 0xAA, 5, 0xBB, sp());
    EXPECT_EQ(pair[0], 0xAAu);
    EXPECT_EQ(pair[1], 5u);
    EXPECT_EQ(bound[0], 0xAAu);
    EXPECT_EQ(bound[1], 5u);
    EXPECT_EQ(bound[2], 0xBBu);
}

namespace {

// What the bound operation saw during its call, including use counts that can be observed only
// while the copies of the arguments exist.
struct MemberCall {
    u32 result, object, first, second;
    s32 first_uses, second_uses;
    int calls = 0;
};
MemberCall g_member;

uint64_t member_op(u32 result, u32 object, u32 first, u32 second, u32) {
    g_member.calls++;
    g_member.result = result;
    g_member.object = object;
    // Both arguments arrive as addresses of shared pointers, so the objects are read through them
    // to be compared with the originals.
    g_member.first = ref<SharedPtr>(first).obj;
    g_member.second = ref<SharedPtr>(second).obj;
    g_member.first_uses = uses(ref<SharedPtr>(first));
    g_member.second_uses = uses(ref<SharedPtr>(second));
    // Written through the address received, so the caller's variable shows whether the result
    // place was passed on directly.
    ref<u32>(result) = 0xCAFE;
    return ret(result);
}

}  // namespace

TEST(StoreBlocks, MemberCallAdjustsTheObjectAndFindsVirtualOperationsInItsTable) {
    environment();
    const u32 code = ktest::stub_of("store_member_op", member_op);
    FakeObject* a = heap_fake("first");
    FakeObject* b = heap_fake("second");
    SharedPtr first = widgetshared::make_owning(a->addr(), recording_block_table(), sp());
    SharedPtr second = widgetshared::make_owning(b->addr(), recording_block_table(), sp());
    // An object whose table (at object + 4, its second base) holds the operation at byte offset 12.
    alignas(4) u8 object[16] = {};
    // Word 3 is byte offset 12, the code value of the virtual case.
    u32 table[4] = {0, 0, 0, code};
    const u32 vt = gaddr(table);
    // The table address goes to byte 4 of the object and the first word stays zero, so a lookup
    // made before the adjustment would find no table.
    std::memcpy(object + 4, &vt, 4);
    struct Case {
        u32 code, adjust, expect_object;
    } cases[] = {{code, 0, gaddr(object)}, {code, 8, gaddr(object) + 4}, {12, 9, gaddr(object) + 4}};
    // Adjustment 8 has a clear low bit: a plain function, with the object moved by 8 >> 1 = 4.
    // Adjustment 9 has the bit set: the object again moves by 4, and the code word 12 is then an
    // offset into the table found there.
    for (const Case& c : cases) {
        g_member = {};
        u32 functor[3] = {c.code, c.adjust, gaddr(object)};
        u32 result = 0;
        EXPECT_EQ(lo32(f_000a0e98(gaddr(&result), gaddr(functor), gaddr(&first), gaddr(&second), sp())),
                  gaddr(&result));
        ASSERT_EQ(g_member.calls, 1) << c.adjust;
        EXPECT_EQ(g_member.object, c.expect_object) << c.adjust;
        EXPECT_EQ(g_member.result, gaddr(&result));
        EXPECT_EQ(result, 0xCAFEu);
        EXPECT_EQ(g_member.first, a->addr());
        EXPECT_EQ(g_member.second, b->addr());
        // Two copies each while the operation runs (the invoker's and the call's), none after.
        EXPECT_EQ(g_member.first_uses, 3);
        EXPECT_EQ(g_member.second_uses, 3);
        // The counts must be back at the single owner after each case, otherwise the figure of 3
        // would not hold for the next one.
        EXPECT_EQ(uses(first), 1);
        EXPECT_EQ(uses(second), 1);
        EXPECT_EQ(weaks(first), 1);
    }
    // The held objects came from heap_fake, so their blocks may dispose of them and no held word
    // needs clearing.
    widgetshared::release(gaddr(&first), 1, sp());
    widgetshared::release(gaddr(&second), 1, sp());
}

TEST(StoreBlocks, StaticRecordAndOneLineAnswers) {
    environment();
    // Filled with 0x55 first, so that the zeros expected below prove a write and are not just the
    // initial state.
    for (u32& w : g_store_static_record) w = 0x55;
    // One call does two things: it fills the record and returns its first argument with 2147483647
    // in the high half.
    EXPECT_EQ(f_000a0be0(0x42, 0, 0, 0, sp()), ret(0x42, 2147483647u));
    const u32 expected[6] = {0, 0, 2147483647u, 2147483647u, 0, 0};
    for (u32 i = 0; i < 6; i++) EXPECT_EQ(g_store_static_record[i], expected[i]) << i;
    u32 obj[2] = {0xABCD, 0};
    // The answer is the first word of the object.
    EXPECT_EQ(lo32(f_000a53d4(gaddr(obj), 0, 0, 0, sp())), 0xABCDu);
    EXPECT_EQ(lo32(f_000a4ecc(0, 0, 0, 0, sp())), 1u);
}
