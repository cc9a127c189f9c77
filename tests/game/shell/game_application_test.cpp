// The game application object: its members as construction leaves them, member access, state
// removal, the destructor and its interface entries, the unit's small forwarders, callback-holder
// destruction, byte switches and the variable-argument JNI calls.
#include <cstdio>

#include "app_test_util.h"
#include "game/core/static_service.h"

using namespace apptest;

namespace {

// Checks the game application on top of the framework rig: the game's members are constructed over
// an already built framework part, and the tests then call its operations by address or through
// its tables. The object runs on a mixed primary table, so calls reach the game's real entries
// while the task and frame hooks are still recorded. Tests that place their own buffers or objects
// in members either restore the member or let an operation under test release it.
class GameApp : public testing::Test {
protected:
    void SetUp() override {
        rig.build_framework();
        game_application_construct_members(rig.app(), sp());
        // Keep the recording primary hooks over the game's table.
        for (u32 i = 0; i < APP_PRIMARY_ENTRIES; i++)
            if (i != APP_TASK_HOOK_A && i != APP_TASK_HOOK_B && i != APP_FRAME_HOOK)
                rig.primary[i] = vt_GameApplication[i];
        rig.fw().vtable = gaddr(rig.primary);
    }
    GameApplication& g() { return rig.obj; }
    AppRig rig;
};

// Numbers the shared members from 0 to 4 for loops; the index is not checked. The local array
// holds just pointers, so the returned reference is to the member inside g and stays good as long
// as g does.
const SharedPtr& member(GameApplication& g, int i) {
    const SharedSlot* members[] = {&g.baseState, &g.playState, &g.pendingState, &g.startupLoader,
                                   &g.requestManager};
    return members[i]->ptr;
}

TEST_F(GameApp, ConstructionLeavesEmptyMembersEachWithItsOwnBlock) {
    std::vector<u32> blocks;
    for (int i = 0; i < 5; i++) {
        const SharedPtr& p = member(g(), i);
        EXPECT_EQ(p.obj, 0u) << i;
        ASSERT_NE(p.ctrl, 0u) << i;
        const auto& b = ref<OwningControlBlock>(p.ctrl);
        EXPECT_EQ(b.use, 1);
        EXPECT_EQ(b.weak, 1);
        EXPECT_EQ(b.size_flags, CONTROL_NULL_KIND);
        // Each block is compared with those before it, ten comparisons for five members. If two
        // members shared one block with a use count of 1, releasing the first would pull the block
        // from under the second.
        for (u32 other : blocks) EXPECT_NE(other, p.ctrl);
        blocks.push_back(p.ctrl);
    }
    for (const WString* s : {&g().levelName, &g().javaText}) {
        // An empty string points at the common empty text and does not allocate. Its capacity
        // still ends two bytes after its start, although it holds no characters.
        EXPECT_EQ(s->begin, wstring_empty_addr());
        EXPECT_EQ(s->end, s->begin);
        EXPECT_EQ(s->cap_end, s->begin + 2);
        EXPECT_NE(s->alloc[0], 0u) << "the default container allocator";
    }
    EXPECT_EQ(g().names.begin, 0u);
    EXPECT_EQ(g().names.end, 0u);
    EXPECT_EQ(g().lastFrameTimeMs, 0u);
    EXPECT_EQ(g().textsMounted, 0);
    EXPECT_EQ(g().key_vtable, gaddr(vt_GameApplicationKeys));
    EXPECT_EQ(lo32(vcall(rig.app(), APP_EVENT_HANDLER, 0, 0, 0, sp())), rig.life());
}

TEST_F(GameApp, TheGameTablesLeadToTheFrameworkOperationsItDoesNotOverride) {
    // Sends the call through the game's lifecycle table. The entry is the framework's, so it stops
    // the frame task and then calls the application's hook, which is still the recording stub.
    rig.fw().lifecycle_vtable = gaddr(vt_GameApplicationLifecycle);
    rig.life_op(LIFE_TASK_A, 1, 2);
    EXPECT_EQ(ktest::calls_of(rig.task.addr(), TASK_OP_A).size(), 1u);
    EXPECT_EQ(ktest::calls_of(rig.app(), HOOK + APP_TASK_HOOK_A).size(), 1u);
    // The entry is given the address of the key interface inside the object and must answer the
    // address of the object's start.
    EXPECT_EQ(lo32(vcall(rig.app() + offsetof(GameApplication, key_vtable), 3, 0, 0, 0, sp())), rig.app())
        << "the KeyListener interface's way back to the object";
}

TEST_F(GameApp, StartUpLoadingIsFinishedOnlyOnceTheLoadersDoneByteIsSet) {
    // A zeroed buffer is enough of a loader here, since the query is expected to read just its
    // done byte. STARTUP_LOADER_DONE has to stay below 64.
    u8 loader[64] = {};
    const struct {
        bool has_loader;
        u8 done;
        u32 expected;
    } table[] = {{false, 0, 0}, {true, 0, 0}, {true, 1, 1}};
    for (const auto& row : table) {
        // Writes the object word alone and leaves the control block as it is, so nothing takes
        // ownership of the local buffer.
        g().startupLoader.ptr.obj = row.has_loader ? gaddr(loader) : 0;
        loader[STARTUP_LOADER_DONE] = row.done;
        EXPECT_EQ(lo32(f_00205488(rig.app(), 0, 0, 0, sp())), row.expected);
    }
    // Takes the local buffer out of the member before the rig is torn down, when its address would
    // no longer be valid.
    g().startupLoader.ptr.obj = 0;
}

// Other units reach the play state at +204 and the pending state at +216; the entity system's
// game-object query answers the play state's object.
TEST_F(GameApp, MemberAddressesAndOptionFlags) {
    // The literal 204 fixes the layout that other units depend on, and the next line ties the
    // struct to it. Adding or resizing a member in front of the play state breaks one of the two.
    EXPECT_EQ(lo32(f_002054ac(rig.app(), 0, 0, 0, sp())), rig.app() + 204);
    EXPECT_EQ(lo32(f_002054ac(rig.app(), 0, 0, 0, sp())), gaddr(&g().playState));
    EXPECT_EQ(lo32(f_002054b4(rig.app(), 0, 0, 0, sp())), rig.app() + 216);
    EXPECT_EQ(lo32(f_002054c4(rig.app(), 0, 0, 0, sp())), 0u);
    u8 play[16] = {};
    const SharedPtr saved = g().playState.ptr;
    const u32 saved_app = g_app, saved_guard = g_app_guard;
    const u8 saved_hooks = g_physics_hooks_installed;
    // The query finds the application through these globals. With the guard and the hooks flag set
    // to 1, it takes the rig's application as already set up.
    g_app = rig.app(), g_app_guard = 1, g_physics_hooks_installed = 1;
    g().playState.ptr = {gaddr(play), 0};
    EXPECT_EQ(lo32(f_00179250(0, 0, 0, 0, sp())), gaddr(play));
    // The temporary pointer had no control block, so the saved one goes back to let the member's
    // real block be released later.
    g().playState.ptr = saved;
    g_app = saved_app, g_app_guard = saved_guard, g_physics_hooks_installed = saved_hooks;
}

TEST_F(GameApp, ResettingAStateMemberEmptiesItAndAllocatesNothingWhenEmpty) {
    const struct {
        fn_t reset;
        SharedSlot GameApplication::*member;
    } table[] = {{f_00206e18, &GameApplication::baseState}, {f_00207000, &GameApplication::pendingState}};
    for (const auto& row : table) {
        SharedPtr& m = (g().*row.member).ptr;
        const u32 empty_block = m.ctrl;
        row.reset(rig.app(), 0, 0, 0, sp());
        // The same block address shows that the reset saw an empty member and left it alone. A new
        // block here would mean an allocation each time an empty state is reset.
        EXPECT_EQ(m.ctrl, empty_block) << "already empty: nothing allocated";

        ktest::clear_calls();
        FakeObject state("state");
        app_shared_reset_empty(m, sp());
        rig.own(m, state.addr());
        const u32 held_block = m.ctrl;
        row.reset(rig.app(), 0, 0, 0, sp());
        EXPECT_EQ(m.obj, 0u);
        EXPECT_NE(m.ctrl, held_block);
        // An emptied member differs from a freshly constructed one: its new block is of the owning
        // kind with a zero object, where construction leaves CONTROL_NULL_KIND.
        EXPECT_EQ(ref<OwningControlBlock>(m.ctrl).size_flags, CONTROL_OWNING) << "a disposing block";
        EXPECT_EQ(ref<OwningControlBlock>(m.ctrl).object, 0u);
        EXPECT_EQ(ktest::calls_of(state.addr(), 1).size(), 1u) << "the old state released";
    }
}

TEST_F(GameApp, SettingAMemberObjectMakesADisposingBlockOnce) {
    FakeObject manager("manager");
    SharedPtr& m = g().requestManager.ptr;
    f_00206eec(gaddr(&m), manager.addr(), 0, 0, sp());
    ASSERT_EQ(m.obj, manager.addr());
    const auto& b = ref<OwningControlBlock>(m.ctrl);
    // The block carries the request manager's own control table, since that table decides how the
    // object is deleted when the count runs out.
    EXPECT_EQ(b.vtable, gaddr(vt_RequestManagerControl));
    EXPECT_EQ(b.use, 1);
    EXPECT_EQ(b.weak, 1);
    EXPECT_EQ(b.size_flags, CONTROL_OWNING);
    EXPECT_EQ(b.object, manager.addr());
    const u32 block = m.ctrl;
    f_00206eec(gaddr(&m), manager.addr(), 0, 0, sp());
    EXPECT_EQ(m.ctrl, block) << "the same object: nothing";
}

// Removing a state empties the members that hold it, then takes it off the stack.
TEST_F(GameApp, RemovingAStateEmptiesOnlyTheMembersHoldingIt) {
    FakeObject base("base"), pending("pending"), other("other");
    app_shared_reset_empty(g().baseState.ptr, sp());
    rig.own(g().baseState.ptr, base.addr());
    app_shared_reset_empty(g().pendingState.ptr, sp());
    rig.own(g().pendingState.ptr, pending.addr());
    const struct {
        u32 state;
        // The two digits tell whether the base and pending members still hold an object. A state
        // held by neither leaves "1 1"; removing the base state gives "0 1".
        const char* expected;
    } table[] = {{other.addr(), "1 1\n"}, {base.addr(), "0 1\n"}, {pending.addr(), "1 0\n"}};
    for (const auto& row : table) {
        // Each row removes its state in a child, so the parent's members stay filled for the next
        // one. In a single process the pending row would print "0 0" after the base row.
        APP_RUN_IN_CHILD(r, [&] {
            f_002070d4(rig.app(), row.state, 0, 0, sp());
            std::printf("%d %d\n", g().baseState.ptr.obj != 0, g().pendingState.ptr.obj != 0);
        });
        EXPECT_EQ(r.out, row.expected);
    }
}

TEST_F(GameApp, TheDestructorReleasesTheGameMembersThenTheFrameworksAndCopesWithNoNames) {
    // The names vector is left as constructed, with a zero begin, so this run also covers a
    // destructor with no storage to free there.
    FakeObject requests("requests"), loader("loader"), play("play");
    app_shared_reset_empty(g().requestManager.ptr, sp());
    rig.own(g().requestManager.ptr, requests.addr());
    app_shared_reset_empty(g().startupLoader.ptr, sp());
    rig.own(g().startupLoader.ptr, loader.addr());
    app_shared_reset_empty(g().playState.ptr, sp());
    rig.own(g().playState.ptr, play.addr());
    f_00207b88(rig.app(), 0, 0, 0, sp());
    const auto seq = call_sequence(
        {requests.addr(), loader.addr(), play.addr(), rig.top.addr(), rig.stack.addr(), rig.render.addr()});
    // The game's members go in the order requests, loader, play state, and only then do the
    // framework's start with the top object. The reverse would leave game objects alive after the
    // stack and the render object were gone.
    const std::vector<std::pair<u32, u32>> expected = {{requests.addr(), 1},  {loader.addr(), 1},
                                                       {play.addr(), 1},      {rig.top.addr(), 1},
                                                       {rig.stack.addr(), 1}, {rig.render.addr(), 1}};
    EXPECT_EQ(seq, expected);
    EXPECT_NE(g().key_vtable, gaddr(vt_GameApplicationKeys)) << "the interface's own table";
    EXPECT_EQ(rig.fw().vtable, gaddr(vt_FrameworkApplication)) << "ends in the framework's destructor";
}

TEST_F(GameApp, EveryDestructorEntryReachesTheWholeObject) {
    const struct {
        fn_t entry;
        u32 offset;
    } table[] = {{f_00207b70, offsetof(GameApplication, key_vtable)},
                 {f_00207b78, offsetof(FrameworkApplication, frame_vtable)},
                 {f_00207b80, offsetof(FrameworkApplication, lifecycle_vtable)}};
    for (const auto& row : table) {
        // Every entry destroys the application it is given, so each row needs a new one.
        auto* other = new AppRig;
        other->build_framework();
        game_application_construct_members(other->app(), sp());
        // The entry gets the address of an inner interface and must subtract that interface's
        // offset. With a wrong offset the stack would not be found, released once and cleared.
        row.entry(other->app() + row.offset, 0, 0, 0, sp());
        EXPECT_EQ(ktest::calls_of(other->stack.addr(), 1).size(), 1u);
        EXPECT_EQ(other->fw().stack, 0u);
        delete other;
    }
}

// Answers 1 when the first word is greater and 2 otherwise, equality included. The last row fixes
// the comparison as unsigned: as a signed number 0x80000000 would be below 1 and give 2.
TEST_F(GameApp, CoreWordComparisonAnswersOneOrTwo) {
    const struct {
        u32 first, second, expected;
    } table[] = {{5, 3, 1}, {3, 5, 2}, {4, 4, 2}, {0x80000000u, 1, 1}};
    for (const auto& row : table) {
        g_display_state_word0 = row.first;
        g_display_state_word1 = row.second;
        EXPECT_EQ(lo32(f_00206c24(0, 0, 0, 0, sp())), row.expected) << row.first << " " << row.second;
    }
    // These words are global, so they are zeroed again for the tests that follow.
    g_display_state_word0 = g_display_state_word1 = 0;
}

// Takes the place of a callback manager and records its call under the storage address with the
// marker slot 999. The destination lands in field a and the operation in field b, which is why the
// test reads the operation from calls[0].b.
uint64_t record_manager(u32 src, u32 dst, u32 op, u32, u32) {
    std::lock_guard<std::mutex> g(ktest::calls_lock());
    ktest::calls().push_back({src, 999, dst, op, 0, 0});
    return 0;
}

TEST_F(GameApp, DestroyingACallbackHolderRunsItsManagerOnlyForManagedStorage) {
    // The table's first word is the manager and its second the invoker, which destruction never
    // calls, so it can be 0.
    u32 pair[2] = {ktest::stub_of("manager", record_manager), 0};
    // Three kinds of manager word: a table address with its low bit clear, for which the manager
    // runs; 1, where the low bit marks storage that needs no manager; and 0 for an empty holder.
    // All three must end at 0.
    CallbackHolder managed{gaddr(pair), {1, 2, 3}}, plain{1, {1, 2, 3}}, empty{};
    f_0020d07c(gaddr(&managed), 0, 0, 0, sp());
    const auto calls = ktest::calls_of(gaddr(&managed.storage), 999);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].b, 2u) << "destroy";
    EXPECT_EQ(managed.manager, 0u);
    f_0020d07c(gaddr(&plain), 0, 0, 0, sp());
    f_0020d07c(gaddr(&empty), 0, 0, 0, sp());
    EXPECT_EQ(plain.manager, 0u);
    EXPECT_EQ(empty.manager, 0u);
    EXPECT_EQ(ktest::calls_of(gaddr(&plain.storage), 999).size(), 0u);
}

// A JNI table whose V-form static calls record the class, the method and the argument list.
u32 g_va_words[3];
// Reads the argument list as consecutive four-byte words. It answers class plus method in the low
// word and 0x99 in the high word, so a caller that drops half of a 64-bit result is noticed.
uint64_t record_static_v(u32 env, u32 cls, u32 method, u32 va, u32) {
    g_va_words[0] = ref<u32>(va);
    g_va_words[1] = ref<u32>(va + 4);
    g_va_words[2] = ref<u32>(va + 8);
    return ret(cls + method, 0x99);
}

TEST_F(GameApp, StaticJniCallsPassTheirVariableArgumentsOnAsAList) {
    static u32 table[240];
    const u32 fn = ktest::stub_of("static_v", record_static_v);
    // The two calls under test go through one of these entries each. The table is static and so
    // otherwise zero, which means that a call through a wrong index finds no function.
    table[115] = table[133] = fn;
    // The environment is a pointer to a word that holds the table's address, so the calls get the
    // address of this variable and not of the table.
    u32 env_obj = gaddr(table);
    for (fn_t call : {f_002068a8, f_002068dc}) {
        // Clears what the first function passed on, so the second cannot succeed on leftover
        // values.
        g_va_words[0] = g_va_words[1] = g_va_words[2] = 0;
        // The first variable argument, 0x11, travels as the fourth ordinary parameter and the
        // other two lie on the stack. The function has to join them into one list before passing
        // it on.
        const StackArgs st(sp(), {0x22, 0x33});
        const u64 r = call(gaddr(&env_obj), 0x100, 0x20, 0x11, st.sp);
        // Class 0x100 plus method 0x20 gives 0x120, so both arrived unchanged and in the low word.
        EXPECT_EQ(lo32(r), 0x120u);
        EXPECT_EQ(g_va_words[0], 0x11u);
        EXPECT_EQ(g_va_words[1], 0x22u);
        EXPECT_EQ(g_va_words[2], 0x33u);
    }
    EXPECT_EQ(hi32(f_002068dc(gaddr(&env_obj), 1, 2, 3, sp())), 0x99u) << "the long answer's high word";
}

}  // namespace
