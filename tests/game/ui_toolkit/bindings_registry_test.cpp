// The registry of named bindings: names as paths (a covers a/b but not ab), registration order,
// the 64 inline entries and the heap storage after them, value sources, the registration
// functions and the bindings they make, the registry's absence, and registrations from several
// threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/docs/types.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"

namespace {

// Checks the process-wide binding registry by registering and removing names through its functions
// and then reading its entry array directly. SetUp gives each test a fresh registry and TearDown
// destroys it, after the test body's locals are gone, so a test that lends the registry its own
// objects must detach them before it returns. The add and remove helpers build a temporary name,
// call the registry and free the name; names() and entry() walk from begin to end without a lock,
// so no other thread may be registering meanwhile.
class Registry : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        f_00307d48(0, 0, 0, 0, sp());
        ASSERT_NE(binding_registry(), 0u);
    }
    void TearDown() override { f_00307c94(0, 0, 0, 0, sp()); }
    static u32 sp() { return ktest::gsp(); }
    static UiBindingRegistry& reg() { return ref<UiBindingRegistry>(binding_registry()); }

    // Follows storage order, so the result also shows the order of registration.
    static std::vector<std::u16string> names() {
        std::vector<std::u16string> out;
        for (u32 e = reg().begin; e < reg().end; e += sizeof(BindingEntry))
            out.push_back(wstring_text(ref<BindingEntry>(e).name));
        return out;
    }
    // Compares whole names, without the path rule, and gives null if there is no match. The result
    // points into the registry's storage, so adding or removing entries can leave it stale.
    static const BindingEntry* entry(const std::u16string& name) {
        for (u32 e = reg().begin; e < reg().end; e += sizeof(BindingEntry))
            if (wstring_text(ref<BindingEntry>(e).name) == name) return ptr<BindingEntry>(e);
        return nullptr;
    }
    // Registers a boolean property under `name` (over a byte of the test).
    static void add(const std::u16string& name, u32 sp_ = sp()) {
        // Static because the binding keeps this address after add returns. All names share the one
        // byte, as these tests look at names and not at its value.
        static u8 flag;
        WString n;
        wstring_from(n, name, sp_);
        f_003144a8(gaddr(&n), gaddr(&flag), 0, 0, sp_);
        // The temporary can go at once: names() still reads the text from the entry afterwards.
        wstring_free(n, sp_);
    }
    static void remove(const std::u16string& name) {
        WString n;
        wstring_from(n, name, sp());
        f_0030830c(binding_registry(), gaddr(&n), 0, 0, sp());
        wstring_free(n, sp());
    }
};

using Names = std::vector<std::u16string>;

// Registering a name first drops the entries it covers, itself included, and then appends. So x,
// y, z, y ends as x, z, y, and adding a/b after a/b/c and a/bc drops only a/b/c.
TEST_F(Registry, NamesArePathsAndReplacementsGoToTheEnd) {
    struct Step {
        bool add;
        std::u16string name;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Names expected;
    } cases[] = {
        {"a covers a/b", {{true, u"a/b"}, {true, u"a"}}, {u"a"}},
        {"ab is not below a", {{true, u"a"}, {true, u"ab"}, {true, u"a"}}, {u"ab", u"a"}},
        {"a.b is not below a", {{true, u"a.b"}, {true, u"a"}}, {u"a.b", u"a"}},
        {"replacing keeps the others in order",
         {{true, u"x"}, {true, u"y"}, {true, u"z"}, {true, u"y"}},
         {u"x", u"z", u"y"}},
        {"removal takes the subtree",
         {{true, u"a/b/c"}, {true, u"a/bc"}, {true, u"a/b"}, {true, u"q"}, {false, u"a/b"}},
         {u"a/bc", u"q"}},
        {"removing an unknown name changes nothing", {{true, u"a"}, {false, u"b"}, {false, u""}}, {u"a"}},
        {"a/b does not cover a", {{true, u"a"}, {true, u"a/b"}, {false, u"a/b"}}, {u"a"}},
    };
    for (const Case& c : cases) {
        f_00307d48(0, 0, 0, 0, sp());  // a fresh registry replaces the last one
        for (const Step& s : c.steps) s.add ? add(s.name) : remove(s.name);
        EXPECT_EQ(names(), c.expected) << c.what;
    }
}

TEST_F(Registry, The65thEntryMovesTheEntriesToTheHeap) {
    // The last characters run from 'A' (65) to 128 and none is '/', so the 64 names are distinct
    // and none covers another.
    for (int i = 0; i < 64; i++) add(u"n" + std::u16string(1, char16_t(u'A' + i)));
    EXPECT_EQ(reg().begin, reg().inline_pool) << "64 entries fit in the registry itself";
    // 64 entries of 32 bytes each.
    EXPECT_EQ(reg().cap_end - reg().begin, 2048u);
    add(u"last");
    EXPECT_NE(reg().begin, reg().inline_pool);
    EXPECT_EQ(reg().cap_end - reg().begin, 4096u) << "room for 128 entries";
    EXPECT_EQ(reg().end - reg().begin, 65u * 32u);
    // Checking the first, 64th and last names shows that the move to the heap kept the order.
    const Names n = names();
    EXPECT_EQ(n.front(), u"nA");
    EXPECT_EQ(n[63], u"n" + std::u16string(1, char16_t(u'A' + 63)));
    EXPECT_EQ(n.back(), u"last");
    // Removing from the middle keeps the order of the rest.
    remove(u"nB");
    EXPECT_EQ(names().size(), 64u);
    // nB was at index 1, so the later entries have closed the gap.
    EXPECT_EQ(names()[1], u"nC");
    // TearDown frees the heap block; the inline pool is part of the registry.
}

TEST_F(Registry, RegistrationFunctionsMakeBoundBindings) {
    // The bindings keep the addresses of flag, number and value, which is why the setters below
    // change these locals directly.
    u8 flag = 1;
    WString name;
    wstring_from(name, u"flag", sp());
    f_003144a8(gaddr(&name), gaddr(&flag), 0, 0, sp());
    s32 number = 42;
    wstring_free(name, sp());
    wstring_from(name, u"number", sp());
    // The integer limits are passed as integers but stored as floats, as the checks on minimum and
    // maximum show.
    f_003142a4(gaddr(&name), gaddr(&number), u32(-5), 100, sp());
    float value = 0.5f;
    wstring_free(name, sp());
    wstring_from(name, u"value", sp());
    // Float arguments travel as their bit patterns in integer parameters.
    f_003148b0(gaddr(&name), gaddr(&value), fbits(-1.0f), fbits(2.0f), sp());
    wstring_free(name, sp());
    EXPECT_EQ(names(), (Names{u"flag", u"number", u"value"}));

    const auto& p = ref<PropertyBinding>(entry(u"flag")->binding.ptr.obj);
    EXPECT_EQ(p.vtable, gaddr(vt_PropertyBinding));
    EXPECT_EQ(p.getter.manager & 1, 1u) << "field accessors are plain data";
    EXPECT_EQ(lo32(callback_invoke(p.getter, 0, 0, 0, sp())), 1u);
    callback_invoke(p.setter, 0, 0, 0, sp());
    EXPECT_EQ(flag, 0);

    const auto& r = ref<RangedPropertyBinding>(entry(u"number")->binding.ptr.obj);
    EXPECT_EQ(r.vtable, gaddr(vt_RangedPropertyBinding));
    EXPECT_EQ(r.minimum, -5.0f);
    EXPECT_EQ(r.maximum, 100.0f);
    // The integer accessor converts on the way out: 42 comes back as the bits of 42.0f.
    EXPECT_EQ(asf(lo32(callback_invoke(r.getter, 0, 0, 0, sp()))), 42.0f);
    // On the way in the fraction is dropped, so 7.9 stores 7 and is not rounded to 8.
    callback_invoke(r.setter, fbits(7.9f), 0, 0, sp());
    EXPECT_EQ(number, 7);

    const auto& f = ref<RangedPropertyBinding>(entry(u"value")->binding.ptr.obj);
    EXPECT_EQ(f.maximum, 2.0f);
    callback_invoke(f.setter, fbits(1.25f), 0, 0, sp());
    EXPECT_EQ(value, 1.25f);

    // The registry owns the bindings alone: each control block holds one use.
    for (const char16_t* n : {u"flag", u"number", u"value"}) {
        const u32 ctrl = entry(n)->binding.ptr.ctrl;
        EXPECT_EQ(ref<u32>(ctrl + 4), 1u);
        EXPECT_EQ(ref<u8>(ctrl + 13) & 0x80, 0x80) << "the block disposes of the binding";
    }
    // The ranged bindings' destruction belongs to their own operations: keep them alive here.
    for (const char16_t* n : {u"number", u"value"}) {
        // The registry holds one use, so raising the count to 2 leaves 1 after TearDown releases
        // its own, and the binding is not disposed of. The second count is raised too, to keep the
        // control block itself.
        atomic_inc(entry(n)->binding.ptr.ctrl + 4);
        atomic_inc(entry(n)->binding.ptr.ctrl + 8);
    }
}

TEST_F(Registry, ActionsAndPropertiesCopyTheGivenHolders) {
    // A heap bound call: the binding gets its own copy, the caller destroys its own.
    u32 record[5] = {};
    CallbackHolder action{};
    // The function and object addresses are made up, which works because the call is only stored,
    // copied and destroyed here, never invoked. The two bound arguments, 3 and 4, go on the stack.
    f_003089b0(gaddr(record), 0x1000, 0, 0x2000, StackArgs(sp(), {3, 4}).sp);
    // The five-word record is passed by value: three words as ordinary arguments and two on the
    // stack.
    f_003090dc(gaddr(&action), record[0], record[1], record[2], StackArgs(sp(), {record[3], record[4]}).sp);
    WString name;
    wstring_from(name, u"act", sp());
    f_003141a4(gaddr(&name), gaddr(&action), 0, 0, sp());
    // Bit 0 marks these holders as plain data, so 0x10 is copied as a number and never followed.
    CallbackHolder getter{gaddr(vt_AccessorByteGet) | 1, {0x10, 0, 0}}, setter = getter;
    wstring_free(name, sp());
    wstring_from(name, u"prop", sp());
    f_00314690(gaddr(&name), gaddr(&getter), gaddr(&setter), 0, sp());
    wstring_free(name, sp());

    const auto& a = ref<ActionBinding>(entry(u"act")->binding.ptr.obj);
    EXPECT_EQ(a.vtable, gaddr(vt_ActionBinding));
    // The same manager with a different storage word means the record was cloned, not shared.
    EXPECT_EQ(a.callback.manager, action.manager);
    EXPECT_NE(a.callback.storage[0], action.storage[0]) << "a copy of the heap record";
    EXPECT_EQ(ref<BoundMemberCall>(a.callback.storage[0]).argument2, 4u);
    // Destroying the original first makes the next check meaningful: a shared record would already
    // be freed.
    callback_destroy(action, sp());
    EXPECT_EQ(ref<BoundMemberCall>(a.callback.storage[0]).object, 0x2000u)
        << "the copy outlives the original";
    EXPECT_EQ(ref<PropertyBinding>(entry(u"prop")->binding.ptr.obj).getter.storage[0], 0x10u);
    // Actions are destroyed with the registry by their own operations: keep this one alive here.
    atomic_inc(entry(u"act")->binding.ptr.ctrl + 4);
    atomic_inc(entry(u"act")->binding.ptr.ctrl + 8);
}

// A binding whose name begins with a value source's prefix loads its value from the source's
// document; the others do not.
TEST_F(Registry, ValueSourcesLoadMatchingBindings) {
    alignas(8) static u8 document[4096];  // an empty, unloaded document
    struct Source {
        const char16_t* prefix;
    } sources[] = {{u"cfg/"}, {u""}};
    // The array comes from the game's allocator and the test does not free it, since the
    // registry's own fields take it over below.
    const u32 storage = lo32(f_0027e8e8(2 * sizeof(BindingValueSource), 0, 0, 0, sp()));
    for (u32 i = 0; i < 2; i++) {
        auto& s = ref<BindingValueSource>(storage + i * sizeof(BindingValueSource));
        wstring_from(s.prefix, sources[i].prefix, sp());
        s.document.ptr = {gaddr(document), 0};
        s.document.unused = 0;
    }
    reg().sources_begin = storage;
    // End and capacity end are equal: the array is exactly full with two sources.
    reg().sources_end = reg().sources_cap_end = storage + 2 * sizeof(BindingValueSource);

    struct Loaded {
        u32 cursor_document;
        s32 cursor_node;
        std::u16string name;
    };
    // Static so that the hook, which captures nothing, can reach it; cleared because it would keep
    // its contents if the test ran again in the same process.
    static std::vector<Loaded> loads;
    loads.clear();
    ktest::FakeObject binding("binding");
    binding.hook = [](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
        // Other slots may be called on the fake too; they return 0 and are not recorded.
        if (slot == BindingSlot::LoadValue)
            loads.push_back(
                {ref<DocCursor>(a).document, ref<DocCursor>(a).node, wstring_text(ref<WString>(b))});
        return 0;
    };
    for (const char16_t* n : {u"cfg/volume", u"other"}) {
        // With no control block there is no count to keep, so the registry does not own the fake,
        // which lives on this test's stack.
        SharedPtr held{binding.addr(), 0};
        WString name;
        wstring_from(name, n, sp());
        f_003085a0(binding_registry(), gaddr(&name), gaddr(&held), 0, sp());
        wstring_free(name, sp());
    }
    // cfg/volume matches "cfg/" and the empty prefix, other matches just the empty one: 2 + 1 = 3.
    // The order of loads follows the order of registration.
    ASSERT_EQ(loads.size(), 3u) << "cfg/volume from both sources, other from the empty prefix only";
    EXPECT_EQ(loads[0].name, u"cfg/volume");
    EXPECT_EQ(loads[0].cursor_document, gaddr(document));
    EXPECT_EQ(loads[0].cursor_node, -1) << "an unloaded document gives no section";
    EXPECT_EQ(loads[1].name, u"cfg/volume");
    EXPECT_EQ(loads[2].name, u"other");
    // The fake binding has no control block; the documents are not owned either.
    for (u32 e = reg().begin; e < reg().end; e += sizeof(BindingEntry))
        ref<BindingEntry>(e).binding.ptr = {0, 0};
    // Entries and sources are both detached before the body ends, because TearDown runs once the
    // fake binding is gone.
    for (u32 i = 0; i < 2; i++)
        ref<BindingValueSource>(storage + i * sizeof(BindingValueSource)).document.ptr = {0, 0};
}

TEST_F(Registry, WithoutARegistryOperationsDoNothing) {
    f_00307c94(0, 0, 0, 0, sp());
    ASSERT_EQ(binding_registry(), 0u);
    // A child process lets the test read what is written to stderr, and a crash there becomes a
    // failed status instead of ending the whole run.
    const auto run = cvtest::run_in_child([] {
        u8 flag = 0;
        WString name;
        wstring_from(name, u"flag", sp());
        f_003144a8(gaddr(&name), gaddr(&flag), 0, 0, sp());
        add(u"action");
        SharedPtr none{0, 0};
        // These three calls get a null registry directly, unlike the registration functions above,
        // which find it for themselves.
        f_003085a0(0, gaddr(&name), gaddr(&none), 0, sp());
        f_0030830c(0, gaddr(&name), 0, 0, sp());
        f_0030787c(0, gaddr(&none), 0, 0, sp());
        // Both words start as 1, so the lookup must overwrite them: a null object, but still with
        // a control block.
        SharedPtr found{1, 1};
        f_003140c0(gaddr(&found), gaddr(&name), 0, 0, sp());
        // A failed expectation inside the child would not reach the parent, so the result is
        // passed on as an exit code.
        if (found.obj != 0 || found.ctrl == 0) std::_Exit(5);
        std::_Exit(0);
    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("[BINDINGS] no registry: registration ignored name=flag"), std::string::npos)
        << run.err;
    // Each ignored registration is reported under its own name, not just the first.
    EXPECT_NE(run.err.find("name=action"), std::string::npos);
    // TearDown destroys a registry, so one is made again for it.
    f_00307d48(0, 0, 0, 0, sp());
}

// Eight threads register and remove names at once: every registration is serialised by the
// tracker's lock, so each thread's own names survive in the order it made them.
TEST_F(Registry, RegistrationsFromEightThreads) {
    constexpr int THREADS = 8, NAMES = 40;
    std::vector<std::thread> threads;
    // Each thread needs a stack of its own for the calls it makes; the vectors are declared
    // outside the threads and outlive them.
    std::vector<std::vector<u8>> stacks(THREADS, std::vector<u8>(256 << 10));
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([t, &stacks] {
            // The stack grows downwards, so it starts near the top of the block, with 256 bytes
            // left above and the address rounded down to a multiple of 16.
            const u32 tsp = (gaddr(stacks[t].data()) + u32(stacks[t].size()) - 256) & ~15u;
            const std::u16string own = u"t" + std::u16string(1, char16_t(u'0' + t)) + u"/";
            for (int i = 0; i < NAMES; i++) {
                // The letter cycles and the digit counts the cycles: 0 gives a0, 25 gives z0, 26
                // gives a1 and 39 gives n1, so a thread's 40 names are all different.
                add(own + std::u16string(1, char16_t(u'a' + i % 26)) +
                        std::u16string(1, char16_t(u'0' + i / 26)),
                    tsp);
                add(u"shared", tsp);  // every thread replaces the same entry
                // Happens at 9, 19, 29 and 39. The first removes a0 and the other three find it
                // already gone, so removing an unknown name is also tried while other threads
                // register.
                if (i % 10 == 9) {
                    WString n;
                    wstring_from(n, own + u"a0", tsp);
                    f_0030830c(binding_registry(), gaddr(&n), 0, 0, tsp);
                    wstring_free(n, tsp);
                }
            }
        });
    // The walk in names() takes no lock, so every thread must have finished first.
    for (auto& th : threads) th.join();
    const Names n = names();
    EXPECT_EQ(std::count(n.begin(), n.end(), u"shared"), 1);
    // 8 threads keep 39 names each and share one more: 313.
    EXPECT_EQ(n.size(), size_t(THREADS * (NAMES - 1) + 1));
    for (int t = 0; t < THREADS; t++) {
        const std::u16string own = u"t" + std::u16string(1, char16_t(u'0' + t)) + u"/";
        Names mine, expected;
        // How the threads interleave is not fixed, so the names are filtered by prefix and only
        // the order within one thread is compared.
        for (const auto& x : n)
            if (x.rfind(own, 0) == 0) mine.push_back(x);
        for (int i = 1; i < NAMES; i++)  // a0 was removed
            expected.push_back(own + std::u16string(1, char16_t(u'a' + i % 26)) +
                               std::u16string(1, char16_t(u'0' + i / 26)));
        EXPECT_EQ(mine, expected) << "each thread's names in the order it made them";
    }
}

}  // namespace
