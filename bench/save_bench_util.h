// Shared pieces of the benchmarks that store the game's saves: the game's save root mounted over
// a host folder, and a watch over the stores that fail while a benchmark works.
#pragma once

#include <string>

#include "game/gamedata/profile_support.h"
#include "protos.h"
#include "run_end.h"

namespace benchsave {

// The disk provider mounted at "root", where the profile store and the slots keep their files,
// over `folder` (no slash at its end); false when the file system refused it. The mount stays for
// the process: a second one at "root" would merge the two folders, and a file that neither holds
// yet could not be made. So a benchmark that stores mounts it in a child process of its own
// (child_worker.h), and the harness's process stays as it was.
inline bool mount_save_root(const std::string& folder, u32 sp) {
    SharedPtr backend{0, 0};
    f_003730dc(gaddr(&backend), 0, 0, 0, sp);
    WString root{}, at{};
    const std::u16string path(folder.begin(), folder.end());
    ps::make_text(root, (path + u"/").c_str(), sp);
    ps::make_text(at, u"root", sp);
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp));
    const bool mounted = fs && lo32(f_0035ebdc(fs, gaddr(&backend), gaddr(&root), gaddr(&at), sp)) == 1;
    ps::free_text(root, sp);
    ps::free_text(at, sp);
    return mounted;
}

// The stores that failed since the watch was made: every failed store is counted for the run's
// end (run_end.h), which says what failed.
class StoreWatch {
public:
    StoreWatch() : before_(runend::failures()) {}
    // Empty while none failed; else what the run's end would say ("saves failed: FILE (N times,
    // first: REASON)").
    std::string failed() const {
        const std::string now = runend::failures();
        return now == before_ ? "" : now;
    }

private:
    std::string before_;
};

}  // namespace benchsave
