// The framework application base: the event-handler entry and the lifecycle operations it leads
// to, message delivery modes across pause and resume, the frame-task operations, the per-frame
// update, the destructor's release order, the shared-pointer operations and the control blocks.
#include <cstdio>

#include "app_test_util.h"
#include "game/shell/state_types.h"

using namespace apptest;

namespace {

// Drives the framework application inside a fake environment: a test enters through an interface
// table entry or a translated function, then checks the calls that the surrounding fake objects
// recorded and the words left in the application. SetUp builds a new rig for each test, so a body
// may overwrite members, table entries and hooks without undoing it. Records pile up within a
// test, so a check that counts calls has to clear them first or allow for the earlier ones. Work
// done in a child process is judged by what it prints and by its exit status.
class FrameworkApp : public testing::Test {
protected:
    void SetUp() override { rig.build_framework(); }
    AppRig rig;
};

TEST_F(FrameworkApp, TheEventHandlerEntryAnswersTheLifecycleInterface) {
    EXPECT_EQ(lo32(vcall(rig.app(), APP_EVENT_HANDLER, 0, 0, 0, sp())), rig.life());
    EXPECT_EQ(lo32(vcall(rig.app(), 3, 0, 0, 0, sp())), rig.queue) << "the message queue";
}

// The action the framework registers is copied by the binding registry and later invoked through
// its holder's table: the invoker calls the bound function (which answers 0) on the process-wide
// holder object. A holder without a table would send the invocation to address 4.
TEST_F(FrameworkApp, TheRegisteredActionIsCopiedAndInvokedThroughItsTable) {
    const auto r = cvtest::run_in_child([] {
        const CallbackHolder action = framework_action_holder(sp());
        CallbackHolder copy{};
        f_00064a40(gaddr(&copy), gaddr(&action), 0, 0, sp());
        // The manager word carries a flag in its low bit, so that bit is masked off before the
        // word serves as an address. For a word of 0x1001 the table is at 0x1000 and the invoker
        // is read from 0x1004; a zero word would give address 4.
        const u32 invoker = ref<u32>((copy.manager & ~1u) + 4);
        const u64 result = call_ind(invoker, gaddr(&copy.storage), 7, 0, 0, sp());
        // The third storage word must still hold the process-wide object's address after the copy,
        // which is what object=1 reports.
        std::printf("result=%u object=%d\n", lo32(result),
                    copy.storage[2] == lo32(f_00373780(0, 0, 0, 0, sp())));
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "result=0 object=1\n");
}

// The kernel relays call the handler's operations 3, 5, 6 and 8 (2 and 9 need the later layers).
TEST_F(FrameworkApp, TheKernelRelaySlotsReachTheLifecycleOperations) {
    const struct {
        u32 entry;
        s32 code;
    } table[] = {{LIFE_STARTED, NOTIFY_STARTED},
                 {LIFE_STOPPED, NOTIFY_STOPPED},
                 {LIFE_PAUSED, NOTIFY_PAUSED},
                 {LIFE_RESUMED, NOTIFY_RESUMED}};
    for (const auto& row : table) {
        // stack_codes reads everything recorded since the last clear. Without this the second row
        // would see the started code as well as its own.
        ktest::clear_calls();
        rig.life_op(row.entry);
        EXPECT_EQ(stack_codes(rig.stack.addr()), std::vector<s32>{row.code}) << "entry " << row.entry;
    }
    // This relies on the resumed row being the last in the table: the clear at the top of a later
    // row would have wiped the render call.
    EXPECT_EQ(ktest::calls_of(rig.render.addr(), RENDER_RESUME).size(), 1u)
        << "the resume told the render object";
}

TEST_F(FrameworkApp, PauseDeliversWhatWasQueuedBeforeTellingTheStatesAndThenDeliversAtOnce) {
    // Mode 1 makes the queue hold what is posted until it is drained, so the stopped message below
    // has not reached the stack when the pause begins.
    f_00381ce8(rig.queue, 1, 0, 0, sp());
    rig.post_stopped();
    EXPECT_TRUE(stack_codes(rig.stack.addr()).empty()) << "deferred while running";

    rig.life_op(LIFE_PAUSED);
    // The held message has to come out first. The reverse order would tell the states about an
    // event from before the pause after they had already paused.
    EXPECT_EQ(stack_codes(rig.stack.addr()), (std::vector<s32>{NOTIFY_STOPPED, NOTIFY_PAUSED}));
    const auto seq = call_sequence({rig.stack.addr(), rig.drawing.addr()});
    // Fatal on purpose: calling back() on an empty vector is undefined.
    ASSERT_FALSE(seq.empty());
    EXPECT_EQ(seq.back(), std::make_pair(rig.drawing.addr(), DRAW_PAUSE)) << "the drawing object pauses last";
    EXPECT_NE(ktest::calls_of(rig.drawing.addr(), DRAW_PAUSE)[0].a, 0u) << "given the pause datum";

    rig.post_stopped();
    // Nothing was cleared since the pause, so the count is the two codes checked above plus the
    // one just posted.
    EXPECT_EQ(stack_codes(rig.stack.addr()).size(), 3u) << "a message posted while paused arrives at once";
}

TEST_F(FrameworkApp, ResumeRestartsTheFrameTaskAndDefersMessagesToTheNextUpdate) {
    rig.life_op(LIFE_RESUMED);
    const auto seq = call_sequence({rig.render.addr(), rig.task.addr(), rig.stack.addr()});
    // The restart is TASK_OP_A, the operation that also stops the task in the task-operation test,
    // followed by TASK_OP_B. The states hear of the resume last, when rendering and the frame task
    // are already going again.
    const std::vector<std::pair<u32, u32>> expected = {{rig.render.addr(), RENDER_RESUME},
                                                       {rig.task.addr(), TASK_OP_A},
                                                       {rig.task.addr(), TASK_OP_B},
                                                       {rig.stack.addr(), STATE_NOTIFY}};
    EXPECT_EQ(seq, expected);
    EXPECT_EQ(stack_codes(rig.stack.addr()), std::vector<s32>{NOTIFY_RESUMED});
    // The operation works on copies of the shared pointers, and each copy raises the use count. A
    // count of 1 leaves just the application's own hold; a copy that was never released would show
    // as 2.
    EXPECT_EQ(ref<OwningControlBlock>(rig.fw().render.ptr.ctrl).use, 1) << "the render copy was released";
    EXPECT_EQ(ref<OwningControlBlock>(rig.fw().frame_task.ptr.ctrl).use, 1)
        << "the task copies were released";

    // The resumed code is still on record and would make the emptiness check below fail.
    ktest::clear_calls();
    rig.post_stopped();
    EXPECT_TRUE(stack_codes(rig.stack.addr()).empty()) << "waits for the next update";
    // Drains the queue directly, so the delivery can be seen without running a whole frame update.
    f_00381c3c(rig.queue, 0, 0, 0, sp());
    EXPECT_EQ(stack_codes(rig.stack.addr()), std::vector<s32>{NOTIFY_STOPPED});
}

TEST_F(FrameworkApp, TaskOperationsStopTheFrameTaskThenCallTheirHookWithTheArguments) {
    const struct {
        u32 entry;
        u32 hook;
    } table[] = {{LIFE_TASK_B, APP_TASK_HOOK_B}, {LIFE_TASK_A, APP_TASK_HOOK_A}};
    for (const auto& row : table) {
        ktest::clear_calls();
        // Two different values, so that swapped or dropped arguments show up in the hook's record.
        rig.life_op(row.entry, 0x11, 0x22);
        const auto seq = call_sequence({rig.task.addr(), rig.app()});
        const std::vector<std::pair<u32, u32>> expected = {{rig.task.addr(), TASK_OP_A},
                                                           {rig.app(), HOOK + row.hook}};
        EXPECT_EQ(seq, expected) << "entry " << row.entry;
        const auto hook = ktest::calls_of(rig.app(), HOOK + row.hook);
        // Stops the test here if the hook was not called once, because hook[0] is read next.
        ASSERT_EQ(hook.size(), 1u);
        EXPECT_EQ(hook[0].a, 0x11u);
        EXPECT_EQ(hook[0].b, 0x22u);
    }
}

// Replaces the application's pre-init entry. The shared pointer is returned through the address in
// the first argument, and the printed result=1 means that it holds no object on arrival.
uint64_t report_pre_init(u32 result, u32 app, u32, u32, u32) {
    std::printf("pre-init result=%d app=%d\n", ref<SharedPtr>(result).obj == 0, app != 0);
    return ret(result);
}
// A stub is a plain function and cannot capture the fixture, so make_render reaches the rig
// through this pointer. It is set before the child starts and is good only while that test's rig
// exists.
AppRig* g_init_rig;
// Replaces the render factory: puts the rig's render object into the caller's result pointer and
// answers that pointer's address.
uint64_t make_render(u32 result, u32 app, u32, u32, u32 sp) {
    std::printf("factory\n");
    g_init_rig->own(ref<SharedPtr>(result), g_init_rig->render.addr());
    return ret(result);
}

// The start of the initialisation, reported by the doubles from a child process: it goes on into
// the state stack and the UI layer, which stop it until they are translated.
TEST_F(FrameworkApp, InitialisationMakesTheRenderObjectThenTakesItsDrawingObject) {
    g_init_rig = &rig;
    rig.primary[APP_PRE_INIT] = ktest::stub_of("report_pre_init", report_pre_init);
    rig.primary[APP_RENDER_FACTORY] = ktest::stub_of("make_render", make_render);
    // The rig comes with both members filled. Emptying them first means the later "view render=1
    // drawing=1" line can only come from values that the initialisation stored itself.
    app_shared_reset_empty(rig.fw().render.ptr, sp());
    rig.fw().drawing = 0;
    // Answers for the fake render object. The view record is asked for after the drawing object,
    // so printing both members at that moment shows that they were already stored by then.
    rig.render.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
        if (slot == RENDER_DRAWING) return rig.drawing.addr();
        if (slot == RENDER_VIEW_RECORD) {
            std::printf("view render=%d drawing=%d\n", rig.fw().render.ptr.obj == rig.render.addr(),
                        rig.fw().drawing == rig.drawing.addr());
            return gaddr(&rig.view);
        }
        return 0;
    };
    // The printed line shows the application taking its own reference to the drawing object, which
    // the destructor test sees given back through entry 2.
    rig.drawing.hook = [](u32 slot, u32, u32, u32, u32) -> u64 {
        if (slot == DRAW_ADD_REF) std::printf("add reference\n");
        return 0;
    };
    const auto r = cvtest::run_in_child([&] { vcall(rig.life(), LIFE_CREATED, 0, 0, 0, sp()); });
    EXPECT_EQ(cvtest::untranslated_stop(r), "");
    EXPECT_EQ(r.status, 0) << r.err;
    // Compares just the part before the first view line. If that line is absent, find gives npos,
    // substr keeps the whole output and the next check reports the failure.
    EXPECT_EQ(r.out.substr(0, r.out.find("view")), "pre-init result=1 app=1\nfactory\nadd reference\n");
    EXPECT_NE(r.out.find("view render=1 drawing=1\n"), std::string::npos) << r.out;
}

// A factory that answers no render object ends the run with a clear report: nothing is called
// through the empty pointer and no state is pushed.
TEST_F(FrameworkApp, AFactoryAnsweringNoRenderObjectEndsTheRunCleanly) {
    rig.primary[APP_PRE_INIT] = ktest::stub_of("report_pre_init", report_pre_init);
    // Leaves the result pointer as it was handed in, which is how the factory answers no object.
    rig.primary[APP_RENDER_FACTORY] = ktest::stub_of("make_nothing", [](u32 result, u32, u32, u32, u32) {
        std::printf("factory\n");
        return ret(result);
    });
    const auto r = cvtest::run_in_child([&] {
        vcall(rig.life(), LIFE_CREATED, 0, 0, 0, sp());
        // Reached only if the lifecycle call returns. The exact output comparison below would then
        // fail on the extra line.
        std::printf("went on\n");
    });
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("!! translated code hit an unsupported/unreachable site at 0x3514d8 "
                         "(the render-object factory answered no object)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "pre-init result=1 app=1\nfactory\n");
}

// Everything before the state stack's update is reported by the frame hook from a child process.
TEST_F(FrameworkApp, TheUpdateCopiesTheFrameSettingDrainsTheQueuesAndRunsTheHookFirst) {
    // A setting of -1 leaves the drawing object's field at 0x1234, while 0 is a real value and is
    // copied like 250. The last row also runs the update with no stack queue.
    const struct {
        s32 setting;
        bool stack_queue;
        s32 expected_field;
    } table[] = {{-1, true, 0x1234}, {0, true, 0}, {250, false, 250}};
    for (const auto& row : table) {
        rig.drawing_setting() = 0x1234;
        rig.fw().frame_setting = row.setting;
        // The word is not put back, so any row added after this one would run without the stack
        // queue whatever its own flag says.
        if (!row.stack_queue) rig.fw().stack_queue = 0;
        f_00381ce8(rig.queue, 1, 0, 0, sp());
        rig.post_stopped();
        // The hook reads all it reports through the application's address. codes=1 means that the
        // held message had already been delivered when the hook ran.
        rig.primary[APP_FRAME_HOOK] = ktest::stub_of("report_frame", [](u32 app, u32 second, u32, u32, u32) {
            const auto& a = ref<FrameworkApplication>(app);
            std::printf("hook second=%u field=%d codes=%zu\n", second,
                        ref<s32>(a.drawing + DRAW_FRAME_SETTING_OFFSET), stack_codes(a.stack).size());
            // The child may be stopped later in the same update, and a line still in stdout's
            // buffer could then be lost.
            std::fflush(stdout);
            return ret(app);
        });
        ktest::clear_calls();
        // Entered with the address of the frame interface, not of the whole object. The hook must
        // receive 0x55, printed as 85, as its second argument; 0x77 would print as 119.
        const auto r = cvtest::run_in_child([&] { f_00350648(rig.frame(), 0x77, 0x55, 0, sp()); });
        EXPECT_EQ(cvtest::untranslated_stop(r), "");
        EXPECT_EQ(r.status, 0) << r.err;
        char expected[96];
        std::snprintf(expected, sizeof expected, "hook second=85 field=%d codes=1\n", row.expected_field);
        EXPECT_EQ(r.out, expected) << "setting " << row.setting;
        // The child drained its own copy of the queue, so the parent's still holds this row's
        // message. Left there, it would make the next row report codes=2.
        f_00381c3c(rig.queue, 0, 0, 0, sp());
    }
}

// Once the stack is there: pre-draw with the frame target, the view, the stack's draw, post-draw.
TEST_F(FrameworkApp, TheUpdateDrawsTheStackBetweenPreDrawAndPostDraw) {
    APP_RUN_IN_CHILD(r, [&] {
        f_00350648(rig.frame(), 0x77, 0x55, 0, sp());
        // The calls are recorded in the child's memory, so the child has to print them; the
        // parent's own record would not contain them.
        for (const auto& [obj, slot] : call_sequence({rig.drawing.addr()})) std::printf("%u ", slot);
        std::printf("| %u\n", ktest::calls_of(rig.drawing.addr(), DRAW_PRE)[0].a ==
                                  rig.app() + offsetof(FrameworkApplication, frame_target));
    });
    const std::string slots =
        std::to_string(DRAW_PRE) + " " + std::to_string(DRAW_VIEW) + " " + std::to_string(DRAW_POST) + " ";
    EXPECT_EQ(r.out, slots + "| 1\n");
}

// The platform layer's framework step finds the stack and the frame timer at their fixed places
// in the application: the stack is ticked once, with the application's second word.
TEST_F(FrameworkApp, TheFrameworkStepTicksTheApplicationsStack) {
    f_00383630(rig.app() + offsetof(FrameworkApplication, timer), 0, 0, 0, sp());
    // Drops whatever the timer call recorded, so the counts below belong to the framework step
    // alone.
    ktest::clear_calls();
    f_00350610(rig.app(), 0, 0, 0, sp());
    const auto ticks = ktest::calls_of(rig.stack.addr(), STACK_SLOT_TICK);
    ASSERT_EQ(ticks.size(), 1u);
    // The application's second word is its lifecycle table pointer, so the tick's second argument
    // must equal that address.
    EXPECT_EQ(ticks[0].b, rig.fw().lifecycle_vtable);
    EXPECT_EQ(ktest::calls_of(rig.stack.addr()).size(), 1u);
}

TEST_F(FrameworkApp, TheDestructorReleasesItsMembersInOrderAndRestoresItsTables) {
    f_00350f10(rig.app(), 0, 0, 0, sp());
    const auto seq = call_sequence({rig.top.addr(), rig.layer.addr(), rig.stack.addr(), rig.task.addr(),
                                    rig.drawing.addr(), rig.render.addr()});
    // The owned objects are deleted through entry 1. The drawing object is reference counted and
    // is let go through entry 2, before the render object it was obtained from.
    const std::vector<std::pair<u32, u32>> expected = {{rig.top.addr(), 1},     {rig.layer.addr(), 1},
                                                       {rig.stack.addr(), 1},   {rig.task.addr(), 1},
                                                       {rig.drawing.addr(), 2}, {rig.render.addr(), 1}};
    EXPECT_EQ(seq, expected);
    EXPECT_EQ(rig.fw().vtable, gaddr(vt_FrameworkApplication));
    EXPECT_EQ(rig.fw().lifecycle_vtable, gaddr(vt_FrameworkApplicationLifecycle));
    EXPECT_EQ(rig.fw().frame_vtable, gaddr(vt_FrameworkApplicationFrame));
    EXPECT_NE(rig.fw().timer.vtable, 0u) << "the frame timer's base table";
    EXPECT_EQ(rig.fw().stack_queue, 0u);
    EXPECT_EQ(rig.alloc.live, 0) << "both queues were deleted";
}

TEST_F(FrameworkApp, TheDestructorEntriesOfTheOtherInterfacesReachTheObject) {
    // The fixture's own addresses only select which interface to test. The destructor may run once
    // per object, so each pass builds and destroys a separate application.
    for (u32 iface : {rig.life(), rig.frame()}) {
        AppRig other;
        other.build_framework();
        const u32 entry = iface == rig.life() ? other.life() : other.frame();
        // Entry 0 receives the interface's address and has to work back to the start of the
        // object. The released stack and its cleared word show that the whole application was
        // destroyed, not a part taken at the wrong offset.
        vcall(entry, 0, 0, 0, 0, sp());
        EXPECT_EQ(ktest::calls_of(other.stack.addr(), 1).size(), 1u);
        EXPECT_EQ(other.fw().stack, 0u);
    }
}

TEST_F(FrameworkApp, SharedPointerResetTakesANewObjectOnce) {
    SharedPtr p;
    app_shared_empty(p, sp());
    const u32 first_block = p.ctrl;
    FakeObject a("a"), b("b");
    f_00350b08(gaddr(&p), a.addr(), 0, 0, sp());
    ASSERT_EQ(p.obj, a.addr());
    EXPECT_NE(p.ctrl, first_block);
    EXPECT_EQ(ref<OwningControlBlock>(p.ctrl).size_flags, CONTROL_OWNING);
    EXPECT_EQ(ref<OwningControlBlock>(p.ctrl).object, a.addr());
    const u32 block = p.ctrl;
    // Setting the same object again must not make a second block: two owners with separate counts
    // would each delete it.
    f_00350b08(gaddr(&p), a.addr(), 0, 0, sp());
    EXPECT_EQ(p.ctrl, block) << "the object already held: nothing";
    f_00350b08(gaddr(&p), b.addr(), 0, 0, sp());
    EXPECT_EQ(p.obj, b.addr());
    EXPECT_EQ(ktest::calls_of(a.addr(), 1).size(), 1u) << "the old object disposed of";
    app_shared_release(p, sp());
    EXPECT_EQ(ktest::calls_of(b.addr(), 1).size(), 1u);
}

TEST_F(FrameworkApp, PairVectorsAreCopiedAtExactlyTheirSize) {
    u32 pairs[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    // Six of the eight words are in use, which is three pairs with room for a fourth. The copy
    // must span 6 * 4 = 24 bytes and leave the spare room behind, so its end and capacity
    // coincide.
    WStringVector src{gaddr(pairs), gaddr(pairs + 6), gaddr(pairs + 8), 0}, dst{};
    f_00350be0(gaddr(&dst), gaddr(&src), 0, 0, sp());
    ASSERT_NE(dst.begin, 0u);
    EXPECT_EQ(dst.end - dst.begin, 24u);
    EXPECT_EQ(dst.cap, dst.end);
    for (u32 i = 0; i < 6; i++) EXPECT_EQ(ref<u32>(dst.begin + 4 * i), i + 1);
    f_0027e660(dst.begin, 0, 0, 0, sp());

    // The sevens make sure that the zeros checked below were written by the copy and were not
    // there beforehand.
    WStringVector empty{}, copy{7, 7, 7, 7};
    f_00350be0(gaddr(&copy), gaddr(&empty), 0, 0, sp());
    EXPECT_EQ(copy.begin, 0u);
    EXPECT_EQ(copy.end, 0u);
}

// Every disposing block of both units deletes its object through entry 1 and clears the word.
TEST_F(FrameworkApp, DisposeOperationsDeleteTheHeldObjectOnce) {
    const fn_t disposers[] = {f_0034fef8, f_0034ff28, f_0034ff58, f_0034ff88, f_0034ffb8, f_0020551c,
                              f_0020554c, f_0020557c, f_002055ac, f_002055dc, f_0020560c, f_0020563c,
                              f_0020566c, f_0020569c, f_002056cc, f_002056fc, f_0020572c, f_0020575c,
                              f_0020578c, f_002057bc, f_002057ec, f_0020581c};
    for (fn_t dispose : disposers) {
        // The next held object may get the same address as the last one, and old records would
        // then count towards it.
        ktest::clear_calls();
        FakeObject held("held");
        // The table word can stay 0 because the disposer is called directly and not looked up
        // through the block.
        OwningControlBlock block{0, 1, 1, CONTROL_OWNING, 0, held.addr()};
        dispose(gaddr(&block), 0, 0, 0, sp());
        EXPECT_EQ(block.object, 0u);
        // With the object word already cleared the second call must do nothing, which keeps the
        // delete count at 1.
        dispose(gaddr(&block), 0, 0, 0, sp());
        EXPECT_EQ(ktest::calls_of(held.addr(), 1).size(), 1u);
    }
}

}  // namespace
