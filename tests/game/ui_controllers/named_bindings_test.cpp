// The start-up registration entry and the text-argument invoke of bound member calls.
#include <string>

#include "../shell/child_stop.h"
#include "frame_stats.h"
#include "game/ui_controllers/screen_parts.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

// One call as the target saw it. The text is read out during the call because the copy passed in
// is freed before the invoke returns; afterwards `param` is only good for comparing addresses.
struct TextCall {
    u32 object, param;
    std::u16string text;
};
std::vector<TextCall>& text_calls() {
    static std::vector<TextCall> v;
    return v;
}
uint64_t text_member(u32 object, u32 param, u32, u32, u32) {
    text_calls().push_back({object, param, uitest::str(ref<WString>(param))});
    return ret(0);
}

TEST(NamedBindings, TextInvokePassesACopyToTheAdjustedObject) {
    environment();
    const u32 member = ktest::stub_of("test_text_member", text_member);
    // The member sits in slot 2, byte offset 8. The object keeps its table pointer at +4, so a
    // virtual call finds it only once the adjustment has brought the object to that word.
    u32 table[3] = {0, 0, member};
    u32 object[4] = {0, gaddr(table), 0, 0};
    struct Case {
        const char* what;
        u32 function, adjustment, bound, expect_object;
    };
    // The adjustment is twice the byte offset, with the low bit choosing a virtual call. So 8 is
    // direct at +4, 9 is virtual at +4, and -7 is virtual at -4, which takes a bound object at +8
    // back to +4. For virtual rows `function` is the slot's byte offset.
    const Case cases[] = {
        {"direct", member, 0, gaddr(object), gaddr(object)},
        {"direct, adjusted by 4", member, 8, gaddr(object), gaddr(object) + 4},
        {"direct, adjusted back by 4", member, u32(-8), gaddr(object) + 4, gaddr(object)},
        {"virtual slot 2, adjusted by 4", 8, 9, gaddr(object), gaddr(object) + 4},
        {"virtual slot 2, adjusted back by 4", 8, u32(-7), gaddr(object) + 8, gaddr(object) + 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        text_calls().clear();
        MemberCallback storage{c.function, c.adjustment, c.bound};
        WString text = uitest::text(u"level_03");
        // Counted after the caller's text exists, so only blocks the invoke itself takes and keeps
        // would show.
        const u32 blocks = game_heap_use().blocks;
        f_0020e2a4(gaddr(&storage), gaddr(&text), 0, 0, sp());
        EXPECT_EQ(game_heap_use().blocks, blocks) << "both copies freed after the call";
        ASSERT_EQ(text_calls().size(), 1u);
        EXPECT_EQ(text_calls()[0].object, c.expect_object);
        EXPECT_EQ(text_calls()[0].text, u"level_03");
        EXPECT_NE(text_calls()[0].param, gaddr(&text));  // a copy, not the caller's text
        EXPECT_EQ(uitest::str(text), u"level_03");
        uitest::free_text(text);
    }
}

TEST(NamedBindings, RegistrationRunsThroughWithoutARegistry) {
    environment();
    const auto r = childstop::run([] { f_0021b0ec(0x1234, 0, 0, 0, sp()); });
    // Every group runs to its end; each name is reported as ignored, the entry's own last.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("registration ignored name=game/play"), std::string::npos) << r.err;
}

}  // namespace
