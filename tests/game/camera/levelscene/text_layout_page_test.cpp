// The text layout page: its label entries (insertion with growth and counted copies, the release
// of an entry through either kind of control block, the items' block operations), the labels
// test, construction, a load whose document does not load, and loads of layout documents: the
// reference size read, the labels held before replaced, each label element read in turn.
#include "game/audio/sound/text_layout_page.h"

#include "../../camera/view/view_test_util.h"
#include "../../render/memory_file_provider.h"
#include "../../shell/child_stop.h"
#include "tools/doc_writer.h"

namespace {

using viewtest::sp;

// A list header of three guest addresses, passed by address to the insertion. All zero means empty
// and without storage. Entries take 12 bytes each, so an end 36 bytes past begin means three
// entries.
struct Entries {
    u32 begin = 0, end = 0, cap = 0;
    u32 count() const { return (end - begin) / 12; }
    SharedSlot& at(u32 i) { return ref<SharedSlot>(begin + 12 * i); }
};

// An item on the default allocator with its text, held by a disposing block of the items' class.
SharedPtr new_item(const std::u16string& key) {
    const u32 item = viewtest::allocate(sizeof(TextLayoutItem));
    auto& it = ref<TextLayoutItem>(item);
    // The key is cleared before its allocator is set up because fresh memory need not be zero. The
    // item's other fields stay unset, so tests using this helper should look at the key alone.
    it.key = {};
    f_00348210(gaddr(&it.key.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&it.key), gaddr(key.data()), gaddr(key.data()) + 2 * u32(key.size()), 0, sp());
    // The 20-byte block holds its table at +0, two counts that start at 1 at +4 and +8, a flag
    // word at +12 and the item at +16. The top bit of the flag word, 0x8000, is the dispose bit,
    // which a later test leaves out.
    const u32 block = lo32(f_0027e8e8(20, 0, 0, 0, sp()));
    ref<u32>(block) = gaddr(vt_TextLayoutItemBlock);
    ref<u32>(block + 4) = 1;
    ref<u32>(block + 8) = 1;
    ref<u16>(block + 12) = 0x8014;
    ref<u32>(block + 16) = item;
    return {item, block};
}

TEST(TextLayoutPageEntries, InsertingGrowsTheListAndCountsEveryCopy) {
    scenetest::ensure_environment();
    // Declared before the items are made, so that their allocations are counted and live() can
    // show at the end that nothing was left behind.
    scenetest::CountingDefault counting;
    Entries list;
    std::vector<SharedPtr> items;
    for (const char16_t* k : {u"a", u"b", u"c"}) items.push_back(new_item(k));
    for (SharedPtr& p : items) {
        // The slot is a plain copy that adds no count of its own. The insertion counts the list's
        // copy, so the caller still owns exactly the reference it had before.
        const SharedSlot local{p, 0};
        // The end is read again for each insertion, since growth moves the storage and an address
        // kept from an earlier pass would point into the old one.
        f_001cbd1c(gaddr(&list), list.end, gaddr(&local), 0, sp());
    }
    ASSERT_EQ(list.count(), 3u);
    // The third insertion finds both entries of the old storage taken and doubles it: 4 entries,
    // or 48 bytes. One place stays free for the insertion at the front below.
    EXPECT_EQ((list.cap - list.begin) / 12, 4u) << "1, 2, then 4 entries";
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(list.at(i).ptr.obj, items[i].obj);
        EXPECT_EQ(ref<SharedControlBlock>(items[i].ctrl).use_count, 2u) << "the list's copy and ours";
    }
    // Inserting at the front of a list with room shifts the others.
    SharedPtr front = new_item(u"front");
    const SharedSlot local{front, 0};
    f_001cbd1c(gaddr(&list), list.begin, gaddr(&local), 0, sp());
    EXPECT_EQ(list.at(0).ptr.obj, front.obj);
    // The list a, b, c becomes front, a, b, c, so the item that was at index 2 is now at index 3.
    EXPECT_EQ(list.at(3).ptr.obj, items[2].obj);
    // Releasing our references and then the list's frees every item and text.
    for (SharedPtr& p : items) f_001cbb80(gaddr(&p), 0, 0, 0, sp());
    f_001cbb80(gaddr(&front), 0, 0, 0, sp());
    // Our references are gone but the list still holds one for each item, so the items must be
    // alive here.
    EXPECT_GT(counting.live(), 0);
    for (u32 i = 0; i < list.count(); i++) f_001cbb80(gaddr(&list.at(i)), 0, 0, 0, sp());
    // The count reaches 0 while the list's own storage still stands, so that storage is not part
    // of it and is freed separately on the next line.
    EXPECT_EQ(counting.live(), 0);
    f_0027e660(list.begin, 0, 0, 0, sp());
}

TEST(TextLayoutPageEntries, ABlockThatDoesNotDisposeLetsTheReleaseFreeTheItem) {
    scenetest::ensure_environment();
    scenetest::CountingDefault counting;
    SharedPtr p = new_item(u"plain");
    // With the bit cleared the block leaves its item alone, and the release has to free item and
    // text itself. The count of 0 below shows that this branch leaks nothing.
    ref<u16>(p.ctrl + 12) = 0x0014;  // no dispose bit
    f_001cbb80(gaddr(&p), 0, 0, 0, sp());
    EXPECT_EQ(counting.live(), 0);
}

TEST(TextLayoutPageEntries, TheItemsBlockDisposesOfItsItemOnce) {
    scenetest::ensure_environment();
    scenetest::CountingDefault counting;
    SharedPtr p = new_item(u"x");
    f_001cc0f0(p.ctrl, 0, 0, 0, sp());
    // Disposing frees the item but not the block, whose memory is still read here. The zeroed item
    // address is what makes the second call harmless instead of a double free.
    EXPECT_EQ(ref<u32>(p.ctrl + 16), 0u);
    EXPECT_EQ(counting.live(), 0);
    f_001cc0f0(p.ctrl, 0, 0, 0, sp());  // nothing left to dispose of
    EXPECT_EQ(lo32(f_001cbb68(p.ctrl, 0, 0, 0, sp())), p.ctrl);
    f_001cbb6c(p.ctrl, 0, 0, 0, sp());
}

TEST(TextLayoutPage, HasLabelsWhenTheListHoldsAnEntry) {
    scenetest::ensure_environment();
    TextLayoutPage page{};
    EXPECT_EQ(lo32(f_001cbb38(gaddr(&page), 0, 0, 0, sp())), 0u);
    // The entry is empty, yet the page answers 1: the test looks at whether the list has entries,
    // not at what they hold.
    SharedSlot one{};
    page.labelsBegin = gaddr(&one);
    page.labelsEnd = page.labelsBegin + 12;
    EXPECT_EQ(lo32(f_001cbb38(gaddr(&page), 0, 0, 0, sp())), 1u);
}

TEST(TextLayoutPage, ConstructionClearingAndAFailedLoadLeaveAPageWithoutLabels) {
    scenetest::ensure_environment();
    alignas(8) TextLayoutPage page{};
    // The fill pattern makes sure that each zero checked below was written by the constructor and
    // was not there already.
    std::memset(&page, 0xCD, sizeof page);
    EXPECT_EQ(lo32(f_001cbce4(gaddr(&page), 0, 0, 0, sp())), gaddr(&page));
    EXPECT_EQ(page.base.vtable, gaddr(vt_TextLayoutPage));
    EXPECT_EQ(page.base.width, 0);
    EXPECT_EQ(page.base.target.ptr.obj, 0u);
    EXPECT_NE(page.base.target.ptr.ctrl, 0u) << "an empty pointer with a block of its own";
    EXPECT_EQ(page.labelsBegin, 0u);
    EXPECT_EQ(page.labelsEnd, 0u);

    // Two labels held, then a document that does not load: the labels go, the size stays.
    page.base.width = 320;
    page.base.height = 200;
    for (const char16_t* k : {u"a", u"b"}) {
        SharedPtr item = new_item(k);
        const SharedSlot local{item, 0};
        // The address of labelsBegin serves as the list header, the same three-address shape as
        // Entries above.
        f_001cbd1c(gaddr(&page) + offsetof(TextLayoutPage, labelsBegin), page.labelsEnd, gaddr(&local), 0,
                   sp());
        // After this the page holds the only reference to the label, so clearing the list in the
        // failed load also destroys the items.
        f_001cbb80(gaddr(&item), 0, 0, 0, sp());
    }
    ASSERT_EQ(lo32(f_001cbb38(gaddr(&page), 0, 0, 0, sp())), 1u);
    WString path{};
    f_00348210(gaddr(&path.alloc), 0, 0, 0, sp());
    // A range from 0 to 0 makes an empty path, which names no document to load.
    f_0003dbb0(gaddr(&path), 0, 0, 0, sp());
    f_001cc7f8(gaddr(&page), gaddr(&path), 0, 0, sp());
    EXPECT_EQ(lo32(f_001cbb38(gaddr(&page), 0, 0, 0, sp())), 0u);
    EXPECT_EQ(page.base.width, 320);
    EXPECT_EQ(page.base.height, 200);
    EXPECT_NE(page.labelsBegin, 0u) << "the list keeps its storage";
    vcall(gaddr(&page), 0, 0, 0, 0, sp());
}

// Widens each char on its own, which is right for ASCII only; a multi-byte character would come
// out as several wrong units.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A layout document: the reference size and `labels` label elements (all members present).
std::vector<uint8_t> layout_document(s32 width, s32 height, int labels) {
    using W = docwriter::Writer;
    W w;
    // The member order here is the order in which the element values are given below, so a member
    // added or moved must change in both places.
    const u16 label = w.struct_type("Label", {{"text", docwriter::KEY},
                                              {"x1", docwriter::F32},
                                              {"y1", docwriter::F32},
                                              {"x2", docwriter::F32},
                                              {"y2", docwriter::F32},
                                              {"size", docwriter::F32},
                                              {"halign", docwriter::KEY},
                                              {"valign", docwriter::KEY}});
    std::vector<docwriter::Value> elements;
    for (int i = 0; i < labels; i++)
        elements.push_back(
            w.inline_struct(label, {w.key_ref("sign.exit"), W::f32(0.25f), W::f32(0.5f), W::f32(0.75f),
                                    W::f32(1.0f), W::f32(24), w.key_ref("left"), w.key_ref("top")}));
    const s32 list = w.array_node(docwriter::STRUCT, label, elements);
    // With zero labels the member is still written, as an empty array with its element descriptor,
    // so a document without labels differs from one without the member.
    w.set_root({{"width", W::s32(width)},
                {"height", W::s32(height)},
                {"labels", W::array(list, w.descriptor(docwriter::STRUCT, label))}});
    return w.file();
}

class TextLayoutPageLoad : public ::testing::Test {
protected:
    void SetUp() override {
        scenetest::ensure_environment();
        root_ = memfiles::mount(dir_.path(), sp());
        ASSERT_FALSE(root_.empty());
        f_001cbce4(gaddr(&page_), 0, 0, 0, sp());
    }
    void TearDown() override {
        // The table is still 0 if SetUp gave up at the mount, before construction. There is then
        // no page to destroy, and a call through the table would go through address 0.
        if (page_.base.vtable) vcall(gaddr(&page_), 0, 0, 0, 0, sp());
    }
    // The file is written below the mounted directory, and the returned guest string names it
    // through the mount root. The caller releases that string.
    WString path(const std::string& name, const std::vector<uint8_t>& bytes) {
        cvtest::write_bytes(dir_.file(name), bytes);
        return viewtest::text(wide(root_ + "/" + name));
    }
    // The page takes a counted copy of the item; ours stays.
    void hold(const SharedPtr& item) {
        const SharedSlot local{item, 0};
        f_001cbd1c(gaddr(&page_.labelsBegin), page_.labelsEnd, gaddr(&local), 0, sp());
    }

    cvtest::TempDir dir_;
    std::string root_;
    alignas(8) TextLayoutPage page_{};
};

TEST_F(TextLayoutPageLoad, ADocumentWithoutLabelsSetsTheReferenceSizeAndDropsTheLabelsHeld) {
    // Two labels held by the page and by us.
    std::vector<SharedPtr> ours;
    for (const char16_t* k : {u"old a", u"old b"}) {
        ours.push_back(new_item(k));
        hold(ours.back());
    }
    // Each label must start with two references, ours and the page's, or the count of 1 after the
    // load would prove nothing.
    for (const SharedPtr& o : ours) ASSERT_EQ(ref<SharedControlBlock>(o.ctrl).use_count, 2u);
    WString p = path("empty_signs.doc", layout_document(512, 256, 0));
    f_001cc7f8(gaddr(&page_), gaddr(&p), 0, 0, sp());
    EXPECT_EQ(page_.base.width, 512);
    EXPECT_EQ(page_.base.height, 256);
    EXPECT_EQ(lo32(f_001cbb38(gaddr(&page_), 0, 0, 0, sp())), 0u);
    for (SharedPtr& o : ours) {
        EXPECT_EQ(ref<SharedControlBlock>(o.ctrl).use_count, 1u) << "the page let go of its label";
        f_001cbb80(gaddr(&o), 0, 0, 0, sp());
    }
    f_00048dc4(gaddr(&p), 0, 0, 0, sp());

    // A root without the size members gives a size of 0.
    WString bare = path("bare.doc", [] {
        docwriter::Writer w;
        w.set_root({{"other", docwriter::Writer::s32(7)}});
        return w.file();
    }());
    // The page still has 512 by 256 from the load before, so the zeros below show that missing
    // members overwrite the size. A document that does not load at all leaves it as it was.
    f_001cc7f8(gaddr(&page_), gaddr(&bare), 0, 0, sp());
    EXPECT_EQ(page_.base.width, 0);
    EXPECT_EQ(page_.base.height, 0);
    f_00048dc4(gaddr(&bare), 0, 0, 0, sp());
}

TEST_F(TextLayoutPageLoad, EachLabelElementBecomesALabelOfThePage) {
    WString p = path("signs.doc", layout_document(320, 200, 2));
    f_001cc7f8(gaddr(&page_), gaddr(&p), 0, 0, sp());
    EXPECT_EQ(page_.base.width, 320);
    EXPECT_EQ(page_.base.height, 200);
    EXPECT_EQ(lo32(f_001cbb38(gaddr(&page_), 0, 0, 0, sp())), 1u) << "the page has labels";
    ASSERT_EQ((page_.labelsEnd - page_.labelsBegin) / 12, 2u);
    for (u32 i = 0; i < 2; i++) {
        const auto& it = ref<TextLayoutItem>(ref<SharedSlot>(page_.labelsBegin + 12 * i).ptr.obj);
        EXPECT_EQ(std::u16string(ptr<const char16_t>(it.key.begin), wstring_length(it.key)), u"sign.exit")
            << i;
        EXPECT_EQ(it.x1, 0.25f);
        EXPECT_EQ(it.x2, 0.75f);
        // The document has y1 0.5 and y2 1.0, a difference of +0.5, and the label has -0.5. Only
        // the difference is checked, so this does not fix where the flipped axis starts.
        EXPECT_EQ(it.y2 - it.y1, -0.5f) << "y is read flipped";
        EXPECT_EQ(it.size, 24.0f);
        EXPECT_EQ(it.horizontal, 0) << "left";
        // For x1 0.25 and width 320 the anchor is 80. These fractions are exact in binary, so
        // exact float comparisons hold here.
        EXPECT_EQ(it.anchorX, it.x1 * 320) << "a left label hangs from its left edge, in reference units";
    }
    f_00048dc4(gaddr(&p), 0, 0, 0, sp());
}

}  // namespace
