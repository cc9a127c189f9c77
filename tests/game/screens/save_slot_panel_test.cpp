// The save-slot description panel: an empty slot shows only its empty-slot elements; a slot in
// use whose saved documents cannot be read says so, keeps its in-use mark and leaves the profile
// file and the damaged files alone; the state operation picks titles, kind texts and the group shown.
#include <fstream>
#include <iterator>

#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/screens/front_end_names.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

// Drives the panel's refresh and state operation on a hand-laid record, then builds real panels
// through the constructor and checks that the same offsets get bound. The refresh f_000e6678 takes
// a slot index and settles HAS_SAVE and KIND from the profile store; the state operation
// f_000e63e8 turns those fields and a state number into visibility flags and texts. The fixture
// gives the shared store an empty profile document before each panel test, so a slot counts as in
// use only after f_001bd4cc marks it. Tests that depend on files or output run in a child process,
// whose printed line the parent compares.
constexpr u32 STATE = 84, GROUP1 = 188, GROUP2 = 200, EMPTY1 = 212, EMPTY2 = 284, SPECIAL1 = 224,
              SPECIAL2 = 296;
// Byte offsets into the panel record, each the start of a 12-byte shared slot. An element of the
// second group sits 72 bytes after its twin in the first: KIND1 236 + 72 = KIND2 308.
constexpr u32 KIND1 = 236, KIND2 = 308, TITLE1 = 248, TITLE2 = 320, TIME1 = 260, TIME2 = 332, LEVEL1 = 272,
              LEVEL2 = 344;
// HAS_SAVE is a single byte and KIND a signed word, where -1 means that no difficulty is known.
constexpr u32 HAS_SAVE = 392, KIND = 396;

u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }

// A panel whose slots hold text elements, with the state operation in its table.
struct Panel {
    std::vector<u32> words = std::vector<u32>(404 / 4, 0);
    // words[0] holds the address of this array, so a Panel must stay where it was built: a copy
    // would still point at the table of the original.
    u32 table[16] = {};
    u32 w() { return gaddr(words.data()); }
    Panel() {
        const u32 noop = ktest::stub_of("panel_slot", [](u32, u32, u32, u32, u32) -> u64 { return 0; });
        for (u32& e : table) e = noop;
        // Set after the fill, which would otherwise overwrite it. Only slot 8 runs real code; a
        // call through another slot lands in the stub and returns 0.
        table[8] = img(guest_addr_of(f_000e63e8));
        words[0] = gaddr(table);
        // Runs from 188 to 344 in steps of 12, which gives 14 slots: the two group containers and
        // six elements for each group. Text elements serve for all of them because shown() needs
        // only a visible flag and text_of() needs a text.
        for (u32 o = GROUP1; o <= LEVEL2; o += 12) ref<SharedPtr>(w() + o) = make(Kind::Text);
        ref<SharedPtr>(w() + 368) = uielem::empty_shared(sp());
    }
    // Reads the visible flag, the byte at offset 84 of the element, and not a field of the panel.
    u8 shown(u32 o) { return ref<u8>(ref<SharedPtr>(w() + o).obj + 84); }
    std::u16string text_of(u32 o) { return str(ref<UiTextElement>(ref<SharedPtr>(w() + o).obj).text); }
};

class SaveSlotPanelTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ref<ProfileStore>(store()).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
    }
};

TEST_F(SaveSlotPanelTest, AnEmptySlotShowsOnlyItsEmptySlotElements) {
    Panel p;
    ref<s32>(p.w() + STATE) = 1;
    f_000e6678(p.w(), 1, 0, 0, sp());
    EXPECT_EQ(ref<u8>(p.w() + HAS_SAVE), 0);
    // The bitwise AND is 1 only if both flags have their lowest bit set, so one line covers both
    // groups.
    EXPECT_EQ(p.shown(EMPTY1) & p.shown(EMPTY2), 1);
    for (u32 o : {SPECIAL1, SPECIAL2, TITLE1, TITLE2, KIND1, KIND2, TIME1, TIME2, LEVEL1, LEVEL2})
        EXPECT_EQ(p.shown(o), 0) << o;
    EXPECT_EQ(p.shown(GROUP1), 1) << "state 1 shows group 1";
    EXPECT_EQ(p.shown(GROUP2), 0);
}

TEST_F(SaveSlotPanelTest, AnUnreadableSlotSaysSoAndKeepsItsMark) {
    const auto r = childstop::run([] {
        Panel p;
        f_001bd4cc(store(), 2, 1, 0, sp());  // slot 2 in use, its documents nowhere
        f_000e6678(p.w(), 2, 0, 0, sp());
        WString want = screens::localised(u"MENU_SLOT_UNREADABLE", sp());
        // The result is a bool in the low byte; the mask drops the bits above it.
        const bool marked = lo32(f_001b95fc(store(), 2, 0, 0, sp())) & 0xFF;
        std::printf("%u %s %s %d kind shown %u %u\n", u32(ref<u8>(p.w() + HAS_SAVE)),
                    p.text_of(LEVEL1) == str(want) && p.text_of(LEVEL2) == str(want) ? "unreadable" : "other",
                    marked ? "marked" : "unmarked", ref<s32>(p.w() + KIND), u32(p.shown(KIND1)),
                    u32(p.shown(KIND2)));
        // _Exit ends the child without running destructors or the parent's test teardown, and it
        // need not flush stdio, so the line has to be flushed first.
        std::fflush(stdout);
        std::_Exit(0);
    });
    // No difficulty: the kind texts are hidden.
    EXPECT_EQ(r.out, "1 unreadable marked -1 kind shown 0 0\n") << r.err;
}

// A file that cannot be opened gives an empty vector, the same as an empty file. Callers that
// compare contents must therefore rule out the empty case themselves.
std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(SaveSlotPanelTest, AnUnreadableSlotLeavesTheProfileFileAsItWas) {
    // What lies in the slot's two files: nothing, bytes that are no document, or a cut file.
    const struct {
        const char* files;
        std::vector<uint8_t> bytes;  // empty: no files
    } rows[] = {
        {"absent", {}},
        {"garbage", std::vector<uint8_t>(64, 0xA5)},
        {"cut", {'D', 'D', 'O', 'C', 2, 0, 0, 0, 'S', 'T'}},
    };
    for (const auto& row : rows) {
        cvtest::TempDir dir;
        const auto r = childstop::run([&] {
            // The folder must be mounted before the slot is marked, because marking it writes
            // profile.sav there.
            mount_saves(dir);
            f_001bd4cc(store(), 2, 1, 0, sp());  // slot 2 in use: the profile is saved with its mark
            const std::string profile = dir.file("profile.sav");
            // Taken after the mark is saved and before the refresh, so a later difference can only
            // come from the steps in between.
            const auto before = file_bytes(profile);
            if (!row.bytes.empty())
                for (const char* suffix : {".start.sav", ".progress.sav"})
                    cvtest::write_bytes(dir.file(std::string("slot2") + suffix), row.bytes);
            Panel p;
            // A slot of a readable game shows its kind first: the refresh hides it again.
            ref<u8>(p.w() + HAS_SAVE) = 1;
            ref<s32>(p.w() + KIND) = 1;
            f_000e63e8(p.w(), 1, 0, 0, sp());
            const u32 kind_before = p.shown(KIND1);
            f_000e6678(p.w(), 2, 0, 0, sp());
            // Refreshing again, as the menu does on every entry of the page.
            f_000e6678(p.w(), 2, 0, 0, sp());
            const bool marked = lo32(f_001b95fc(store(), 2, 0, 0, sp())) & 0xFF;
            // Nothing saved is lost: a damaged file stays, under its name or set aside.
            bool kept = true;
            // The "absent" row wrote no files, so it has nothing to keep and the flag stays true.
            if (!row.bytes.empty())
                for (const char* suffix : {".start.sav", ".progress.sav"}) {
                    const std::string f = dir.file(std::string("slot2") + suffix);
                    kept = kept && (file_bytes(f) == row.bytes || file_bytes(f + ".damaged") == row.bytes);
                }
            // saved=1 shows that the first read found content; without it, same=1 could also mean
            // that the profile was missing both times. The last number adds both kind flags, so 0
            // means both are hidden.
            std::printf("saved=%d same=%d shown=%u marked=%d kept=%d kind=%u,%u\n", int(!before.empty()),
                        int(file_bytes(profile) == before), u32(ref<u8>(p.w() + HAS_SAVE)), int(marked),
                        int(kept), kind_before, u32(p.shown(KIND1)) + u32(p.shown(KIND2)));
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.out, "saved=1 same=1 shown=1 marked=1 kept=1 kind=1,0\n") << row.files << r.err;
        // Missing files are named once by their paths in the save folder, with the slot; files that
        // are there are named by the reader.
        const std::string progress = dir.file("slot2.progress.sav");
        const std::string missing = "[SAVE] missing file=" + progress + " backup=" + progress +
                                    ".bak: slot=2 is marked in use, but its game is not there\n";
        // The refresh ran twice, yet the message may occur once at most: the second search starts
        // just past the first match. For the garbage and cut rows it must not occur at all.
        const size_t at = r.err.find(missing);
        EXPECT_EQ(at != std::string::npos, row.bytes.empty()) << row.files << "\n" << r.err;
        if (at != std::string::npos) EXPECT_EQ(r.err.find(missing, at + 1), std::string::npos) << r.err;
    }
}

TEST_F(SaveSlotPanelTest, AnIndexOutsideTheSlotsShowsAnEmptySlot) {
    // Valid indices are 0 to 2, so 3 is the first one past the end, and -1 arrives as the unsigned
    // value 0xFFFFFFFF.
    for (s32 i : {-1, 3, 100}) {
        Panel p;
        // Preset to 1 so that the 0 expected below must have been written by the refresh.
        ref<u8>(p.w() + HAS_SAVE) = 1;
        f_000e6678(p.w(), u32(i), 0, 0, sp());
        EXPECT_EQ(ref<u8>(p.w() + HAS_SAVE), 0) << i;
    }
}

TEST_F(SaveSlotPanelTest, StateOperationPicksTitlesKindTextsAndGroup) {
    struct Case {
        const char16_t* title;
        s32 kind, state;
        bool special;
        const char16_t* kind_key;  // null: the kind texts keep their text
        s32 group1, group2;        // -1: unchanged
    } cases[] = {
        {u"Slot 1", 0, 0, false, u"MENU_MODE_0", 0, 1},
        {MenuNames::kFinishedGame, 2, 1, true, u"MENU_MODE_2", 1, 0},
        {u"Slot 2", 3, 2, false, nullptr, -1, -1},
    };
    for (const Case& c : cases) {
        Panel p;
        // 7 is neither shown nor hidden, so a group flag that the operation leaves alone can be
        // told from one it sets to 0 or 1.
        for (u32 o : {GROUP1, GROUP2}) ref<u8>(ref<SharedPtr>(p.w() + o).obj + 84) = 7;
        ref<u8>(p.w() + HAS_SAVE) = 1;
        ref<s32>(p.w() + KIND) = c.kind;
        WString t = text(c.title);
        // The title text is what decides the special case: the finished-game title brings up the
        // special element and hides the title, while "Slot 1" does the opposite.
        f_0032222c(ref<SharedPtr>(p.w() + TITLE1).obj, gaddr(&t), 0, 0, sp());
        WString before = text(u"before");
        // A marker text: kind 3 has no text of its own, so "before" must survive there, while
        // kinds 0 and 2 must replace it.
        for (u32 o : {KIND1, KIND2}) f_0032222c(ref<SharedPtr>(p.w() + o).obj, gaddr(&before), 0, 0, sp());
        f_000e63e8(p.w(), u32(c.state), 0, 0, sp());
        SCOPED_TRACE(c.state);
        EXPECT_EQ(p.shown(SPECIAL1), c.special);
        EXPECT_EQ(p.shown(TITLE2), !c.special);
        EXPECT_EQ(p.shown(EMPTY1), 0);
        const std::u16string kind_text = c.kind_key ? str(screens::localised(c.kind_key, sp())) : u"before";
        EXPECT_EQ(p.text_of(KIND1), kind_text);
        EXPECT_EQ(p.text_of(KIND2), kind_text);
        EXPECT_EQ(p.shown(LEVEL2), 1);
        // The state is stored even for state 2, which changes neither group.
        EXPECT_EQ(ref<s32>(p.w() + STATE), c.state);
        EXPECT_EQ(p.shown(GROUP1), c.group1 < 0 ? 7 : c.group1);
        EXPECT_EQ(p.shown(GROUP2), c.group2 < 0 ? 7 : c.group2);
    }
}

}  // namespace

namespace {

// Builds one slot group under root with the child names the panel's constructor looks up. Both
// groups use the same child names, so only the enclosing box tells them apart; frame adds the
// picture element.
u32 group(const SharedPtr& root, const std::u16string& name, bool frame) {
    const u32 g = add_box(root, name);
    add_child(g, Kind::Rect, u"slot_empty");
    add_child(g, Kind::Rect, u"slot_special");
    for (const char16_t* n : {u"slot_title", u"slot_kind", u"slot_time", u"slot_level"})
        add_child(g, Kind::Text, n);
    if (frame) add_child(g, Kind::Rect, u"slot_picture");
    return g;
}

class SaveSlotLayoutTest : public UiTest {};

TEST_F(SaveSlotLayoutTest, BothGroupsBindTheirSlotsAndTheirTextsAreMarkedChanged) {
    // The second group is optional: the round without it checks that its slots stay null while the
    // first group binds as usual.
    for (bool second_group : {true, false}) {
        Tree t = tree(u"slot_panel_0");
        group(t.box, u"slot_group_on", true);
        if (second_group) group(t.box, u"slot_group_off", false);
        const u32 w = storage(404);
        WString name = text(u"slot_panel_0");
        f_000ef2b8(w, gaddr(&name), 0, gaddr(&t.box), sp());
        free_text(name);
        SCOPED_TRACE(second_group);
        EXPECT_EQ(ref<u32>(w), gaddr(screens::vt_DualGroupScreen));
        EXPECT_TRUE(lo32(vcall(w, 4, screens::WidgetTypeId::SaveSlotPanel, 0, 0, sp())) & 0xFF);
        // Each row gives a slot's byte offset, the name of the element expected in it, and whether
        // it belongs to the second group.
        const struct {
            u32 offset;
            const char16_t* name;
            bool second;
        } slots[] = {
            {188, u"slot_group_on", false}, {212, u"slot_empty", false},   {224, u"slot_special", false},
            {236, u"slot_kind", false},     {248, u"slot_title", false},   {260, u"slot_time", false},
            {272, u"slot_level", false},    {356, u"slot_picture", false}, {200, u"slot_group_off", true},
            {284, u"slot_empty", true},     {308, u"slot_kind", true},     {344, u"slot_level", true}};
        for (const auto& s : slots) {
            const u32 e = ref<SharedPtr>(w + s.offset).obj;
            if (s.second && !second_group) {
                EXPECT_EQ(e, 0u) << s.offset;
                continue;
            }
            // An assertion, since name_of would otherwise read through a null address.
            ASSERT_NE(e, 0u) << s.offset;
            EXPECT_EQ(name_of(e), s.name) << s.offset;
        }
        // Byte 184 of a text element is its changed mark; the four offsets are the first group's
        // kind, title, time and level.
        for (u32 o : {236u, 248u, 260u, 272u}) EXPECT_EQ(ref<u8>(ref<SharedPtr>(w + o).obj + 184), 1) << o;
        EXPECT_EQ(ref<u8>(w + 392), 0);
        EXPECT_EQ(ref<SharedPtr>(w + 368).obj, 0u);
        EXPECT_EQ(str(ref<WString>(w + 124)), u"slot_press");
        EXPECT_EQ(str(ref<WString>(w + 164)), u"slot_toggle");
        f_000e1fdc(w, 0, 0, 0, sp());
    }
}

}  // namespace
