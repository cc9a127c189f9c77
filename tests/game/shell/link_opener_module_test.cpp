// The link opener module: creation through its factory, the copy of the opened text (growing and
// reused storage), the scan word handed with it, the hand-off to the real platform context (a
// Java call with the text as a string), teardown and the failed allocation. Also the datagram
// socket opener's order of transport calls.
#include "game/shell/link_opener_module.h"

#include <gtest/gtest.h>

#include "../core/kernel_test_util.h"
#include "game/shell/types.h"
#include "game/system/text/string_types.h"
#include "jvm/jni.h"

using ktest::FakeObject;

namespace {

u32 sp() { return ktest::gsp(); }

// Starts the image once for each load. The static keeps the generation it was started for, so
// later tests return at once and a reload makes it run again. The initialisers come before the
// load function, which receives the VM object.
void start_platform() {
    static u32 started_for = ~0u;
    if (started_for == ktest::load_generation()) return;
    testing::internal::CaptureStdout();
    for (u32 i = 0; i < n_init; i++) call_ind(init_fns[i], 0, 0, 0, 0, sp());
    call_ind(onload_addr, gaddr(g_vm_obj), 0, 0, 0, sp());
    testing::internal::GetCapturedStdout();
    started_for = ktest::load_generation();
}

// Fixture that drives the module through its own table and its public interface and records what
// the fake context is handed. Tests that use create must also call destroy, since there is no
// TearDown.
class LinkOpener : public testing::Test {
protected:
    void SetUp() override {
        start_platform();
        ktest::clear_calls();
        context.hook = [this](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
            // The text is copied during the call, because the next open may overwrite or free the
            // storage behind `a`. The addresses are kept as well, to show whose storage was handed
            // over.
            if (slot == CONTEXT_SLOT_OPEN_LINK) handed.push_back({std::string(ptr<char>(a)), a, b});
            return slot == CONTEXT_SLOT_OPEN_LINK ? ret(1) : ret(0);
        };
    }

    // Created as the registry does: factory, add reference, init.
    u32 create(u32 ctx) {
        const u32 m = lo32(f_003c5ac0(alloc.addr(), ctx, 0, 0, sp()));
        EXPECT_NE(m, 0u);
        // Adds the one reference that the factory leaves out; the count is 0 until then.
        vcall(m, 5, 0, 0, 0, sp());
        vcall(m, 2, ctx, 0, alloc.addr(), sp());
        return m;
    }
    void destroy(u32 m) {
        // Deinit first, then the destructor, which frees the text, and last the module's own
        // storage, which the destructor leaves alone.
        vcall(m, 3, 0, 0, 0, sp());
        vcall(m, 0, 0, 0, 0, sp());
        vcall(alloc.addr(), ALLOC_SLOT_FREE, m, 0, 0, sp());
    }
    u64 open(u32 m, const char* text) {
        return vcall(m + 4, LINK_OPENER_IFACE_OPEN, gaddr(text), 0, 0, sp());
    }
    static LinkOpenerModule& module(u32 m) { return ref<LinkOpenerModule>(m); }

    struct Handed {
        std::string text;
        u32 begin;
        u32 scan;
    };
    ktest::CountingAllocator alloc;
    // Separate from the module's allocator, so the text's storage can be counted on its own.
    ktest::CountingAllocator text_alloc;
    FakeObject context{"context"};
    std::vector<Handed> handed;
};

TEST_F(LinkOpener, FactoryBuildsAnEmptyModuleAndTeardownFreesIt) {
    const u32 m = create(context.addr());
    const auto& mod = module(m);
    EXPECT_EQ(mod.vtable, gaddr(vt_LinkOpenerModule));
    EXPECT_EQ(mod.iface, gaddr(vt_LinkOpenerModuleIface));
    EXPECT_EQ(mod.refcount, 1);
    EXPECT_EQ(mod.context, context.addr());
    EXPECT_EQ(lo32(vcall(m, 4, 0, 0, 0, sp())), m + 4);
    // An empty text owns no storage: it points at shared bytes with room for the terminator alone,
    // so capacity is begin + 1 and the module stays the only live block.
    EXPECT_EQ(mod.link.begin, gaddr(g_empty_bytes));
    EXPECT_EQ(mod.link.end, mod.link.begin);
    EXPECT_EQ(mod.link.cap, mod.link.begin + 1);
    EXPECT_EQ(mod.link.alloc.allocator, lo32(f_0027e560(0, 0, 0, 0, sp())));
    EXPECT_EQ(mod.link.alloc.flags, 0u);
    EXPECT_EQ(alloc.live, 1);
    EXPECT_TRUE(ktest::calls_of(context.addr(), CONTEXT_SLOT_OPEN_LINK).empty()) << "nothing handed at init";

    EXPECT_EQ(lo32(vcall(m, 6, 0, 0, 0, sp())), 0u);
    destroy(m);
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(LinkOpener, TheTextIsHandedWithItsScanWord) {
    const u32 m = create(context.addr());
    // The set has two characters, so set_end is set + 2.
    const u32 set = gaddr(kLinkScanSet), set_end = set + u32(std::strlen(kLinkScanSet));
    ASSERT_EQ(std::string(kLinkScanSet), ":/");
    // The scan walks the text up to the first 'h' or set character and answers the address just
    // after the match in the set, or set_end without one. In "ab:c" the ':' is at index 0, giving
    // set + 1. In "x/y:z" the '/' is at index 1, giving set + 2, the same word as for no match. An
    // empty text or a leading 'h' gives 0.
    const struct {
        const char* text;
        u32 scan;
    } cases[] = {
        {"", 0},                             // empty
        {"http://example.com/", 0},          // starts with 'h'
        {"abc", set_end},                    // no set character
        {"ab:c", set + 1},                   // after the ':' of the set
        {"x/y:z", set_end},                  // '/' is the set's last character
        {"market://details?id=1", set + 1},  // the first set character decides
        {"ahb:", set_end},                   // an 'h' ends the scan
        {"h:", 0},
    };
    for (const auto& c : cases) {
        handed.clear();
        EXPECT_EQ(lo32(open(m, c.text)), 1u) << "the platform's answer";
        ASSERT_EQ(handed.size(), 1u) << c.text;
        EXPECT_EQ(handed[0].text, c.text);
        EXPECT_EQ(handed[0].begin, module(m).link.begin) << "the module's own copy is handed";
        EXPECT_NE(handed[0].begin, gaddr(c.text));
        EXPECT_EQ(handed[0].scan, c.scan) << c.text;
    }
    destroy(m);
}

TEST_F(LinkOpener, ALongerTextGrowsTheCopyAndAShorterOneReusesIt) {
    const u32 m = create(context.addr());
    // Swapped while the text is still the shared empty one, so no storage from the first allocator
    // is ever handed to this one.
    module(m).link.alloc.allocator = text_alloc.addr();
    open(m, "abc");
    EXPECT_EQ(text_alloc.live, 1);
    const char longer[] = "https://example.com/a/rather/long/path?with=query";
    open(m, longer);
    EXPECT_EQ(text_alloc.live, 1) << "the old storage is given back";
    // One allocation for "abc" and one for the longer text, whose arrival frees the first.
    EXPECT_EQ(text_alloc.allocations, 2);
    const u32 grown = module(m).link.begin;
    EXPECT_EQ(handed.back().text, longer);

    open(m, "xy");
    EXPECT_EQ(module(m).link.begin, grown) << "the storage is reused";
    // The end follows the new length and a fresh terminator is written there; without it the rest
    // of the longer text would still be read.
    EXPECT_EQ(module(m).link.end, grown + 2);
    EXPECT_EQ(ref<char>(grown + 2), 0);
    EXPECT_EQ(handed.back().text, "xy");
    EXPECT_EQ(text_alloc.allocations, 2);

    destroy(m);
    EXPECT_EQ(text_alloc.live, 0) << "the destructor frees the text's storage through its allocator";
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(LinkOpener, ThePlatformGetsTheLinkAsAJavaStringAndRunsNothing) {
    // The real platform context replaces the fake, so the result is read from the log and `handed`
    // stays empty.
    const u32 m = create(gaddr(&g_platform.context));
    testing::internal::CaptureStdout();
    // The text contains shell syntax to show that it goes as one string argument to the Java call;
    // the counts below confirm that neither system nor fork was reached.
    open(m, "http://example.com/; rm -rf x");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("call com/qx/nimbus/SystemAndroidDelegate.IntentView (Ljava/lang/String;)Z"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("UNIMPLEMENTED"), std::string::npos) << log;
    EXPECT_EQ(unimplemented_count("system"), 0u);
    EXPECT_EQ(unimplemented_count("fork"), 0u);
    destroy(m);
}

TEST_F(LinkOpener, AFailedAllocationYieldsNoModule) {
    FakeObject failing("failing allocator");
    EXPECT_EQ(lo32(f_003c5ac0(failing.addr(), context.addr(), 0, 0, sp())), 0u);
    // Exactly one request was made: the factory gives up after the first failure and does not try
    // again.
    EXPECT_EQ(ktest::calls_of(failing.addr(), ALLOC_SLOT_ALIGNED).size(), 1u);
}

}  // namespace
