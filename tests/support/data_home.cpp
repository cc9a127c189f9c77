// Every test process keeps its own data home: a program or script a test starts without a save
// folder of its own (CV_DATA) saves into a temporary folder, never into the user's.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

std::string g_home;
pid_t g_maker = 0;

void remove_home() {
    // Only the process that made it: a forked child that ends through exit() leaves it.
    std::error_code ec;
    if (getpid() == g_maker) std::filesystem::remove_all(g_home, ec);
}

int make_home() {
    // Named, not made: the folder comes into being only when a run saves into its default folder
    // (SDL makes the path then), so a test process that ends without its exit handlers (a signal,
    // _exit) leaves nothing behind unless it saved there.
    std::random_device random;
    char dir[64];
    std::snprintf(dir, sizeof dir, "/tmp/cv-data-home-%d-%08x", int(getpid()), unsigned(random()));
    g_home = dir;
    g_maker = getpid();
    setenv("XDG_DATA_HOME", dir, 1);
    std::atexit(remove_home);
    return 1;
}

}  // namespace

extern "C" const int cv_data_home_anchor = make_home();
