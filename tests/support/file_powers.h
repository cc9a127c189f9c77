// A process that keeps to the files' permissions as a user's run does. Root passes over them (its
// powers to read, search and write any file), so a mode-000 file is no unreadable file to it; a
// test's child that drops those powers meets the permissions as their owner, and so do the
// programs it starts. A user's process never held them: for it the drop changes nothing.
#pragma once

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace cvtest {

// Drops the powers in this process and in what it executes; true when it holds them no more.
inline bool drop_file_powers() {
    const int powers[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
    // Out of the bounding set, so that an executed program does not get them back (this fails
    // for a process without the power to change that set, which never held them).
    for (const int p : powers) prctl(PR_CAPBSET_DROP, p, 0, 0, 0);
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (const int p : powers) {
        const unsigned bit = 1u << (p % 32);
        data[p / 32].effective &= ~bit;
        data[p / 32].permitted &= ~bit;
        data[p / 32].inheritable &= ~bit;
    }
    if (syscall(SYS_capset, &header, data) != 0) return false;
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (const int p : powers)
        if (data[p / 32].effective & (1u << (p % 32))) return false;
    return true;
}

}  // namespace cvtest
