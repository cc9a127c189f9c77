// The variadic static void call: its first argument and the caller's stack words reach the
// environment's V function as one argument list, which the Java side reads the way ARM code
// passes arguments (a 64-bit value in the next 8-aligned slot).
#include <string>
#include <vector>

#include "../platform_test_util.h"
#include "args.h"

using ptest::sp;

namespace {

struct Recorded {
    u32 env = 0, cls = 0, method = 0;
    std::vector<std::string> args;
};
Recorded g_seen;
const char* g_letters = "";

// CallStaticVoidMethodV double: decodes the list by the letters of the test's signature.
u64 static_void_v(u32 env, u32 cls, u32 method, u32 list, u32) {
    g_seen = {env, cls, method, {}};
    AR a{nullptr, 0, 0, ptr<const uint32_t>(list)};
    for (const char* l = g_letters; *l; ++l)
        g_seen.args.push_back(*l == 'D' ? std::to_string(asd(ar64(&a))) : std::to_string(ar32(&a)));
    return 0;
}

TEST(JniVariadicCalls, StaticVoidCallHandsOnItsArgumentsAsOneList) {
    ptest::ensure_environment();
    std::vector<u32> table(240, 0);
    table[142] = ktest::stub_of("variadic_static_void_v", static_void_v);
    u32 env[1] = {gaddr(table.data())};
    const u64 two_and_a_half = dbits(2.5);
    const struct {
        const char* letters;
        u32 r3;
        std::vector<u32> stack;
        std::vector<std::string> want;
    } rows[] = {
        {"IIII", 1, {2, 3, 4}, {"1", "2", "3", "4"}},
        {"IDI", 7, {lo32(two_and_a_half), hi32(two_and_a_half), 9}, {"7", "2.500000", "9"}},
        // A first 64-bit argument does not fit r3: the caller puts it on the stack.
        {"DI", 0xDEAD, {lo32(two_and_a_half), hi32(two_and_a_half), 5}, {"2.500000", "5"}},
        {"I", 42, {}, {"42"}},
    };
    for (const auto& row : rows) {
        g_letters = row.letters;
        u32 stack_sp = sp();
        if (!row.stack.empty()) {
            stack_sp = (sp() - 4 * u32(row.stack.size())) & ~7u;
            for (size_t i = 0; i < row.stack.size(); i++) ref<u32>(stack_sp + 4 * u32(i)) = row.stack[i];
        }
        f_000f895c(gaddr(env), 0x100, 0x200, row.r3, stack_sp);
        EXPECT_EQ(g_seen.env, gaddr(env)) << row.letters;
        EXPECT_EQ(g_seen.cls, 0x100u);
        EXPECT_EQ(g_seen.method, 0x200u);
        EXPECT_EQ(g_seen.args, row.want) << row.letters;
        for (size_t i = 0; i < row.stack.size(); i++)
            EXPECT_EQ(ref<u32>(stack_sp + 4 * u32(i)), row.stack[i]) << "the caller's words are left alone";
    }
}

}  // namespace
