// The card text of a pickup item: placeholder 0 takes the amount, in decimal or, with an x
// format, in hexadecimal; texts without placeholder 0 stay as they are.
#include <string>

#include "entity_fixture.h"

using namespace enttest;

namespace {

TEST(PickupCardText, PlaceholderZeroTakesTheAmount) {
    TestWorld w;  // the allocators
    const struct {
        const char16_t* text;
        s32 value;
        std::u16string expected;
    } rows[] = {
        {u"{0} left", 5, u"5 left"},       {u"x{0:x}!", 255, u"xff!"},
        {u"amount: {0}", 0, u"amount: 0"}, {u"no placeholder", 7, u"no placeholder"},
        {u"{1} only", 3, u"{1} only"},     {u"", 9, u""},
    };
    for (const auto& row : rows) {
        WString s{};
        cu::wstr_literal(s, row.text, sp());
        s32 value = row.value;
        f_0012d798(gaddr(&s), gaddr(&value), 0, 0, sp());
        EXPECT_EQ(std::u16string(ptr<char16_t>(s.begin), wstring_length(s)), row.expected);
        cu::wstr_free(s, sp());
    }
}

}  // namespace
