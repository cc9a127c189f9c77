// The upgrade station's widget factory: which element names make which widget under which
// layout, the follow-up of the count label and the trees, and the empty result otherwise.
#include "../widget_test_util.h"
#include "game/ui_widgets/stations/station_page_widgets.h"
#include "game/ui_widgets/stations/upgrade_station_data.h"
#include "game/ui_widgets/stations/upgrade_tree_layout.h"
#include "station_fixture.h"
#include "test_support.h"

using namespace stationtest;
namespace us = upgrade_station;

namespace {

// Holds the one reference the factory hands out, and nothing here gives it back: whoever calls
// make() has to release it.
struct Made {
    SharedPtr widget{};
    // The first word of an object is the address of its table of virtual functions, which tells
    // the widget classes apart. An empty result reads as 0.
    u32 vtable() const { return widget.obj ? ref<u32>(widget.obj) : 0; }
};

// Runs the factory on a fresh layout and element that carry nothing but their names. Both are
// released before returning, so a widget that still needs them has to hold references of its own.
Made make(Rig& r, const std::u16string& layout_name, const std::u16string& element_name,
          uitest::Kind kind = uitest::Kind::Plain) {
    SharedPtr layout = uitest::new_layout(layout_name);
    SharedPtr element = uitest::make(kind);
    uitest::set_name(element.obj, element_name);
    Made m;
    f_00084eac(gaddr(&m.widget), r.station, gaddr(&layout), gaddr(&element), sp());
    uitest::release(element);
    uitest::release(layout);
    return m;
}

}  // namespace

TEST(UpgradeWidgetFactory, ElementNamesPickTheWidgetUnderTheirLayouts) {
    wtest::environment();
    Rig r;
    r.points() = 7;
    struct Case {
        const char16_t* layout;
        const char16_t* element;
        u32* vtable;  // null: the empty result
    } cases[] = {
        {u"any_layout", us::kKindIcon, vt_KindIcon},
        {us::kPageBLayout, us::kKindIcon, vt_KindIcon},
        {u"any_layout", us::kPointsLabel, vt_CountLabel},
        {u"any_layout", us::kCategories, nullptr},          // only on page A
        {us::kPageALayout, us::kTreeElements[0], nullptr},  // only on page B
        {us::kPageBLayout, u"upg_tree_", nullptr},          // shorter than a literal
        {us::kPageBLayout, u"upg_tree_7", nullptr},         // one unit off
        {us::kPageBLayout, u"something", nullptr},
        {us::kPageBLayout, us::kTreeElements[2], vt_UpgradeTree},
    };
    // All cases share one station, so whatever an earlier case stored in it is still there for the
    // later ones.
    for (const Case& c : cases) {
        Made m = make(r, c.layout, c.element);
        if (c.vtable) {
            ASSERT_NE(m.widget.obj, 0u);
            EXPECT_EQ(m.vtable(), gaddr(c.vtable));
            // The word at offset 12 of the control block tells a block that owns a widget from the
            // plain one that comes with an empty result.
            EXPECT_EQ(load16(m.widget.ctrl + 12), widgetshared::OWNING_BLOCK_WORD);
        } else {
            EXPECT_EQ(m.widget.obj, 0u);
            ASSERT_NE(m.widget.ctrl, 0u) << "an empty result has a block of its own";
            EXPECT_EQ(load16(m.widget.ctrl + 12), widgetshared::PLAIN_BLOCK_WORD);
            // The one use belongs to the caller even though there is no widget.
            EXPECT_EQ(wtest::uses(m.widget), 1);
        }
        if (c.vtable == vt_UpgradeTree) {
            const UpgradeTree& t = ref<UpgradeTree>(m.widget.obj);
            EXPECT_EQ(t.station, r.station);
            // Checked with ASSERT because the next line reads the first root, which an empty list
            // does not have.
            ASSERT_EQ(t.roots.count(), 2u);
            EXPECT_EQ(str(ref<WString>(t.roots.begin)), us::kTrees[2].roots[0]);
            EXPECT_EQ(r.s().trees[2], m.widget.obj) << "the station keeps the tree of the kind";
        }
        // Done for empty results too, since their control block also has to be given back.
        shared_release(m.widget, sp());
    }
}

TEST(UpgradeWidgetFactory, TheCountLabelShowsThePointsAndTreesGetTheirLinks) {
    wtest::environment();
    Rig r;
    r.points() = 7;
    {
        SharedPtr layout = uitest::new_layout(u"any");
        SharedPtr texts = uitest::new_layout(u"texts");
        uitest::add(texts, uitest::Kind::Text, u"count_text");
        SharedPtr element = uitest::container(texts, us::kPointsLabel);
        SharedPtr w{};
        f_00084eac(gaddr(&w), r.station, gaddr(&layout), gaddr(&element), sp());
        const u32 text = ref<CountLabel>(w.obj).text.ptr.obj;
        ASSERT_NE(text, 0u);
        // The 7 set on the station shows right after creation, with no tick or other event sent to
        // the label.
        EXPECT_EQ(uitest::str(ref<UiTextElement>(text).text), u"7");
        // The widget is released before the elements it was made over.
        shared_release(w, sp());
        for (SharedPtr* p : {&element, &texts, &layout}) uitest::release(*p);
    }
    {
        // A tree element with the nodes of kind 5: the links reach the nodes in literal order.
        SharedPtr layout = uitest::new_layout(us::kPageBLayout);
        SharedPtr nodes = uitest::new_layout(u"nodes");
        // These three nodes are enough to see a link from both ends: p_health_1 is tied to each of
        // the other two.
        for (const char16_t* n : {u"p_health_1", u"p_energy_1", u"p_health_2"}) {
            SharedPtr looks = uitest::new_layout(u"looks");
            SharedPtr e = uitest::container(looks, n);
            uitest::append(nodes, e);
            uitest::release(e);
            uitest::release(looks);
        }
        // Element 5 of the table belongs to kind 5, so the factory takes the links from that
        // kind's list.
        SharedPtr element = uitest::container(nodes, us::kTreeElements[5]);
        SharedPtr w{};
        f_00084eac(gaddr(&w), r.station, gaddr(&layout), gaddr(&element), sp());
        ASSERT_NE(w.obj, 0u);
        // Copies the texts out while the node is still held, then gives the node back. An unknown
        // name gives an empty list, which would fail the comparisons below rather than read from
        // address 0.
        auto links_of = [&](const char16_t* n) {
            SharedPtr node{};
            WString name = uitest::text(n);
            f_00092f50(gaddr(&node), w.obj, gaddr(&name), 0, sp());
            uitest::free_text(name);
            std::vector<std::u16string> out;
            if (node.obj) {
                const StringVector& d = ref<UpgradeNode>(node.obj).dependencies;
                // The vector is a run of WString records from begin up to, but not including, end.
                for (u32 a = d.begin; a < d.end; a += sizeof(WString)) out.push_back(str(ref<WString>(a)));
            }
            f_000831f8(gaddr(&node), 0, 0, 0, sp());
            return out;
        };
        EXPECT_EQ(links_of(u"p_health_1"), (std::vector<std::u16string>{u"p_energy_1", u"p_health_2"}));
        // The link seen from its other side: p_health_1 lists p_energy_1, and p_energy_1 lists
        // p_health_1.
        EXPECT_EQ(links_of(u"p_energy_1"), std::vector<std::u16string>{u"p_health_1"});
        shared_release(w, sp());
        for (SharedPtr* p : {&element, &nodes, &layout}) uitest::release(*p);
    }
}

TEST(UpgradeWidgetFactory, PageButtonsAreLabelButtons) {
    // Run in a child process, so that a construction that ends the process shows up as a status
    // and error text here instead of stopping the whole run.
    const cvtest::RunResult res = cvtest::run_in_child([] {
        wtest::environment();
        // Allocated and never deleted, so no Rig destructor runs when the child exits and the
        // status reflects the construction alone.
        static Rig* r = new Rig;
        make(*r, us::kPageALayout, us::kNextButton);
    });
    // The label button's constructor is written: the page button is built through it.
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.err.find("untranslated function"), std::string::npos) << res.err;
}
