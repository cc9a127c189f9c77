// The event reporter: one object for the whole run, reports accepted and kept on the machine, and
// the on/off switch the menu's toggle shows.
#include "../widget_test_util.h"

TEST(EventReporter, OneObjectWhoseSwitchIsRemembered) {
    wtest::environment();
    const u32 a = lo32(f_000a0d5c(0, 0, 0, 0, wtest::sp()));
    ASSERT_NE(a, 0u);
    EXPECT_EQ(lo32(f_000a0d5c(1, 2, 3, 4, wtest::sp())), a);
    const u32 table = ref<u32>(a);
    EXPECT_EQ(ref<u32>(lo32(f_000a0d5c(0, 0, 0, 0, wtest::sp()))), table) << "made once";
    EXPECT_EQ(lo32(vcall(a, 8, 0, 0, 0, wtest::sp())) & 0xFF, 1u) << "reporting starts on";
    for (u32 on : {0u, 1u, 0x100u, 0u}) {
        vcall(a, 7, on, 0, 0, wtest::sp());
        EXPECT_EQ(lo32(vcall(a, 8, 0, 0, 0, wtest::sp())) & 0xFF, (on & 0xFF) ? 1u : 0u) << on;
    }
    vcall(a, 7, 1, 0, 0, wtest::sp());
    // Every kind of report is taken and changes nothing.
    WString name = uitest::text(u"item");
    vcall(a, 9, 40000, 3, 0, wtest::sp());
    vcall(a, 10, 1198, 15, gaddr(&name), wtest::sp());
    vcall(a, 11, 50014, 15, gaddr(&name), StackArgs(wtest::sp(), {gaddr(&name)}).sp);
    vcall(a, 17, gaddr(&name), 0, 0, wtest::sp());
    EXPECT_EQ(uitest::str(name), u"item") << "the caller keeps its text";
    EXPECT_EQ(ref<u32>(a), table);
    uitest::free_text(name);
}
