// Touch event objects: clones into shared objects (and their disposal), text descriptions with
// their placeholders, and the small shared operations of the handler family.
#include <string>

#include "game/camera/utility_support.h"
#include "game/system/text/wstring.h"
#include "touch_test_util.h"

using namespace touchtest;

namespace {

std::u16string units(const WString& s) { return std::u16string(ptr<char16_t>(s.begin), wstring_length(s)); }

}  // namespace

TEST(TouchEvents, ClonesCopyTheHeadWordsIntoADisposingSharedObject) {
    ensure_environment();
    struct Case {
        fn_t clone;
        s32 kind;
    } cases[] = {{f_00079b30, TOUCH_CANCEL},
                 {f_0007b044, TOUCH_TWO_FINGER_TAP},
                 {f_0007b150, TOUCH_DOUBLE_TAP},
                 {f_0007b25c, TOUCH_SINGLE_TAP},
                 {f_0007b368, TOUCH_LONG_PRESS}};
    for (const Case& c : cases) {
        TouchTwoFingerEvent src{0, c.kind, 11, 22, 3, 0, 44, 55, 6};
        SharedPtr p{};
        c.clone(gaddr(&p), gaddr(&src), 0, 0, sp());
        ASSERT_NE(p.obj, 0u);
        ASSERT_NE(p.ctrl, 0u);
        const auto& e = ref<TouchPointEvent>(p.obj);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(std::vector<s32>({e.x, e.y, e.finger, s32(e.flags)}), std::vector<s32>({11, 22, 3, 0}));
        EXPECT_NE(e.vtable, 0u);
        const auto& b = ref<cu::OwningBlock>(p.ctrl);
        EXPECT_EQ(std::vector<u32>({b.use_count, b.weak_count, b.size, b.flag, b.object}),
                  std::vector<u32>({1, 1, 20, 0x80, p.obj}));
        // Releasing the last reference disposes of the copy through the block.
        const u32 block = p.ctrl;
        vcall(block, 2, 0, 0, 0, sp());
        EXPECT_EQ(ref<u32>(block + 16), 0u);
        vcall(block, 2, 0, 0, 0, sp());  // a second dispose finds nothing to do
        EXPECT_EQ(ref<u32>(block + 16), 0u);
        f_0027e660(block, 0, 0, 0, sp());
    }
}

TEST(TouchEvents, DescriptionsFillTheThreeIntegerWords) {
    ensure_environment();
    struct Case {
        fn_t describe;
        const char16_t* expected;
    } cases[] = {{f_00079de4, u"cancel x=12 y=-3 finger=7"},
                 {f_0007bbbc, u"two-finger tap x=12 y=-3 finger=7"},
                 {f_0007bd0c, u"double tap x=12 y=-3 finger=7"},
                 {f_0007be5c, u"single tap x=12 y=-3 finger=7"},
                 {f_0007bfac, u"long press x=12 y=-3 finger=7"}};
    for (const Case& c : cases) {
        TouchPointEvent e{0, 1, 12, -3, 7, 0};
        WString s{};
        c.describe(gaddr(&s), gaddr(&e), 0, 0, sp());
        EXPECT_EQ(units(s), c.expected);
        cu::wstr_free(s, sp());
    }
    // A placeholder that is absent leaves the text alone; a hexadecimal one is honoured.
    WString s{};
    cu::wstr_literal(s, u"at {0:x} and {1}", sp());
    s32 v = 255;
    f_0007bad4(gaddr(&s), 2, gaddr(&v), 0, sp());
    EXPECT_EQ(units(s), u"at {0:x} and {1}");
    f_0007bad4(gaddr(&s), 0, gaddr(&v), 0, sp());
    f_00079cfc(gaddr(&s), 1, gaddr(&v), 0, sp());
    EXPECT_EQ(units(s), u"at ff and 255");
    cu::wstr_free(s, sp());
}

TEST(TouchEvents, SmallOperations) {
    ensure_environment();
    EXPECT_EQ(f_0007ce68(5, 6, 7, 8, sp()), ret(5, 6));
    EXPECT_EQ(f_0007d3d8(9, 10, 0, 0, sp()), ret(9, 10));
    u32 word = 0xABCD;
    EXPECT_EQ(lo32(f_0007a6c4(gaddr(&word), 0, 0, 0, sp())), 0xABCDu);
    EXPECT_EQ(lo32(f_0007d398(gaddr(&word), 0, 0, 0, sp())), 0xABCDu);
    // Truth value of a shared pointer slot.
    u32 pair[2] = {7, 7};
    u32 slot[3] = {0, 0, 0};
    f_0007d364(gaddr(pair), gaddr(slot), 0, 0, sp());
    EXPECT_EQ(pair[0], 0u);
    EXPECT_EQ(pair[1], 0u);
    slot[0] = 1234;
    f_0007d364(gaddr(pair), gaddr(slot), 0, 0, sp());
    EXPECT_NE(pair[0], 0u);
    EXPECT_EQ(pair[1], 0u);
    // A control block disposing of a handler calls its deleting destructor once.
    FakeObject handler{"handler"};
    u32 block[5] = {0, 1, 1, 0, handler.addr()};
    ktest::clear_calls();
    f_0007d3dc(gaddr(block), 0, 0, 0, sp());
    EXPECT_EQ(block[4], 0u);
    EXPECT_EQ(ktest::calls_of(handler.addr(), HANDLER_DELETE).size(), 1u);
    // A deleting destructor frees the block on the game heap.
    const u32 obj = lo32(f_0027e8e8(24, 0, 0, 0, sp()));
    EXPECT_EQ(lo32(f_00079524(obj, 0, 0, 0, sp())), obj);
}
