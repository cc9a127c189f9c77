// Whether a printf format is one of the program's own constants: it lies in the library image
// or in memory this process maps without write access (its read-only data).
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "game/system/format/wide_format.h"

namespace {

std::vector<std::pair<u32, u32>> read_only_ranges() {
    std::vector<std::pair<u32, u32>> out;
    std::FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f) return out;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long b = 0, e = 0;
        char perms[8] = {};
        if (std::sscanf(line, "%llx-%llx %7s", &b, &e, perms) != 3) continue;
        if (perms[0] == 'r' && perms[1] != 'w' && b <= 0xFFFFFFFFull)
            out.emplace_back(u32(b), e > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(e));
    }
    std::fclose(f);
    return out;
}

}  // namespace

bool format_is_program_literal(u32 format) {
    if (g_base && format - g_base < g_top) return true;
    static std::once_flag once;
    static std::vector<std::pair<u32, u32>> ranges;
    std::call_once(once, [] { ranges = read_only_ranges(); });
    for (const auto& [b, e] : ranges)
        if (format >= b && format < e) return true;
    return false;
}
