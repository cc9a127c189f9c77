// The unlock announcer: queued entries shown one after another (slide in, a 3000 ms hold, slide
// out) in unlock order, its queue across several blocks, the ticks that end a slide at once, and
// the texts of an entry's requirement and the template fillers.
#include <cmath>

#include "../core/counted_handles.h"
#include "game/gamedata/profile_keys.h"
#include "game/shell/state_types.h"
#include "profile_test_util.h"
#include "tools/unlock_definitions_writer.h"

using namespace pftest;
namespace pk = profilekeys;

namespace {

// Feeds the announcer by hand: push appends entry addresses to its block queue, tick sends it a
// notification through its virtual slot, and N reads the state that results. The mode runs 0 idle,
// 1 sliding in, 2 holding, 3 sliding out and back to 0, where the next queued entry can start. The
// fixture installs an announcer before every test, and some tests install further ones for
// themselves. The remaining tests cover the text functions, the shut-down and the release of
// shared members.
UnlockNotifier& N(u32 n) { return ref<UnlockNotifier>(n); }

// An entry of the test's own with a name.
struct FakeEntry {
    alignas(4) UnlockEntry e{};
    explicit FakeEntry(const std::u16string& name) {
        // These entries carry no condition: the queue tests need nothing but a name.
        e.condition.ptr = {0, 0};
        Text n(name);
        ps::copy_text(e.name, n.s, sp());
    }
    // The queue stores this bare address and takes no ownership, so the FakeEntry has to live
    // until the announcer has taken it off the queue.
    u32 addr() { return gaddr(&e); }
};

// What the record step does with the queue.
void push(u32 announcer, u32 entry) {
    BlockDeque& q = N(announcer).queue;
    // Works as push_back does in libstdc++'s deque. While the cursor is not on the block's last
    // slot, the word is stored and the cursor moves on. The last slot is left to f_001fd64c, which
    // also moves the queue on to a further block, so the cursor never rests on the block's end.
    // That call takes the address of the word to store, not the entry itself.
    if (q.back.cur != q.back.last - 4) {
        ref<u32>(q.back.cur) = entry;
        q.back.cur += 4;
    } else {
        f_001fd64c(gaddr(&q), gaddr(&entry), 0, 0, sp());
    }
}

// The elapsed milliseconds travel in the first payload word. Another code can be given to show
// that the announcer reacts to ticks alone; a result of 0 means the event was not consumed.
u32 tick(u32 announcer, s32 dt, s32 code = NOTE_TICK) {
    Notification n{0, code, {u32(dt), 0}};
    return lo32(vcall(announcer, STATE_SLOT_NOTIFY, gaddr(&n), 0, 0, sp()));
}

class Announcer : public testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        a = install_announcer();
    }
    u32 a = 0;
};

// The stack ticks every active state and asks whether it covers those below: the announcer
// answers both (it ticks through its notifications and covers nothing).
TEST_F(Announcer, AnswersTheStacksTickAndCoverQuestions) {
    s32 elapsed = 16;
    // Only the low byte carries the yes or no, so the rest of the register is masked off.
    EXPECT_EQ(lo32(vcall(a, STATE_SLOT_TICK, gaddr(&elapsed), 0, 0, sp())) & 0xFF, 0u);
    EXPECT_EQ(lo32(vcall(a, STATE_SLOT_OPAQUE, 0, 0, 0, sp())) & 0xFF, 0u);
}

TEST_F(Announcer, EntriesAreShownOneAfterAnotherInUnlockOrder) {
    FakeEntry e1(u"first"), e2(u"second"), e3(u"third");
    // All three are queued before the first tick, so the order of showing can come only from the
    // queue.
    for (FakeEntry* e : {&e1, &e2, &e3}) push(a, e->addr());
    std::vector<std::u16string> shown;
    std::vector<u32> hold_ticks, slide_ticks;
    s32 mode = N(a).mode;
    u32 in_mode = 0;
    // The limit ends the loop if the announcer gets stuck. Three entries need 3 * (20 + 188 + 20)
    // = 684 ticks and a few idle ones, far below 2000.
    for (int t = 0; t < 2000 && shown.size() <= 3; t++) {
        EXPECT_EQ(tick(a, 16), 0u) << "no event is consumed";
        if (N(a).mode == mode) {
            in_mode++;
            continue;
        }
        // The tick that leaves a mode belongs to it, hence the + 1: after 187 ticks only 2992 ms
        // of the hold have passed, and the 188th brings it to 3008 and ends it.
        if (mode == 2) hold_ticks.push_back(in_mode + 1);
        if (mode == 1 || mode == 3) slide_ticks.push_back(in_mode + 1);
        mode = N(a).mode;
        in_mode = 0;
        // The icon's name is the entry's name behind "icon_", which makes it a handy way to tell
        // which entry is on show.
        if (mode == 1) shown.push_back(wide(N(a).iconName));
        if (mode == 2) EXPECT_EQ(N(a).position, 0.0f);
        // Stops when the third entry has slid out again, so its own hold and slides are measured
        // too.
        if (shown.size() == 3 && mode == 0) break;
    }
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"icon_first", u"icon_second", u"icon_third"}));
    for (u32 h : hold_ticks) EXPECT_EQ(h, 188u) << "3000 ms at 16 ms a tick";
    for (u32 s : slide_ticks) EXPECT_EQ(s, 20u) << "320 pixels at 16 pixels a tick";
    EXPECT_EQ(N(a).mode, 0);
    EXPECT_TRUE(queued(a).empty());
}

TEST_F(Announcer, TheQueueGrowsPastItsBlocksAndKeepsItsOrder) {
    std::vector<FakeEntry*> entries;
    std::vector<u32> pushed;
    for (int i = 0; i < 700; i++) {
        // Allocated one by one because the queue keeps their addresses: objects stored in the
        // vector itself would move whenever it grew.
        entries.push_back(new FakeEntry(u"e" + wide(std::to_string(i))));
        push(a, entries.back()->addr());
        pushed.push_back(entries.back()->addr());
    }
    EXPECT_EQ(queued(a), pushed);
    for (int i = 0; i < 700; i++) {
        // Takes the next entry off the queue directly, without ticking through 700 slides and
        // holds.
        f_00201ba4(a, 1, 0, 0, sp());
        EXPECT_EQ(wide(N(a).iconName), u"icon_e" + wide(std::to_string(i)));
    }
    EXPECT_TRUE(queued(a).empty());
    for (FakeEntry* e : entries) delete e;
}

TEST_F(Announcer, TicksEndASlideOrAHoldAtOnceWhenTheyReachItsEnd) {
    FakeEntry e(u"x");
    push(a, e.addr());
    tick(a, 16);
    ASSERT_EQ(N(a).mode, 1);
    tick(a, 100000);
    EXPECT_EQ(N(a).mode, 2) << "one long tick slides in";
    EXPECT_EQ(N(a).position, 0.0f);
    // A timer already at 0 and a tick of 0 ms test the boundary itself: reaching the end exactly
    // is enough, it need not be passed.
    N(a).timer = 0;
    tick(a, 0);
    EXPECT_EQ(N(a).mode, 3) << "a hold of 0 ms ends";
    tick(a, 5, 9);
    EXPECT_EQ(N(a).mode, 3) << "other events change nothing";
    // Every ordered comparison with a NaN is false, so a slide that went on until the position
    // compared as past its end would never stop. It has to end whenever the position is not known
    // to be short of the end.
    N(a).position = std::nanf("");
    tick(a, 16);
    EXPECT_EQ(N(a).mode, 0) << "a position that is not a number ends the slide out";
    // The same entry may be queued again once it has been shown.
    push(a, e.addr());
    tick(a, 16);
    N(a).position = std::nanf("");
    tick(a, 16);
    EXPECT_EQ(N(a).mode, 2) << "and the slide in";
}

TEST_F(Announcer, TemplatesTakeTextsAndNumbersInTheirPlaceholders) {
    Text t(u"got {0} ({1}/{2:x})"), name(u"Gem");
    // Each call rewrites the text in place and fills one placeholder, leaving the others for later
    // calls: the name goes into {0}, then numbers go in by index, and {2:x} asks for hexadecimal,
    // so 255 becomes ff.
    f_00201aac(t.addr(), name.addr(), 0, 0, sp());
    s32 one = 12, two = 255;
    f_00202558(t.addr(), 1, gaddr(&one), 0, sp());
    f_00202558(t.addr(), 2, gaddr(&two), 0, sp());
    EXPECT_EQ(t.str(), u"got Gem (12/ff)");
    Text plain(u"no places");
    f_00201aac(plain.addr(), name.addr(), 0, 0, sp());
    f_00202558(plain.addr(), 1, gaddr(&one), 0, sp());
    EXPECT_EQ(plain.str(), u"no places");
}

// Looks the key up in the game's own texts. Expectations built with it check which text is chosen
// and do not depend on its wording.
std::u16string text_of(const std::u16string& key) {
    Text k(key);
    OutText out;
    f_00359ebc(out.addr(), lo32(f_0035a2ec(0, 0, 0, 0, sp())), k.addr(), 0, sp());
    return out.str();
}

TEST_F(Announcer, TheRequirementTextNamesWhatIsStillNeeded) {
    run_checked([] {
        Folders f;
        add_levels({u"l0"});
        using unlockdefs::narrow;
        write_host(f.data.file("unlocks.doc"), unlockdefs::document({
                                                   {"base", 0, {}, {}},
                                                   {"fifty", 2, {{narrow(pk::kParamCount), 50}}, {}},
                                                   {"five", 2, {{narrow(pk::kParamCount), 5}}, {}},
                                                   {"blocked", 2, {{narrow(pk::kParamCount), 1}}, {"base"}},
                                                   {narrow(pk::kUnlockBypassName), 0, {}, {}},
                                               }));
        const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
        // A new unlock is saved together with the profile, and the reports below unlock entries,
        // so the store is given an empty profile document first.
        ref<ProfileStore>(store).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
        const u32 table = store + offsetof(ProfileStore, unlocks);
        Text path(pk::kUnlockDefinitionsPath);
        f_00203080(table, path.addr(), 0, 0, sp());
        install_announcer();
        // For names the document defines only: the slot that comes back is read without a test for
        // zero.
        auto entry = [&](const std::u16string& n) {
            Text t(n);
            return ref<SharedPtr>(
                       lo32(f_00202e74(table + offsetof(UnlockTable, entries), t.addr(), 0, 0, sp())))
                .obj;
        };
        auto requirement = [&](const std::u16string& n) {
            OutText out;
            f_002035cc(out.addr(), entry(n), 0, 0, sp());
            return out.str();
        };
        // Twelve reports bring the count to 12, past the thresholds of "five" and "blocked" but
        // short of fifty.
        for (int i = 0; i < 12; i++) f_001fcf10(table, 0, 0, 0, sp());
        const std::u16string title = text_of(u"fifty" + std::u16string(pk::kEntryTitleSuffix));
        EXPECT_EQ(requirement(u"fifty"), title + u": 12/50");
        // Raises the word itself, to 12 + 61 = 73, so no report runs and no condition is tested;
        // only the text sees the higher count.
        for (int i = 0; i < 61; i++) ref<UnlockTable>(table).count68++;
        EXPECT_EQ(requirement(u"fifty"), title + u": 50/50") << "the count shown stops at the threshold";
        EXPECT_EQ(requirement(u"five"), text_of(u"five" + std::u16string(pk::kEntryHintSuffix)));
        // Nothing here unlocks "base", so the missing dependency is named in place of any count.
        EXPECT_EQ(requirement(u"blocked"), text_of(pk::kLockedByDependencyKey))
            << "even with its count reached";
        EXPECT_EQ(requirement(pk::kUnlockBypassName), text_of(pk::kBypassHintKey));
        OutText display;
        f_00200fac(display.addr(), entry(u"base"), 0, 0, sp());
        EXPECT_EQ(display.str(), text_of(u"base" + std::u16string(pk::kEntryTitleSuffix)));
    });
}

TEST_F(Announcer, AfterShutDownTheAccessorMakesNoAnnouncerAndUnlocksAreStillKept) {
    SharedPtr held{};
    // The accessor fills in a handle that holds a reference, which f_001fc5e4 gives back. Holding
    // it keeps the announcer alive through the shut-down call.
    f_00202338(gaddr(&held), 0, 0, 0, sp());
    EXPECT_EQ(held.obj, a);
    f_001fd1ac(held.obj, 0, 0, 0, sp());
    f_001fc5e4(gaddr(&held), 0, 0, 0, sp());
    SharedPtr after{};
    f_00202338(gaddr(&after), 0, 0, 0, sp());
    EXPECT_EQ(after.obj, 0u);
    // Releasing the empty handle is allowed, so a caller need not test what it got.
    f_001fc5e4(gaddr(&after), 0, 0, 0, sp());
}

// The announcer's shared members (its asset, its element tree, its icon element) are released
// once, by its destructor or at the shut-down, whichever comes first.
TEST_F(Announcer, ItsSharedMembersAreReleasedOnceWithItOrAtTheShutDown) {
    struct Member {
        const char* name;
        u32 offset;
    };
    const Member members[] = {{"asset", offsetof(UnlockNotifier, asset)},
                              {"element tree", offsetof(UnlockNotifier, root)},
                              {"icon", offsetof(UnlockNotifier, icon)}};
    std::vector<ktest::CountedRow> rows;
    for (const Member& m : members)
        for (const bool shut_down : {false, true}) {
            rows.push_back({shut_down ? m.name + std::string(", at the shut-down") : m.name,
                            [m](u32 o, u32 h) {
                                const u32 n = install_announcer();
                                // The word at o is scratch space that carries the announcer's
                                // address from this step to the next one.
                                ref<u32>(o) = n;
                                SharedPtr& member = ref<SharedPtr>(n + m.offset);
                                // The member's first value is set aside as plain words, without a
                                // new reference, since shared_copy writes over it. Releasing it
                                // afterwards drops the reference the member had, so that only the
                                // counted handle is left to observe.
                                SharedPtr empty = member;
                                shared_copy(member, ref<SharedPtr>(h));
                                shared_release(empty, sp());
                                return n + m.offset;
                            },
                            [shut_down](u32 o, u32) {
                                const u32 n = ref<u32>(o);
                                if (shut_down) {
                                    f_001fd1ac(n, 0, 0, 0, sp());
                                    // Slot 2 is the disposal. Counting it here, before the
                                    // destructor has run, pins the release to the shut-down; the
                                    // destructor that follows must not make it two.
                                    size_t disposals = 0;
                                    for (const ktest::Call& c : ktest::calls()) disposals += c.slot == 2;
                                    EXPECT_EQ(disposals, 1u)
                                        << "released at the shut-down, before the destructor";
                                }
                                // The destructor is called directly, not through the last
                                // reference, so the holder must first stop naming an announcer
                                // that is about to be gone.
                                ref<SharedPtr>(unlock_notifier_holder_addr()).obj = 0;
                                f_001fd8f4(n, 0, 0, 0, sp());
                            }});
        }
    ktest::expect_counted_rows(rows);
}

}  // namespace
