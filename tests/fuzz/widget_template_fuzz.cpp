// Fuzz target of the widget text templates: the input's first twelve bytes are three values, the
// rest UTF-16 units of a template as a text document gives it. The template is filled with the
// three values (placeholders 0, 1, 2 with their specs), then searched for a run of its own units
// and cut into two-unit pieces. The result must stay bounded by the formatter's width cap.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "game/core/heap.h"
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {

u32 gsp() {
    static std::vector<uint8_t> stack(256 << 10);
    return (gaddr(stack.data()) + u32(stack.size()) - 256) & ~15u;
}

WString text(const std::u16string& t) {
    WString s{};
    f_00348210(gaddr(&s.alloc), 0, 0, 0, gsp());
    f_0003dbb0(gaddr(&s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, gsp());
    return s;
}
void free_text(WString& s) { f_00048dc4(gaddr(&s), 0, 0, 0, gsp()); }
u32 length(const WString& s) { return (s.end - s.begin) / 2; }

std::vector<uint8_t> seed(s32 a, s32 b, s32 c, const std::u16string& t) {
    std::vector<uint8_t> out;
    for (s32 v : {a, b, c})
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(u32(v) >> (8 * i)));
    for (char16_t ch : t) {
        out.push_back(uint8_t(ch));
        out.push_back(uint8_t(ch >> 8));
    }
    return out;
}

constexpr u32 kWidthCap = 4096;  // the formatter's widest number

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    return {seed(3, 10, 0, u"{0} of {1}"), seed(25, -7, 16, u"{0:d4} {1:d3} {2:x4}"),
            seed(5, 6, 7, u"{1} {0} {1}"), seed(-2147483647 - 1, 2147483647, 0, u"{12}{2:n}{0:d99999}"),
            seed(1, 2, 3, u"{0:"),         seed(0, 0, 0, u"")};
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
    if (size < 12) return;
    s32 values[3];
    for (int k = 0; k < 3; ++k)
        values[k] = s32(u32(data[4 * k]) | u32(data[4 * k + 1]) << 8 | u32(data[4 * k + 2]) << 16 |
                        u32(data[4 * k + 3]) << 24);
    std::u16string t;
    for (size_t i = 12; i + 1 < size; i += 2) t += char16_t(data[i] | (data[i + 1] << 8));
    WString tmpl = text(t);
    WString out{};
    u32 st = StackArgs(gsp(), {gaddr(&values[2])}).sp;
    f_000dee48(gaddr(&out), gaddr(&tmpl), gaddr(&values[0]), gaddr(&values[1]), st);
    if (length(out) > t.size() + 3 * (kWidthCap + 12)) std::abort();
    // A run of the template's own units is found where it lies in the template.
    if (t.size() >= 2) {
        const u32 n = u32(t.size() / 2);
        const s32 at = s32(lo32(f_000dbd54(gaddr(&tmpl), gaddr(t.data()), n, 0, gsp())));
        if (at != 0) std::abort();
    }
    for (u32 pos = 0; pos <= length(out) + 2; pos += 7) {
        WString piece{};
        f_000dbc84(gaddr(&piece), gaddr(&out), pos, 0, gsp());
        if (length(piece) > 2) std::abort();
        free_text(piece);
    }
    free_text(out);
    free_text(tmpl);
}
