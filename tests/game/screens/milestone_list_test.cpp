// The milestone list and items: the item number read from the two characters before the suffix,
// the numbered family reduced to the item's own element, availability against the unlocked
// count, and the list's document: records become items only when their count is the template's.
// The items' element visibility belongs to the widget library, which this build does not have
// yet: a construction that gets there stops, and the report at the stop checks what was built.
#include <fstream>
#include <string>

#include "game/docs/types.h"
#include "game/screens/milestone_layout.h"
#include "game/screens/milestone_names.h"
#include "screen_test_util.h"
#include "test_support.h"
#include "tools/doc_writer.h"

using namespace screentest;
using namespace screens;
namespace wn = screens::WidgetNames;

namespace {

using Item = MilestoneItem;
using List = MilestoneList;

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Runs `body` in a child that must run to its end; the report at exit prints "OK" when what was
// built holds.
void expect_built(const std::function<void()>& body, const std::function<bool()>& report) {
    const auto r = childstop::run(body, [&] { std::puts(report() ? "OK" : "WRONG"); });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("OK"), std::string::npos) << r.out << r.err;
}

class Milestones : public UiTest {};

TEST_F(Milestones, TheNumberComesFromTheTwoCharactersBeforeTheSuffix) {
    const struct {
        const char16_t* first;
        s32 number;
    } rows[] = {
        {u"shot07_ms", 7},                 // leading zero
        {u"shot-3_ms", -3},                // a sign is part of the number
        {u"shot 5_ms", 0},                 // a blank ends the number text at once
        {u"shot5 _ms", 5},                 // ... or after the first character
        {u"12_ms", 12},     {u"7_ms", 0},  // fewer than two characters before the suffix
        {u"shot07", 0},                    // no suffix
        {u"x01_ms_ms", 1},                 // the first suffix counts
    };
    for (const auto& row : rows) {
        WString s = text(row.first);
        EXPECT_EQ(milestone_number(s, sp()), row.number) << narrow(row.first);
        free_text(s);
    }
}

// An item bound to a container with a frame, three numbered badges, an unrelated element and
// the label holder.
u32 g_item;
u32 g_bound;
void build_item(s32 number, s32 required) {
    Tree t = tree(u"item");
    g_bound = t.box.obj;
    add_child(t.box, Kind::Rect, wn::kMilestoneFrame);
    for (const char16_t* n : {u"milestone_badge_3", u"milestone_badge_7", u"milestone_badge_17"})
        add_child(t.box, Kind::Rect, n);
    add_child(t.box, Kind::Rect, u"other");
    add_child(t.box, Kind::Rect, wn::kMilestoneUnavailable);
    const u32 holder = add_box(t.box, wn::kMilestoneLabelHolder);
    add_child(holder, Kind::Text, wn::kMilestoneLabelChild);
    g_item = storage(sizeof(Item));
    WString name = text(u"item"), a = text(u"shot07_ms"), b = text(u"picture_a");
    f_000ed790(g_item, gaddr(&name), gaddr(&t.box), u32(number),
               StackArgs(sp(), {gaddr(&a), gaddr(&b), u32(required), 0x1234u}).sp);
}

// The visibility of a widget's own copy of a child, by name (-1 when there is none).
int visible_in(u32 widget, const std::u16string& name) {
    const u32 box = ref<WidgetBase>(widget).container.ptr.obj;
    if (!box) return -1;
    const SharedPtr list = list_of(box);
    for (u32 i = 0; i < count(list); i++)
        if (name_of(at(list, i)) == name) return ref<UiElement>(at(list, i)).visible;
    return -1;
}
int visible(const std::u16string& name) { return visible_in(g_item, name); }

TEST_F(Milestones, AnItemKeepsOnlyItsOwnNumberedElementAndCopiesItsRecord) {
    expect_built([] { build_item(7, 0); },
                 [] {
                     const Item& m = ref<Item>(g_item);
                     return m.base.base.vtable == gaddr(vt_MilestoneItem) && m.number == 7 &&
                            m.owner == 0x1234 && str(m.first) == u"shot07_ms" &&
                            str(m.second) == u"picture_a" && m.required == 0 && m.frame.ptr.obj &&
                            m.unavailable.ptr.obj && !m.secondFrame.ptr.obj && m.numbered.ptr.obj &&
                            name_of(m.numbered.ptr.obj) == u"milestone_badge_7" &&
                            visible(u"milestone_badge_7") == 1 && visible(u"milestone_badge_3") == 0 &&
                            visible(u"milestone_badge_17") == 0 && visible(u"other") == 1 &&
                            visible(wn::kMilestoneFrame) == 1;
                 });
}

TEST_F(Milestones, AnItemIsAvailableWhenItsCountIsAtMostTheUnlockedCount) {
    // A fresh profile has nothing unlocked.
    const struct {
        s32 required;
        u8 available;
    } rows[] = {{0, 1}, {1, 0}, {-1, 1}};
    for (const auto& row : rows) {
        const s32 required = row.required;
        const u8 want = row.available;
        expect_built([required] { build_item(7, required); },
                     [want] { return ref<Item>(g_item).available == want; });
    }
}

// The milestone document with the given first strings and counts, in a data folder mounted
// where the list reads it.
void mount_document(const cvtest::TempDir& dir, const std::vector<std::pair<std::string, s32>>& records) {
    using docwriter::Writer;
    Writer w;
    std::vector<docwriter::Value> nodes;
    for (const auto& r : records)
        nodes.push_back(Writer::node(w.map_node({{narrow(wn::kMilestoneFirstKey), w.key_ref(r.first)},
                                                 {narrow(wn::kMilestoneSecondKey), w.key_ref("pic")},
                                                 {narrow(wn::kMilestoneCountKey), Writer::s32(r.second)}})));
    w.set_root({{narrow(wn::kMilestoneListKey), Writer::array(w.array_node(docwriter::NODE, 0, nodes))}});
    const auto bytes = w.file();
    const std::string doc = narrow(wn::kMilestoneDocument);
    std::ofstream(dir.file(doc.substr(doc.find('/') + 1)), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    SharedPtr backend{0, 0};
    f_003730dc(gaddr(&backend), 0, 0, 0, sp());
    WString root = text(std::u16string(dir.path().begin(), dir.path().end()) + u"/"), point = text(u"data");
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp()));
    f_0035ebdc(fs, gaddr(&backend), gaddr(&root), gaddr(&point), sp());
}

u32 g_list;
u32 g_template;
void build_list(s32 expected) {
    Tree t = tree(u"list");
    g_template = add_box(t.box, wn::kMilestoneTemplate);
    ref<UiElement>(g_template).value = expected;
    add_child(g_template, Kind::Rect, wn::kMilestoneFrame);
    add_box(g_template, wn::kMilestoneLabelHolder);
    g_list = storage(sizeof(List));
    WString name = text(u"milestones");
    f_000edf54(g_list, gaddr(&name), 0, gaddr(&t.box), StackArgs(sp(), {0x4321u}).sp);
}

TEST_F(Milestones, TheListBuildsItemsOnlyWhenTheTemplateExpectsTheRecordCount) {
    // The expected count: the record count builds the items;
    // one fewer, zero, or no document give an empty list with the template hidden.
    expect_built(
        [] {
            cvtest::TempDir dir;
            mount_document(dir, {{"shot07_ms", 0}, {"shot08_ms", 2}});
            build_list(2);
        },
        [] { return ref<List>(g_list).owner == 0x4321 && ref<List>(g_list).ownerAgain == 0x4321; });
    for (s32 expected : {1, 0, -1}) {
        const auto r = childstop::run([expected] {
            cvtest::TempDir dir;
            mount_document(dir, {{"shot07_ms", 0}, {"shot08_ms", 2}});
            build_list(expected);
            const List& l = ref<List>(g_list);
            const bool ok = l.base.vtable == gaddr(vt_MilestoneList) && l.items.begin == l.items.end &&
                            visible_in(g_list, wn::kMilestoneTemplate) == 0;
            std::_Exit(ok ? 0 : 1);
        });
        EXPECT_EQ(r.status, 0) << expected << r.out << r.err;
    }
    const auto r = childstop::run([] {
        build_list(2);  // nothing mounted: the document does not load
        const List& l = ref<List>(g_list);
        std::_Exit(l.items.begin == l.items.end ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace

// ---- damaged milestone documents ----

namespace {

using docwriter::Writer;
using Bytes = std::vector<uint8_t>;

Writer::Entries milestone(Writer& w, const std::string& first, s32 required) {
    return {{narrow(wn::kMilestoneFirstKey), w.key_ref(first)},
            {narrow(wn::kMilestoneSecondKey), w.key_ref("pic")},
            {narrow(wn::kMilestoneCountKey), Writer::s32(required)}};
}
// A writer holding three good records under the list key (its root not yet set).
std::vector<docwriter::Value> three(Writer& w) {
    std::vector<docwriter::Value> nodes;
    for (const auto& [first, n] :
         std::vector<std::pair<std::string, s32>>{{"a01_ms", 0}, {"a02_ms", 1}, {"a07_ms", 0}})
        nodes.push_back(Writer::node(w.map_node(milestone(w, first, n))));
    return nodes;
}
Bytes good_file(Writer& w) {
    w.set_root({{narrow(wn::kMilestoneListKey), Writer::array(w.array_node(docwriter::NODE, 0, three(w)))}});
    return w.file();
}
// The good file with one chunk's payload changed by `edit`, its hashes kept right.
Bytes with_chunk(const char* tag, const std::function<void(Bytes&)>& edit) {
    Writer w;
    good_file(w);
    auto chunks = w.chunks();
    for (auto& c : chunks)
        if (std::string(c.tag, 4) == tag) edit(c.payload);
    return Writer::assemble(chunks);
}
void put_word(Bytes& b, size_t at, u32 v) {
    if (at + 4 <= b.size()) std::memcpy(&b[at], &v, 4);
}

// The items the list builds from a document file: "n:number/required" of each, or "none".
std::string built_from(const cvtest::TempDir& dir, const Bytes& file) {
    const std::string doc = narrow(wn::kMilestoneDocument);
    std::ofstream(dir.file(doc.substr(doc.find('/') + 1)), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), long(file.size()));
    build_list(3);
    const List& l = ref<List>(g_list);
    std::string out;
    for (u32 a = l.items.begin; a != l.items.end; a += sizeof(SharedSlot)) {
        const u32 item = ref<SharedPtr>(a).obj;
        out += item ? std::to_string(ref<Item>(item).number) + "/" +
                          std::to_string(ref<Item>(item).required) + " "
                    : "null ";
    }
    if (visible_in(g_list, wn::kMilestoneTemplate) != 0) out += "template shown";
    return out.empty() ? "none" : out;
}

}  // namespace

TEST_F(Milestones, DamagedDocumentsGiveAnEmptyListOrItemsOfWhatReads) {
    struct Row {
        const char* damage;
        std::function<Bytes()> file;
        const char* items;
    };
    const std::vector<Row> rows = {
        {"none",
         [] {
             Writer w;
             return good_file(w);
         },
         "1/0 2/1 7/0 "},
        {"cut after the header",
         [] {
             Writer w;
             Bytes b = good_file(w);
             b.resize(8);
             return b;
         },
         "none"},
        {"cut in the middle",
         [] {
             Writer w;
             Bytes b = good_file(w);
             b.resize(b.size() / 2);
             return b;
         },
         "none"},
        {"a zero byte file", [] { return Bytes{}; }, "none"},
        {"stored hashes wrong",
         [] {
             Writer w;
             good_file(w);
             return Writer::assemble(w.chunks(), 2, false);
         },
         "none"},
        {"another magic",
         [] {
             Writer w;
             Bytes b = good_file(w);
             b[0] = 'X';
             return b;
         },
         "none"},
        {"list key holds a text",
         [] {
             Writer w;
             w.set_root({{narrow(wn::kMilestoneListKey), w.key_ref("x")}});
             return w.file();
         },
         "none"},
        {"list key missing",
         [] {
             Writer w;
             w.set_root({{"other", Writer::s32(3)}});
             return w.file();
         },
         "none"},
        {"records are numbers",
         [] {
             Writer w;
             w.set_root({{narrow(wn::kMilestoneListKey),
                          Writer::array(w.array_node(docwriter::S32, 0,
                                                     {Writer::s32(1), Writer::s32(2), Writer::s32(3)}))}});
             return w.file();
         },
         "0/0 0/0 0/0 "},
        {"members of other types",
         [] {
             Writer w;
             std::vector<docwriter::Value> nodes;
             for (int i = 0; i < 3; i++)
                 nodes.push_back(
                     Writer::node(w.map_node({{narrow(wn::kMilestoneFirstKey), Writer::s32(12)},
                                              {narrow(wn::kMilestoneCountKey), w.key_ref("five")}})));
             w.set_root(
                 {{narrow(wn::kMilestoneListKey), Writer::array(w.array_node(docwriter::NODE, 0, nodes))}});
             return w.file();
         },
         "0/0 0/0 0/0 "},
        {"a record node index past the node table",
         [] {
             Writer w;
             std::vector<docwriter::Value> nodes = three(w);
             nodes[1] = Writer::node(999);
             w.set_root(
                 {{narrow(wn::kMilestoneListKey), Writer::array(w.array_node(docwriter::NODE, 0, nodes))}});
             return w.file();
         },
         "1/0 0/0 7/0 "},  // the missing record reads as one without members
        // The first record's node placed far past the heap: it too reads as a record without members.
        {"node table entry past the heap",
         [] { return with_chunk("NODE", [](Bytes& p) { put_word(p, 4, 0x7ffffff8u << 3 | 1); }); },
         "0/0 2/1 7/0 "},
        {"node table cut to the root", [] { return with_chunk("NODE", [](Bytes& p) { p.resize(4); }); },
         "none"},
        {"heap cut short", [] { return with_chunk("HEAP", [](Bytes& p) { p.resize(p.size() / 3 & ~3u); }); },
         "none"},
        // A key count beyond the table's texts: the texts that are there are the keys.
        {"key table claims more keys",
         [] { return with_chunk("KEYS", [](Bytes& p) { put_word(p, 0, 0x10000000u); }); }, "1/0 2/1 7/0 "},
    };
    std::string want, got;
    for (const Row& row : rows) want += std::string(row.damage) + ": " + row.items + "\n";
    const auto r = childstop::run([&] {
        cvtest::TempDir dir;
        mount_document(dir, {});
        for (const Row& row : rows) std::printf("%s: %s\n", row.damage, built_from(dir, row.file()).c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want) << r.err;
}
