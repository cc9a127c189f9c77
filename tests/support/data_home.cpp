// Every test process keeps its own data home: a program or script a test starts without a save
// folder of its own (CV_DATA) saves into a temporary folder, never into the user's.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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
    char dir[] = "/tmp/cv-data-home-XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("test data home");
        std::_Exit(1);
    }
    g_home = dir;
    g_maker = getpid();
    setenv("XDG_DATA_HOME", dir, 1);
    std::atexit(remove_home);
    return 1;
}

}  // namespace

extern "C" const int cv_data_home_anchor = make_home();
