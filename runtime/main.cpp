// Program entry: process-wide switches, fatal-signal handlers, the optional watchdog, and the
// game thread (256 MiB stack) that runs the start-up.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "host.h"
#include "jvm/assets.h"
#include "jvm/jmethods.h"
#include "startup.h"

namespace {
constexpr size_t GAME_THREAD_STACK = 256u << 20;

void* game_thread(void* arg) {
    run(static_cast<Args*>(arg));
    return nullptr;
}
}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("CV_QUIET_JAVA")) g_log_java = 0;
    if (std::getenv("CV_JNI_STREAM_SELFTEST")) return cv_test_asset_streams();
    Args args{argc > 1 ? argv[1] : "libCorvane.so"};
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (const char* t = std::getenv("TRACE")) trace_open(t);
    install_fatal_handlers();
    if (int seconds = watchdog_seconds(std::getenv("CV_WATCHDOG"))) start_watchdog(seconds);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, GAME_THREAD_STACK);
    pthread_t t;
    if (pthread_create(&t, &attr, game_thread, &args) != 0) {
        std::fputs("!! cannot start the game thread\n", stderr);
        return 2;
    }
    pthread_join(t, nullptr);
    if (trace_f) std::fclose(trace_f);
    return 0;
}
