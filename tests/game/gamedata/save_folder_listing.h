// The names the game's file system lists in one of its folders, as the game's own listing hands
// them out (one callback a name), sorted.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/system/files/file_system.h"
#include "profile_test_util.h"

namespace pftest {

inline std::vector<std::string>& listed_names() {
    static std::vector<std::string> names;
    return names;
}
inline u64 take_listed_name(u32, u32 name, u32, u32, u32) {
    const WString& w = ref<WString>(name);
    std::string n;
    for (u32 i = 0; i < wstring_length(w); i++) n.push_back(char(ref<u16>(w.begin + 2 * i)));
    listed_names().push_back(n);
    return 0;
}
inline u64 no_listing_manage(u32, u32, u32, u32, u32) { return 0; }

inline std::vector<std::string> list_folder(const char16_t* folder) {
    static u32 table[2];
    table[0] = ktest::stub_of("save_listing_manage", no_listing_manage);
    table[1] = ktest::stub_of("save_listing_take", take_listed_name);
    CallbackHolder h{gaddr(table), {0, 0, 0}};
    listed_names().clear();
    Text p(folder);
    vcall(lo32(f_0035df54(0, 0, 0, 0, sp())), PROVIDER_SLOT_LIST, p.addr(), gaddr(&h), 0, sp());
    std::vector<std::string> names = listed_names();
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace pftest
