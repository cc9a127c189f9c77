// The start-up loader's registration of named objects: its log channel, made on first use, and
// the body as far as it runs before the resource registry (a later layer, not translated here).
#include "game/shell/named_objects.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_test_util.h"
#include "game/core/log_types.h"

using namespace apptest;

namespace {

uint64_t fail_aligned(u32, u32, u32, u32, u32) { return ret(0); }

// Channels in the process-wide channel list that carry the loader's channel name.
int startup_channels() {
    const u32 anchor = lo32(f_003239ec(0, 0, 0, 0, ktest::gsp()));
    int n = 0;
    for (u32 node = ref<ChannelList>(anchor).next; node != anchor; node = ref<u32>(node)) {
        const auto& c = ref<LogChannel>(node - offsetof(LogChannel, list_next));
        if (std::u16string(ptr<char16_t>(c.name.begin), (c.name.end - c.name.begin) / 2) ==
            kStartupChannelName)
            n++;
    }
    return n;
}

class NamedObjects : public testing::Test {
protected:
    void SetUp() override { rig.build_framework(); }
    AppRig rig;
};

// The channel is made once, enabled, on the default sink; a failed allocation answers null and
// leaves the next call to try again. (In a child: the channel lives for the process.)
TEST_F(NamedObjects, TheChannelIsMadeOnFirstUseAndAFailedAllocationIsTriedAgain) {
    const auto r = cvtest::run_in_child([&] {
        static u32 table[5];
        const u32 fail = ktest::stub_of("fail_aligned", fail_aligned);
        for (u32 i = 0; i < 5; i++) table[i] = ref<u32>(ref<u32>(rig.alloc.addr()) + 4 * i);
        table[ALLOC_SLOT_ALIGNED] = fail;
        // A whole allocator object: the counting methods still in the table update its counters.
        ktest::CountingAllocator failing;
        failing.vtable = gaddr(table);
        g_default_allocator = failing.addr();
        const u32 none = lo32(f_000c45c0(0, 0, 0, 0, sp()));
        g_default_allocator = rig.alloc.addr();
        const u32 made = lo32(f_000c45c0(0, 0, 0, 0, sp()));
        const u32 again = lo32(f_000c45c0(0, 0, 0, 0, sp()));
        const auto& c = ref<LogChannel>(made);
        std::printf("none=%d same=%d enabled=%d default_sink=%d listed=%d\n", none == 0,
                    made && made == again, c.enabled, c.sink == lo32(f_003237a8(0, 0, 0, 0, sp())),
                    startup_channels());
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "none=1 same=1 enabled=1 default_sink=1 listed=1\n");
}

// The body's first progress note makes the channel; the registry, the sound names, the step
// sequences and the pools follow, then the effect preloads: without effect files in this test
// each reports its file, and the body runs to its end.
TEST_F(NamedObjects, TheBodyNotesItsProgressBeforeFetchingTheResourceRegistry) {
    const auto r = cvtest::run_in_child([] {
        alignas(8) static u8 loader[64];
        f_000c4798(gaddr(loader), 0, 0, 0, sp());
        std::printf("channels=%d\n", startup_channels());
        std::fflush(stdout);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"data/effects/explosion", "data/effects/impact", "data/effects/muzzle", "data/effects/blood"})
        EXPECT_NE(r.err.find(std::string("[RESOURCE] effect_not_loaded=") + name), std::string::npos)
            << r.err;
    EXPECT_EQ(r.out, "channels=1\n");
}

}  // namespace
