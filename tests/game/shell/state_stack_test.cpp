// The application state stack: push, insert, replace, remove and clear, the notifications the
// states receive, the lazily rebuilt active list that update, draw, tick and notify reach, the
// context the states enter with, and teardown. The states are doubles built on the state base
// with a table of host functions that log every call.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/types.h"
#include "game/shell/state_types.h"
#include "game/ui_toolkit/bindings_layout.h"

namespace {

// Drives the stack through its functions and checks three views of the result: the text journal
// the doubles write, the order of the entry vectors and the counts in the control blocks. A test
// makes named doubles, pushes them, calls log() to throw away what the preparation wrote, runs an
// operation and reads log() again. The doubles keep their records on the host side, so these can
// still be read after a state is deleted. TearDown destroys the stack before it releases the
// references the test holds, and a test that destroys the stack itself must set `stack` to 0.
u32 sp() { return ktest::gsp(); }

// ---- test states ----

// Behaviour and record of one double, on the host side.
struct Double {
    std::string name;
    bool opaque = false;
    bool tick_answer = false;
    std::set<s32> consumes;            // codes the notify answers true for
    std::function<void(s32)> on_note;  // runs inside notify
    std::function<void()> on_update;   // runs inside update
    int deletes = 0;
    int opaque_queries = 0;
    std::vector<Notification> notes;  // every record notify received
};

// The base must stay the first member: the stack sees only the address of the AppState, and
// host_of reads that same address as a DoubleState to find the host record.
struct DoubleState {
    AppState base;
    u32 host;  // the Double
};

// One list shared by all doubles, so the order of calls across different states can be compared as
// a single string.
std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}
Double& host_of(u32 state) { return *ptr<Double>(ref<DoubleState>(state).host); }
void note(u32 state, const std::string& what) { journal().push_back(host_of(state).name + ":" + what); }

u64 double_destroy(u32 r0, u32, u32, u32, u32 s) { return f_0034dbbc(r0, 0, 0, 0, s); }
// The name and the counter are reached through the state's memory, so both are used before the
// base destructor runs and the block is freed.
u64 double_delete(u32 r0, u32, u32, u32, u32 s) {
    note(r0, "delete");
    host_of(r0).deletes++;
    f_0034dbbc(r0, 0, 0, 0, s);
    return f_0027e660(r0, 0, 0, 0, s);
}
// The record is stored and logged before on_note runs, so calls the handler makes on the stack
// appear in the journal after the code that caused them. The host reference `d` stays usable
// whatever the handler does to the state, because the answer is read from the Double and not from
// the state's memory.
u64 double_notify(u32 r0, u32 record, u32 code, u32, u32) {
    const auto& n = ref<Notification>(record);
    EXPECT_EQ(n.code, s32(code)) << "the code argument repeats the record's";
    Double& d = host_of(r0);
    d.notes.push_back(n);
    note(r0, std::to_string(n.code));
    if (d.on_note) d.on_note(n.code);
    return ret(d.consumes.count(n.code) ? 1 : 0);
}
u64 double_update(u32 r0, u32 second, u32, u32, u32) {
    note(r0, "update" + std::to_string(second));
    if (host_of(r0).on_update) host_of(r0).on_update();
    return ret(r0);
}
u64 double_draw(u32 r0, u32 a, u32 b, u32, u32) {
    note(r0, "draw" + std::to_string(a) + "," + std::to_string(b));
    return ret(r0);
}
// The milliseconds arrive as the address of a value and the second argument as a plain number.
// With 16 stored at that address and 5 passed, the journal reads "tick16,5".
u64 double_tick(u32 r0, u32 ms, u32 second, u32, u32) {
    note(r0, "tick" + std::to_string(ref<u32>(ms)) + "," + std::to_string(second));
    return ret(host_of(r0).tick_answer ? 1 : 0);
}
// Queries are counted and not logged, so a test can tell how often the active list was rebuilt
// without extra words in the expected journals.
u64 double_opaque(u32 r0, u32, u32, u32, u32) {
    host_of(r0).opaque_queries++;
    return ret(host_of(r0).opaque ? 1 : 0);
}
// The base enter reads the view size, so it runs only when the context holds a view. With the
// fixture's empty context the journal shows "enter" alone; with a view, the size notification,
// code 9, follows it.
u64 double_enter(u32 r0, u32 context, u32, u32, u32 s) {
    note(r0, "enter");
    if (ref<SharedPtr>(context).obj) f_0034dbc4(r0, context, 0, 0, s);
    return ret(r0);
}

u32 double_vtable() {
    static u32 table[8];
    // Stub addresses belong to one load generation. The table is filled on first use and again
    // whenever the generation changes, and its address stays the same because the array is static.
    static u32 built_for = ~0u;
    if (built_for != ktest::load_generation()) {
        // The order here is the slot order of the state's table; a function moved in this list
        // would answer a different virtual call.
        const fn_t fns[8] = {double_destroy, double_delete, double_notify, double_update,
                             double_draw,    double_tick,   double_opaque, double_enter};
        for (int i = 0; i < 8; i++) table[i] = ktest::stub_of("test_state_slot", fns[i]);
        built_for = ktest::load_generation();
    }
    return gaddr(table);
}

// ---- shared pointers held by the test ----

// The release every holder performs; the blocks here never own their object.
void release(SharedPtr& p) {
    // Each holder counts in both fields, so both go down on every release. The object is deleted
    // when the use count at +4 reaches zero, the block freed when the count at +8 does. A holder
    // with an empty object skips the delete but still gives up its block.
    if (--ref<s32>(p.ctrl + 4) == 0 && p.obj) vcall(p.obj, STATE_SLOT_DELETE, 0, 0, 0, sp());
    if (--ref<s32>(p.ctrl + 8) == 0) f_0027e660(p.ctrl, 0, 0, 0, sp());
    p = {0, 0};
}
// Reads the use count only. It needs a live control block, so it cannot be asked about an entry
// that was already dropped.
s32 uses(const SharedPtr& p) { return ref<s32>(p.ctrl + 4); }

// ---- fixture ----

class StateStackTest : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        journal().clear();
        stack = lo32(f_0027e8e8(sizeof(StateStack), 0, 0, 0, sp()));
        // What the constructor does before it registers its action with the UI bindings.
        auto& s = st();
        // Zero the fields first: this gives empty vectors, and the two calls below then give root
        // and context an empty object with a control block of their own.
        s = {};
        s.vtable = gaddr(vt_StateStack);
        f_00388350(gaddr(&s.root), 0, 0, 0, sp());
        f_00388350(gaddr(&s.context), 0, 0, 0, sp());
        s.dirty = 1;
    }
    void TearDown() override {
        if (stack) f_0034fa54(stack, 0, 0, 0, sp());
        // Dropped entries were set to {0, 0} by release, so the check on ctrl keeps them from
        // being released twice.
        for (auto& [name, e] : held)
            if (e.ctrl) release(e);
    }

    StateStack& st() { return ref<StateStack>(stack); }

    // A new state held by the test through its own shared pointer.
    u32 make(const std::string& name) {
        // Making a name a second time reuses its Double, so counters such as deletes carry on from
        // the earlier state. The map never moves its nodes, which is why the address stored in the
        // state below stays good.
        auto& d = doubles[name];
        d.name = name;
        const u32 obj = lo32(f_0027e8e8(sizeof(DoubleState), 0, 0, 0, sp()));
        f_0034db90(obj, 0xD0, 0, 0, sp());
        // Must follow the base constructor, which writes its own table address into this field.
        ref<DoubleState>(obj).base.vtable = double_vtable();
        ref<DoubleState>(obj).host = gaddr(&d);
        const u32 block = lo32(f_0027e8e8(16, 0, 0, 0, sp()));
        // One use and one weak count, both standing for the test's reference in `held`. Each entry
        // the stack stores raises the use count by one.
        ref<SharedControlBlock>(block) = {0, 1, 1, 16, 0, 0};
        held[name] = {obj, block};
        return obj;
    }
    u32 entry(const std::string& name) { return gaddr(&held[name]); }
    // Answers 0 once the name was dropped. A test that needs the address afterwards saves it
    // before the drop or reads it from the states vector.
    u32 state(const std::string& name) { return held[name].obj; }
    // The test gives up its own reference: the stack's are the only ones left.
    void drop(const std::string& name) { release(held[name]); }

    void push_top(const std::string& n) { f_0034ef98(stack, entry(n), 0, 0, sp()); }
    void push_below(const std::string& n) { f_0034f5a0(stack, entry(n), 0, 0, sp()); }

    std::string names(const StateVector& v) {
        std::string out;
        // An entry is 8 bytes: the object's address, then the control block's. Every entry must
        // hold an object, since its name is read through it.
        for (u32 e = v.begin; e != v.end; e += 8) out += host_of(ref<SharedPtr>(e).obj).name;
        return out;
    }
    std::string order() { return names(st().states); }
    std::string active() { return names(st().active); }
    // The journal since the last call, space-separated.
    static std::string log() {
        // Reading empties the journal, so each expected string covers only the calls since the
        // previous log(). Many tests call it just for that effect.
        std::string out;
        for (const auto& j : journal()) out += (out.empty() ? "" : " ") + j;
        journal().clear();
        return out;
    }
    void update(u32 second = 0) { f_0034eb54(stack, 0, second, 0, sp()); }

    u32 stack = 0;
    std::map<std::string, Double> doubles;
    std::map<std::string, SharedPtr> held;
};

// ---- the state base ----

TEST_F(StateStackTest, StateBaseConstructsEmptyAndEntersWithTheViewSize) {
    const u32 obj = lo32(f_0027e8e8(sizeof(DoubleState), 0, 0, 0, sp()));
    // Fill the block with a pattern first, so the zero checks below prove that the constructor
    // writes these fields.
    std::memset(ptr<void>(obj), 0xAB, sizeof(DoubleState));
    EXPECT_EQ(lo32(f_0034db90(obj, 0x1234, 0, 0, sp())), obj);
    const AppState& a = ref<AppState>(obj);
    EXPECT_EQ(a.vtable, gaddr(vt_AppState));
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, 0);
    EXPECT_EQ(a.owner, 0u);
    EXPECT_EQ(a.descriptor, 0x1234u);
    f_0027e660(obj, 0, 0, 0, sp());

    const u32 s = make("A");
    StateContextView view{};
    view.width = 800;
    view.height = 480;
    SharedPtr context{gaddr(&view), 0};
    // Calls the base enter directly, so no "enter" is logged; the size still reaches the double
    // because the base sends it through the state's own notify.
    f_0034dbc4(s, gaddr(&context), 0, 0, sp());
    EXPECT_EQ(ref<AppState>(s).width, 800);
    EXPECT_EQ(ref<AppState>(s).height, 480);
    ASSERT_EQ(doubles["A"].notes.size(), 1u);
    const Notification& n = doubles["A"].notes[0];
    EXPECT_EQ(n.code, NOTE_VIEW_SIZE);
    EXPECT_EQ(n.payload[0], 800u);
    EXPECT_EQ(n.payload[1], 480u);
    EXPECT_NE(n.name, 0u);
}

// ---- pushes ----

TEST_F(StateStackTest, PushOnTopNotifiesAndTheFirstPushBecomesTheRoot) {
    make("A");
    make("B");
    push_top("A");
    // Code 7 follows enter, and 5 tells a state it is now the top. In the later journals 6 tells a
    // state it stops being the top, 8 that it was removed, and 9 carries the view size.
    EXPECT_EQ(log(), "A:enter A:7 A:5");
    EXPECT_EQ(st().root.ptr.obj, state("A"));
    EXPECT_EQ(ref<AppState>(state("A")).owner, stack);
    EXPECT_EQ(st().dirty, 1);

    // Cleared by hand, so the check after the second push shows that this push sets the flag
    // again.
    st().dirty = 0;
    push_top("B");
    EXPECT_EQ(log(), "A:6 B:enter B:7 B:5");
    EXPECT_EQ(order(), "AB");
    EXPECT_EQ(st().root.ptr.obj, state("A")) << "the root stays the first push";
    EXPECT_EQ(ref<AppState>(state("B")).owner, stack);
    EXPECT_EQ(st().dirty, 1);
    EXPECT_EQ(uses(held["A"]), 3) << "the test, the states vector and the root";
    EXPECT_EQ(uses(held["B"]), 2);
}

TEST_F(StateStackTest, PushBelowRootLandsBeneathItAndTheRootSeesCodesSixAndFive) {
    for (const char* n : {"R", "X", "Y"}) make(n);
    push_top("R");
    log();
    push_below("X");
    // The new state goes beneath R, yet R is the one told 6 and then 5: this push notifies the
    // last entry before and after the insertion, and the last entry is R both times.
    EXPECT_EQ(log(), "R:6 X:enter X:7 R:5");
    push_below("Y");
    EXPECT_EQ(log(), "R:6 Y:enter Y:7 R:5");
    // Each push lands directly under the root, so the later Y lies above the earlier X.
    EXPECT_EQ(order(), "XYR");
    EXPECT_EQ(st().root.ptr.obj, state("R"));
    EXPECT_EQ(ref<AppState>(state("Y")).owner, stack);
}

// Only a push on top makes a root. Without one there is nothing to go beneath, so the new state
// becomes the last entry and takes 5 itself.
TEST_F(StateStackTest, PushBelowRootWithoutARootAppendsAndMakesNoRoot) {
    make("A");
    make("B");
    push_below("A");
    EXPECT_EQ(log(), "A:enter A:7 A:5");
    push_below("B");
    EXPECT_EQ(log(), "A:6 B:enter B:7 B:5");
    EXPECT_EQ(order(), "AB");
    EXPECT_EQ(st().root.ptr.obj, 0u);
}

// ---- insert above ----

TEST_F(StateStackTest, InsertAboveNotifiesOnlyAroundTheCurrentTop) {
    for (const char* n : {"R", "X", "Y", "Z", "W", "V"}) make(n);
    push_top("R");
    push_below("X");
    push_below("Y");
    log();
    // The current top is the state just below the root.
    f_0034f4bc(stack, entry("Y"), entry("Z"), 0, sp());
    EXPECT_EQ(log(), "Y:6 Z:enter Z:7 Z:5");
    EXPECT_EQ(order(), "XYZR");
    f_0034f4bc(stack, entry("X"), entry("W"), 0, sp());
    // X is not the current top when W goes above it, so neither code 6 nor code 5 is sent; Z, just
    // below the root, stays the top.
    EXPECT_EQ(log(), "W:enter W:7");
    EXPECT_EQ(order(), "XWYZR");
    EXPECT_EQ(ref<AppState>(state("W")).owner, stack);

    // Above a state that is not on the stack: on top, nothing written past the end.
    make("Q");
    f_0034f4bc(stack, entry("Q"), entry("V"), 0, sp());
    EXPECT_EQ(order(), "XWYZRV");
    // Five entries became six, 48 bytes: the unknown position was treated as the end and exactly
    // one entry was added.
    EXPECT_EQ(st().states.end - st().states.begin, 6u * 8);
}

// ---- insert at the bottom ----

TEST_F(StateStackTest, InsertAtTheBottomGoesBeneathEverythingAndIsTheTopOnlyBelowABottomRoot) {
    for (const char* n : {"R", "X", "B", "C"}) make(n);
    state_stack_insert_bottom(stack, entry("B"), sp());
    EXPECT_EQ(log(), "B:enter B:7 B:5") << "alone on the stack: the top";
    EXPECT_EQ(ref<AppState>(state("B")).owner, stack);
    EXPECT_EQ(st().dirty, 1);
    EXPECT_EQ(st().root.ptr.obj, 0u) << "no root made";

    st().dirty = 0;
    // B is already on the stack, but it was inserted at the bottom, which makes no root. R is
    // therefore the first push on top and becomes the root above it.
    push_top("R");    // the root: the first push on top
    push_below("X");  // the top, just below the root
    log();
    state_stack_insert_bottom(stack, entry("C"), sp());
    EXPECT_EQ(order(), "CBXR");
    EXPECT_EQ(log(), "C:enter C:7") << "beneath the top: no top change";
    EXPECT_EQ(st().dirty, 1);
    EXPECT_EQ(uses(held["C"]), 2) << "the test and the states vector";
}

// With R at the bottom nothing lies below the root, so there is no current top to hear 6. After
// the insertion B sits just below R and gets 5, while T, though last in the vector, is told
// nothing.
TEST_F(StateStackTest, InsertAtTheBottomBeneathARootAtTheBottomMakesTheNewStateTheTop) {
    for (const char* n : {"R", "T", "B"}) make(n);
    push_top("R");
    push_top("T");
    log();
    state_stack_insert_bottom(stack, entry("B"), sp());
    EXPECT_EQ(order(), "BRT");
    EXPECT_EQ(log(), "B:enter B:7 B:5") << "just below the root: the current top";
}

// ---- replace ----

TEST_F(StateStackTest, ReplaceSwapsEveryEntryOfTheStateAndNotifiesBoth) {
    for (const char* n : {"R", "X", "Y", "N"}) make(n);
    push_top("R");
    push_below("X");
    push_below("Y");
    push_below("Y");  // twice on the stack
    log();
    st().dirty = 0;
    f_0034f318(stack, entry("Y"), entry("N"), 0, sp());
    // Y holds two entries but hears 6 and 8 once, and N enters once. Notifications go to the
    // state, while the swap and the counts go by entry: N ends with 3 uses, one for the test and
    // two for the stack.
    EXPECT_EQ(log(), "Y:6 Y:8 N:enter N:7 N:5");
    EXPECT_EQ(order(), "XNNR");
    EXPECT_EQ(ref<AppState>(state("Y")).owner, 0u);
    EXPECT_EQ(ref<AppState>(state("N")).owner, stack);
    EXPECT_EQ(uses(held["Y"]), 1) << "both of the stack's references released";
    EXPECT_EQ(uses(held["N"]), 3);
    EXPECT_EQ(st().dirty, 1);

    // Replacing a state that is not the top: no code 6, and code 5 only for a new top.
    f_0034f318(stack, entry("X"), entry("Y"), 0, sp());
    EXPECT_EQ(log(), "X:8 Y:enter Y:7");
    EXPECT_EQ(order(), "YNNR");
}

TEST_F(StateStackTest, ReplaceByItselfOrOfAStateNotOnTheStackDoesNothing) {
    for (const char* n : {"A", "B", "C"}) make(n);
    push_top("A");
    log();
    // Rebuilds the active list, which clears the dirty flag the push had set. A flag still at 0
    // afterwards then proves that the replacement did nothing.
    f_0034e8e8(stack, 0, 0, 0, sp());
    f_0034f318(stack, entry("A"), entry("A"), 0, sp());
    EXPECT_EQ(log(), "");
    EXPECT_EQ(st().dirty, 0);

    f_0034f318(stack, entry("B"), entry("C"), 0, sp());
    SharedPtr empty{};
    // An empty slot here has a control block but no object, unlike a zeroed SharedPtr, so release
    // can free the block afterwards without a delete call.
    f_00388350(gaddr(&empty), 0, 0, 0, sp());
    f_0034f318(stack, gaddr(&empty), entry("C"), 0, sp());
    release(empty);
    EXPECT_EQ(log(), "") << "no removal told to a state that is not on the stack, no crash on an empty slot";
    EXPECT_EQ(order(), "A");
    EXPECT_EQ(ref<AppState>(state("C")).owner, 0u);
    EXPECT_EQ(st().dirty, 0);
}

// ---- remove ----

TEST_F(StateStackTest, RemoveTellsTheStateAndTheNewLastEntry) {
    for (const char* n : {"R", "X", "Y"}) make(n);
    push_top("R");
    push_below("X");
    push_below("Y");
    log();
    f_0034fa70(stack, entry("X"), 0, 0, sp());  // not the top: only told it is removed
    EXPECT_EQ(log(), "X:8");
    EXPECT_EQ(order(), "YR");
    push_below("X");
    push_below("X");  // twice
    log();
    f_0034fa70(stack, entry("X"), 0, 0, sp());  // the current top (just below the root)
    // The stack was Y X X R, so X was the current top and hears 6. Code 5 then goes to R, the last
    // entry, and not to Y, which now lies just below the root. Both entries of X go with a single
    // code 8.
    EXPECT_EQ(log(), "X:6 X:8 R:5");
    EXPECT_EQ(order(), "YR");
    EXPECT_EQ(ref<AppState>(state("X")).owner, 0u);
    EXPECT_EQ(uses(held["X"]), 1) << "every entry of the state released";
    EXPECT_EQ(st().dirty, 1);
}

TEST_F(StateStackTest, RemovingAStateNotOnTheStackChangesNothing) {
    for (const char* n : {"A", "B"}) make(n);
    push_top("A");
    f_0034e8e8(stack, 0, 0, 0, sp());
    log();
    // An owner that is neither 0 nor this stack: if a removal cleared the field or took the state
    // for its own, the check below would show it.
    ref<AppState>(state("B")).owner = 0x4444;  // on some other stack
    f_0034fa70(stack, entry("B"), 0, 0, sp());
    // This form takes the state's address itself, where the one above takes the address of a
    // shared pointer.
    f_0034fca8(stack, state("B"), 0, 0, sp());
    EXPECT_EQ(log(), "");
    EXPECT_EQ(ref<AppState>(state("B")).owner, 0x4444u);
    EXPECT_EQ(order(), "A");
    EXPECT_EQ(st().dirty, 0);
}

TEST_F(StateStackTest, RemoveByPointerWorksWhenTheStackHoldsTheOnlyReference) {
    for (const char* n : {"A", "B"}) make(n);
    push_below("A");
    push_below("B");
    // Save the address first, since drop empties the entry that state() reads. From then on the
    // vector's reference is the only one keeping B alive.
    const u32 b = state("B");
    drop("B");
    log();
    f_0034fca8(stack, b, 0, 0, sp());
    EXPECT_EQ(log(), "B:6 B:8 A:5 B:delete") << "the state lives until the removal is complete";
    EXPECT_EQ(order(), "A");
    EXPECT_EQ(doubles["B"].deletes, 1);
}

// ---- clear to root ----

TEST_F(StateStackTest, ClearToRootRemovesEverythingBelowTheRoot) {
    for (const char* n : {"R", "T", "X", "Y"}) make(n);
    push_top("R");
    push_top("T");
    push_below("X");
    push_below("Y");
    EXPECT_EQ(order(), "XYRT");
    log();
    f_0034f714(stack, 0, 0, 0, sp());
    // T, the last entry, hears 6 although it stays on the stack, and no state is told 5
    // afterwards. X and Y lie below R in X Y R T, so only these two are removed, from the bottom
    // up.
    EXPECT_EQ(log(), "T:6 X:8 Y:8");
    EXPECT_EQ(order(), "RT");
    EXPECT_EQ(ref<AppState>(state("X")).owner, 0u);
    EXPECT_EQ(ref<AppState>(state("T")).owner, stack);
    EXPECT_EQ(uses(held["X"]), 1);

    // With the root at the bottom nothing goes; only the last entry hears code 6.
    f_0034f714(stack, 0, 0, 0, sp());
    EXPECT_EQ(log(), "T:6");
    EXPECT_EQ(order(), "RT");
}

TEST_F(StateStackTest, ClearToRootWithoutARootEmptiesTheStack) {
    for (const char* n : {"A", "B", "C"}) make(n);
    for (const char* n : {"A", "B", "C"}) push_below(n);
    log();
    f_0034f714(stack, 0, 0, 0, sp());
    // With no root to stop at, the removal takes all three entries. C hears both codes: 6 as the
    // last entry, then 8 when its turn comes.
    EXPECT_EQ(log(), "C:6 A:8 B:8 C:8");
    EXPECT_EQ(order(), "");
    f_0034f714(stack, 0, 0, 0, sp());
    EXPECT_EQ(log(), "") << "an empty stack has no top to tell";
}

// ---- the current top ----

TEST_F(StateStackTest, TopChecksUseTheStateJustBelowTheRoot) {
    for (const char* n : {"R", "T", "X"}) make(n);
    push_top("R");
    push_top("T");
    log();
    // The root at the bottom: nothing is below it, so there is no current top.
    EXPECT_EQ(lo32(f_0034f1c8(stack, entry("T"), 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_0034f1c8(stack, entry("R"), 0, 0, sp())), 0u);
    push_below("X");
    log();
    // Both calls answer 1 only for the current top and notify it when they do: the first with 5,
    // the second with 6. T is last in X R T but not just below the root, so it gets 0 and hears
    // nothing.
    EXPECT_EQ(lo32(f_0034f1c8(stack, entry("X"), 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0034f270(stack, entry("X"), 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0034f270(stack, entry("T"), 0, 0, sp())), 0u);
    EXPECT_EQ(log(), "X:5 X:6");
    // A root that is no longer on the stack: the last entry is the top.
    f_0034fa70(stack, entry("R"), 0, 0, sp());
    log();
    EXPECT_EQ(lo32(f_0034f1c8(stack, entry("T"), 0, 0, sp())), 1u);
    EXPECT_EQ(log(), "T:5");
}

// ---- the active list and dispatch ----

TEST_F(StateStackTest, TheActiveListStartsAtTheTopmostOpaqueStateAndIsRebuiltOnce) {
    for (const char* n : {"A", "B", "C"}) make(n);
    for (const char* n : {"A", "B", "C"}) push_below(n);
    update();
    EXPECT_EQ(active(), "ABC") << "no opaque state: all are active";
    EXPECT_EQ(st().dirty, 0);

    doubles["B"].opaque = true;
    // The opaque answer changed but the stack did not mark itself dirty, so the old list is used.
    // A state that changes its answer takes effect in the list only at the next rebuild.
    update();
    EXPECT_EQ(active(), "ABC") << "nothing changed on the stack: no rebuild";
    for (auto& [n, d] : doubles) d.opaque_queries = 0;
    st().dirty = 1;
    update();
    EXPECT_EQ(active(), "BC");
    EXPECT_EQ(doubles["C"].opaque_queries, 1);
    EXPECT_EQ(doubles["B"].opaque_queries, 1);
    EXPECT_EQ(doubles["A"].opaque_queries, 0) << "the walk stops at the first opaque state";
    update();
    f_0034eb10(stack, 0, 0, 0, sp());
    Notification n{0, NOTE_PAUSED, {0, 0}};
    f_0034ea94(stack, gaddr(&n), NOTE_PAUSED, 0, sp());
    // C was asked once by the rebuild. The second query comes from the notify pass, which asks
    // each state it reaches whether to stop there; update and draw ask nothing, and a rebuild
    // would have raised the count further.
    EXPECT_EQ(doubles["C"].opaque_queries, 2) << "later dispatches of the frame do not rebuild";

    doubles["C"].opaque = true;
    make("D");
    push_below("D");
    log();
    update(7);
    EXPECT_EQ(active(), "CD");
    EXPECT_EQ(log(), "C:update7 D:update7");

    doubles["D"].opaque = true;
    st().dirty = 1;
    // Draw comes first after the change here, which shows that the rebuild belongs to whichever
    // pass finds the list dirty and not to update alone.
    f_0034eb10(stack, 1, 2, 0, sp());
    EXPECT_EQ(active(), "D") << "an opaque top state is the only active one";
    EXPECT_EQ(log(), "D:draw1,2");
}

TEST_F(StateStackTest, UpdateAndDrawRunBottomFirstWithTheirArguments) {
    for (const char* n : {"A", "B"}) make(n);
    for (const char* n : {"A", "B"}) push_below(n);
    log();
    // The double logs only the second argument of an update, so 11 does not appear; a draw logs
    // both of its arguments.
    f_0034eb54(stack, 11, 22, 0, sp());
    EXPECT_EQ(log(), "A:update22 B:update22");
    f_0034eb10(stack, 33, 44, 0, sp());
    EXPECT_EQ(log(), "A:draw33,44 B:draw33,44");
}

TEST_F(StateStackTest, TickRunsTopFirstUntilAStateAnswersTrueOrIsOpaque) {
    for (const char* n : {"A", "B", "C"}) make(n);
    for (const char* n : {"A", "B", "C"}) push_below(n);
    f_0034e8e8(stack, 0, 0, 0, sp());
    log();
    u32 ms = 16;
    const struct {
        bool c_answers, b_opaque;
        const char* expected;
    } cases[] = {
        {false, false, "C:tick16,5 B:tick16,5 A:tick16,5"},
        {true, false, "C:tick16,5"},
        {false, true, "C:tick16,5 B:tick16,5"},
    };
    for (const auto& c : cases) {
        doubles["C"].tick_answer = c.c_answers;
        doubles["B"].opaque = c.b_opaque;
        // A rebuild with B opaque would leave A out of the list, and the third case would then
        // pass without the tick itself stopping. With A still listed, its absence from the journal
        // proves that the pass stops after B.
        st().dirty = 0;  // the active list stays all three states
        f_0034ea24(stack, gaddr(&ms), 5, 0, sp());
        EXPECT_EQ(log(), c.expected);
    }
    // The framework ticks the stack through the entry after notify.
    doubles["B"].opaque = false;
    doubles["C"].tick_answer = true;
    vcall(stack, STACK_SLOT_TICK, gaddr(&ms), 5, 0, sp());
    EXPECT_EQ(log(), "C:tick16,5");
}

TEST_F(StateStackTest, NotifyRunsTopFirstAndAnswersWhetherAStateConsumedIt) {
    for (const char* n : {"A", "B", "C"}) make(n);
    for (const char* n : {"A", "B", "C"}) push_below(n);
    f_0034e8e8(stack, 0, 0, 0, sp());
    log();
    Notification n{0, NOTE_RESUMED, {0, 0}};
    // B is notified in each case before its answer or its opacity ends the pass. In the fourth row
    // A would consume the code, but the opaque B hides it, so the answer is 0; in the fifth B does
    // both and the answer is 1.
    const struct {
        bool b_consumes, b_opaque, a_consumes;
        u32 answer;
        const char* expected;
    } cases[] = {
        {false, false, false, 0, "C:18 B:18 A:18"}, {true, false, true, 1, "C:18 B:18"},
        {false, false, true, 1, "C:18 B:18 A:18"},  {false, true, true, 0, "C:18 B:18"},
        {true, true, false, 1, "C:18 B:18"},
    };
    for (const auto& c : cases) {
        doubles["B"].consumes = c.b_consumes ? std::set<s32>{NOTE_RESUMED} : std::set<s32>{};
        doubles["A"].consumes = c.a_consumes ? std::set<s32>{NOTE_RESUMED} : std::set<s32>{};
        doubles["B"].opaque = c.b_opaque;
        st().dirty = 0;
        // The application notifies the stack as it would a state: through the notify entry.
        EXPECT_EQ(lo32(vcall(stack, STACK_SLOT_NOTIFY, gaddr(&n), NOTE_RESUMED, 0, sp())), c.answer);
        EXPECT_EQ(log(), c.expected);
    }
}

TEST_F(StateStackTest, StatesRemovedDuringAnUpdateAreStillUpdatedInThatPassOnly) {
    for (const char* n : {"A", "B", "C"}) make(n);
    for (const char* n : {"A", "B", "C"}) push_below(n);
    for (const char* n : {"A", "B", "C"}) drop(n);
    // Taken from the vector because the drops emptied `held`; the offset 16 is the third entry.
    const u32 a = ref<SharedPtr>(st().states.begin).obj;
    const u32 c = ref<SharedPtr>(st().states.begin + 16).obj;
    doubles["B"].on_update = [&] {
        f_0034fca8(stack, a, 0, 0, sp());
        f_0034fca8(stack, c, 0, 0, sp());
    };
    log();
    update();
    // A was already updated when B removes it. C is removed before its turn and still gets its
    // update after 6 and 8, because the running pass goes on with the list it started with.
    EXPECT_EQ(log(), "A:update0 B:update0 A:8 C:6 C:8 B:5 C:update0");
    EXPECT_EQ(order(), "B");
    EXPECT_EQ(doubles["A"].deletes + doubles["C"].deletes, 0) << "the active list still holds them";
    // The next update rebuilds the list first and thereby deletes A and C. The handler must be
    // gone by then, as it would pass the addresses of freed states.
    doubles["B"].on_update = nullptr;
    update();
    EXPECT_EQ(log(), "A:delete C:delete B:update0");
    EXPECT_EQ(doubles["A"].deletes, 1);
    EXPECT_EQ(doubles["C"].deletes, 1);
}

// Passes over short and long active lists (the longer ones beyond what a pass holds in place):
// every state is updated and drawn in order, and the states the first one removes live until
// the pass ends.
TEST_F(StateStackTest, LongActiveListsAreWalkedWholeAndHeldUntilThePassEnds) {
    for (const int count : {2, 8, 9, 13}) {
        SCOPED_TRACE(count);
        // Each length needs a new stack and fresh doubles. TearDown comes first, while the maps
        // still hold the records the dying states write to; clearing them afterwards resets the
        // delete counters.
        TearDown();
        SetUp();
        doubles.clear();
        held.clear();
        std::vector<std::string> names;
        for (int i = 0; i < count; i++) names.push_back("S" + std::to_string(i));
        for (const auto& n : names) make(n);
        for (const auto& n : names) push_below(n);
        for (const auto& n : names) drop(n);
        std::vector<u32> states;
        for (u32 e = st().states.begin; e != st().states.end; e += 8) states.push_back(ref<SharedPtr>(e).obj);
        ASSERT_EQ(states.size(), size_t(count));
        std::string expected_updates, expected_draws;
        for (const auto& n : names) {
            expected_updates += n + ":update0 ";
            expected_draws += n + ":draw1,2 ";
        }
        // The first state updated takes every other state off the stack.
        doubles[names[0]].on_update = [&] {
            for (size_t i = 1; i < states.size(); i++) f_0034fca8(stack, states[i], 0, 0, sp());
        };
        log();
        update();
        std::string updates;
        // Reads the journal directly and keeps only the updates, because the removals write codes
        // 5, 6 and 8 between them.
        for (const auto& j : journal())
            if (j.find(":update") != std::string::npos) updates += j + " ";
        EXPECT_EQ(updates, expected_updates);
        int deletes = 0;
        for (const auto& n : names) deletes += doubles[n].deletes;
        EXPECT_EQ(deletes, 0) << "the pass still holds the removed states";
        EXPECT_EQ(order(), names[0]);
        doubles[names[0]].on_update = nullptr;
        log();
        update();
        for (size_t i = 1; i < names.size(); i++) EXPECT_EQ(doubles[names[i]].deletes, 1) << names[i];
        EXPECT_EQ(doubles[names[0]].deletes, 0);
        // With the list long again, a draw reaches every state bottom first.
        for (size_t i = 1; i < names.size(); i++) {
            // The name gets a new state but keeps its Double, so the expected draw order can be
            // built from the same names. There is no root, so each one goes to the end, in the
            // order of the list.
            make(names[i]);
            push_below(names[i]);
            drop(names[i]);
        }
        log();
        f_0034eb10(stack, 1, 2, 0, sp());
        std::string draws;
        for (const auto& j : journal())
            if (j.find(":draw") != std::string::npos) draws += j + " ";
        EXPECT_EQ(draws, expected_draws);
    }
}

TEST_F(StateStackTest, AStateReplacedFromItsOwnNotifyLivesUntilItReturns) {
    // The base replacement pattern: a state's notification handler replaces the state and runs
    // the stack update, which rebuilds the active list under the running notify pass.
    for (const char* n : {"A", "N"}) make(n);
    push_below("A");
    const u32 a = state("A");
    drop("A");
    update();
    bool deleted_inside = false;
    // Replacing A sends it 6 and 8 through this same handler while the tick is still being
    // handled. The check on the code keeps those calls from starting another replacement.
    doubles["A"].on_note = [&](s32 code) {
        if (code != NOTE_TICK) return;
        // Borrowed from the stack's entry without raising the count, so it is never released. It
        // only tells the replacement which state to look for.
        SharedPtr old{a, ref<SharedPtr>(st().states.begin).ctrl};
        f_0034f318(stack, gaddr(&old), entry("N"), 0, sp());
        // The rebuild drops the active list's reference to A after the vector's is already gone.
        // From here until the handler returns, only the running notify pass keeps A alive, hence
        // the delete at the very end of the journal.
        update();
        deleted_inside = doubles["A"].deletes != 0;
    };
    log();
    Notification tick{0, NOTE_TICK, {16, 0}};
    f_0034ea94(stack, gaddr(&tick), NOTE_TICK, 0, sp());
    EXPECT_FALSE(deleted_inside);
    EXPECT_EQ(log(), "A:10 A:6 A:8 N:enter N:7 N:5 N:update0 A:delete");
    EXPECT_EQ(doubles["A"].deletes, 1);
    EXPECT_EQ(active(), "N");
}

// ---- context ----

TEST_F(StateStackTest, SetContextKeepsTheViewAndEveryStateEntersAgain) {
    for (const char* n : {"A", "B"}) make(n);
    push_top("A");
    push_below("B");
    StateContextView view{};
    view.width = 1280;
    view.height = 720;
    const u32 block = lo32(f_0027e8e8(16, 0, 0, 0, sp()));
    ref<SharedControlBlock>(block) = {0, 1, 1, 16, 0, 0};
    SharedPtr context{gaddr(&view), block};
    const u32 empty_block = st().context.ptr.ctrl;
    log();
    f_0034de2c(stack, gaddr(&context), 0, 0, sp());
    // The order is B, A because B was pushed below the root. States already on the stack are
    // entered again in place, bottom first, with no code 7.
    EXPECT_EQ(log(), "B:enter B:9 A:enter A:9");
    EXPECT_EQ(st().context.ptr.obj, gaddr(&view));
    EXPECT_EQ(st().context.ptr.ctrl, block);
    EXPECT_EQ(uses(context), 2) << "the stack holds one reference; the bound call released its own";
    EXPECT_EQ(ref<AppState>(state("A")).width, 1280);
    EXPECT_EQ(ref<AppState>(state("B")).height, 720);
    EXPECT_EQ(doubles["B"].notes.back().payload[0], 1280u);
    EXPECT_NE(empty_block, block);

    // The same view again: kept as it is, the states still enter.
    f_0034de2c(stack, gaddr(&context), 0, 0, sp());
    // Still 2: setting the same view again adds no reference to the block.
    EXPECT_EQ(uses(context), 2);
    EXPECT_EQ(log(), "B:enter B:9 A:enter A:9");
    // A state pushed later enters with the context too.
    make("C");
    push_top("C");
    EXPECT_EQ(ref<AppState>(state("C")).width, 1280);
    // Torn down inside the test so that the count can be checked while the block still exists; 1
    // means that the stack gave its reference back.
    f_0034fa54(stack, 0, 0, 0, sp());
    stack = 0;
    EXPECT_EQ(uses(context), 1);
    context.obj = 0;  // the view is a local: only the block goes
    release(context);
}

// ---- teardown ----

TEST_F(StateStackTest, TeardownReleasesEveryStateOnce) {
    for (const char* n : {"R", "T", "X", "Y"}) make(n);
    push_top("R");
    push_top("T");
    push_below("X");
    push_below("Y");
    push_below("Y");
    update();
    for (const char* n : {"R", "T", "X", "Y"}) drop(n);
    log();
    f_0034fa54(stack, 0, 0, 0, sp());
    stack = 0;
    const std::string teardown = log();
    // The start matches a clear to root on X Y Y R T. Here each entry gets its own 8, so Y is told
    // twice, while a removal by state tells it once. The rest of the journal is not compared; the
    // counters show that each state was deleted exactly once.
    EXPECT_EQ(teardown.substr(0, 15), "T:6 X:8 Y:8 Y:8") << teardown;
    for (const char* n : {"R", "T", "X", "Y"}) EXPECT_EQ(doubles[n].deletes, 1) << n;
}

TEST_F(StateStackTest, TeardownLeavesStatesHeldElsewhereOnNoStack) {
    for (const char* n : {"R", "T"}) make(n);
    push_top("R");
    push_top("T");
    f_0034fa54(stack, 0, 0, 0, sp());
    stack = 0;
    // Clearing to the root would leave R and T with their owner set. Teardown resets it on them
    // too, so a state that outlives the stack does not point at it.
    EXPECT_EQ(ref<AppState>(state("R")).owner, 0u);
    EXPECT_EQ(ref<AppState>(state("T")).owner, 0u);
    EXPECT_EQ(uses(held["R"]), 1);
    EXPECT_EQ(uses(held["T"]), 1);
}

// ---- small operations ----

TEST_F(StateStackTest, OnStackPredicateComparesTheOwner) {
    for (const char* n : {"A", "B"}) make(n);
    push_top("A");
    EXPECT_EQ(lo32(f_0034dc3c(stack, entry("A"), 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0034dc3c(stack, entry("B"), 0, 0, sp())), 0u);
    SharedPtr none{};
    EXPECT_EQ(lo32(f_0034dc3c(stack, gaddr(&none), 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_0034dc5c(entry("A"), 0, 0, 0, sp())), state("A"));
}

TEST_F(StateStackTest, EntryVectorsGrowByDoublingAndInsertRanges) {
    for (const char* n : {"A", "B", "C"}) make(n);
    StateVector v{};
    const u32 va = gaddr(&v);
    std::vector<u32> capacities;
    for (const char* n : {"A", "B", "C"}) {
        f_0034eb90(va, entry(n), 0, 0, sp());
        capacities.push_back((v.cap - v.begin) / 8);
    }
    // The third entry takes the capacity from 2 to 4, so the single insertion below fits without
    // moving the entries.
    EXPECT_EQ(capacities, (std::vector<u32>{1, 2, 4}));
    EXPECT_EQ(names(v), "ABC");
    EXPECT_EQ(uses(held["A"]), 2);

    // One entry at a position, then a range taken from the vector itself.
    const u32 at = lo32(f_0034eef4(va, v.begin + 8, entry("C"), 0, sp()));
    EXPECT_EQ(at, v.begin + 8);
    EXPECT_EQ(names(v), "ACBC");
    // The range is the vector itself, and 4 + 4 entries exceed the capacity of 4, so the source
    // lies in the storage being replaced. A, then A C B C, then the old tail C B C gives AACBCCBC:
    // four entries of C plus the test's own make 5 uses.
    f_0034e2bc(va, v.begin + 8, v.begin, v.end, sp());
    EXPECT_EQ(names(v), "AACBCCBC");
    EXPECT_EQ(uses(held["C"]), 5);
    EXPECT_GE((v.cap - v.begin) / 8, 8u);
    // StateVector is a plain struct here and releases nothing itself, so its references are given
    // back one by one before the storage is freed.
    for (u32 e = v.begin; e != v.end; e += 8) release(ref<SharedPtr>(e));
    f_0027e660(v.begin, 0, 0, 0, sp());
    for (const char* n : {"A", "B", "C"}) EXPECT_EQ(uses(held[n]), 1) << n;
}

// A receiver for bound member calls: a table slot and a plain function.
u64 member_target(u32 self, u32 a, u32 b, u32, u32) {
    journal().push_back("self=" + std::to_string(self) + " a=" + std::to_string(a) +
                        " b=" + std::to_string(b));
    return ret(a + b);
}

TEST_F(StateStackTest, BoundMemberCallsReachPlainAndTableFunctions) {
    const u32 fn = ktest::stub_of("test_member_target", member_target);
    alignas(4) u32 table[4] = {0, 0, fn, 0};
    alignas(4) u32 object[4] = {0, 0, gaddr(table), 0};  // the table of the interface at +8
    const u32 base = gaddr(object);

    // {function, adjustment, object}: even adjustment = plain function, object moved by half.
    u32 plain[3];
    // Fills the first two words, function and adjustment 8; the object is added by hand. Half of 8
    // moves it by 4, so the target sees base + 4.
    f_0034dc64(gaddr(plain), fn, 2 * 4, 0, sp());
    plain[2] = base;
    EXPECT_EQ(lo32(f_0034dcb0(gaddr(plain), 5, 6, 0, sp())), 11u);
    // Half of 17, rounded down, is 8: the object becomes base + 8, the table address is read
    // there, and the word at offset 8 of that table, table[2], is the function.
    u32 table_call[3] = {8, 2 * 8 + 1, base};  // odd: the function at table offset 8
    f_0034dcb0(gaddr(table_call), 1, 2, 0, sp());
    EXPECT_EQ(log(),
              "self=" + std::to_string(base + 4) + " a=5 b=6 self=" + std::to_string(base + 8) + " a=1 b=2");

    // The manager of the trivially copyable callback: clone and move copy, destroy does nothing.
    for (fn_t manager : {f_0034dc74, f_0034fe78}) {
        for (u32 op : {0u, 1u, 2u}) {
            u32 source[3] = {1, 2, 3}, dest[3] = {0, 0, 0};
            manager(gaddr(source), gaddr(dest), op, 0, sp());
            // Operations 0 and 1 copy all the words, so the third arrives as 3; operation 2 leaves
            // the destination at 0.
            EXPECT_EQ(dest[2], op <= 1 ? 3u : 0u) << op;
        }
    }
}

// The constructor ends by registering the stack's action with the UI bindings: an action bound to
// this stack; an exit handler checks what was built.
u32 g_constructed;
// Runs as an exit handler, which takes no arguments, hence the global. It cannot change the exit
// status, so its verdict goes to stderr, where the parent looks for the text.
void report_constructed() {
    const auto& s = ref<StateStack>(g_constructed);
    const auto& root = ref<SharedControlBlock>(s.root.ptr.ctrl);
    const auto& context = ref<SharedControlBlock>(s.context.ptr.ctrl);
    const bool ok = s.vtable == gaddr(vt_StateStack) && s.states.begin == 0 && s.states.end == 0 &&
                    s.active.begin == 0 && s.dirty == 1 && s.root.ptr.obj == 0 && s.context.ptr.obj == 0 &&
                    s.root.ptr.ctrl != s.context.ptr.ctrl && root.use_count == 1 && root.weak_count == 1 &&
                    root.size == 16 && root.flag == 0 && context.use_count == 1 && context.size == 16;
    std::fprintf(stderr, ok ? "stack fields ok\n" : "stack fields wrong\n");
}

TEST(StateStackConstructor, BuildsAnEmptyDirtyStackThenRegistersItsAction) {
    ktest::ensure_loaded();
    // A child process keeps the registration out of the other tests, and its exit status names the
    // failed step: 4 for a registry without exactly one entry, 5 for a wrong name or action type,
    // 6 for a callback not bound to this stack.
    const auto r = cvtest::run_in_child([] {
        f_0027e72c(0, 0, 0, 0, sp());  // the default allocator
        g_constructed = lo32(f_0027e8e8(sizeof(StateStack), 0, 0, 0, sp()));
        // Garbage in the block makes the zero fields checked at exit the constructor's own work.
        std::memset(ptr<void>(g_constructed), 0xCD, sizeof(StateStack));
        // Registered before the constructor runs, so the field report is written whichever exit
        // below is taken.
        std::atexit(report_constructed);
        f_00307d48(0, 0, 0, 0, sp());
        f_0034e03c(g_constructed, 0, 0, 0, sp());
        const auto& reg = ref<UiBindingRegistry>(binding_registry());
        if (reg.end - reg.begin != sizeof(BindingEntry)) std::exit(4);
        const auto& e = ref<BindingEntry>(reg.begin);
        const std::u16string name(ptr<char16_t>(e.name.begin), wstring_length(e.name));
        const auto& action = ref<ActionBinding>(e.binding.ptr.obj);
        if (name != u"stateStack.findRoot" || action.vtable != gaddr(vt_ActionBinding)) std::exit(5);
        // The third word of the callback is the object, as in the {function, adjustment, object}
        // layout of the bound calls above.
        std::exit(action.callback.storage[2] == g_constructed ? 0 : 6);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("stack fields ok"), std::string::npos) << r.err;
}

}  // namespace
