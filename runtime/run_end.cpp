// The run's end: the stores in flight and the failures of saves and logs (see run_end.h).
#include "run_end.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "settings.h"

namespace runend {
namespace {

std::mutex g_lock;
std::condition_variable g_changed;
unsigned g_in_flight = 0;
bool g_ended = false;
bool g_hold_taken = false, g_held = false;
thread_local unsigned t_stores = 0;  // stores in flight on this thread

struct Log {
    const char* what;
    std::string path;
    FILE* file;
};
std::vector<Log> g_logs;
struct FailedSave {
    std::string file, first_reason;
    unsigned times;
};
std::vector<FailedSave> g_failed_saves;  // in the order of their first failure
std::vector<std::string> g_failed_logs;

std::string last_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void store_begins() {
    std::unique_lock<std::mutex> hold(g_lock);
    // The process is ending: this store is not made.
    if (g_ended && t_stores == 0)
        for (;;) g_changed.wait(hold);
    g_in_flight++;
    t_stores++;
}

void store_ends() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_in_flight) g_in_flight--;
    if (t_stores) t_stores--;
    g_changed.notify_all();
}

void finish_stores() {
    std::unique_lock<std::mutex> hold(g_lock);
    g_ended = true;
    g_changed.notify_all();
    g_changed.wait(hold, [] { return g_in_flight == 0; });
}

bool holds_store(const std::string& target) {
    const char* name = setting_text("CV_HOLD_STORE", nullptr);
    if (!name || last_part(target) != name) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    return !std::exchange(g_hold_taken, true);
}

bool held_store_pending() {
    if (!setting_text("CV_HOLD_STORE", nullptr)) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    return !g_held;
}

void hold_store(const std::string& target) {
    std::fprintf(stderr, "[SAVE] store held until the run's end: file=%s\n", target.c_str());
    std::fflush(stderr);
    std::unique_lock<std::mutex> hold(g_lock);
    g_held = true;
    g_changed.notify_all();
    g_changed.wait(hold, [] { return g_ended; });
}

void store_failed(const std::string& file, const std::string& reason) {
    std::lock_guard<std::mutex> hold(g_lock);
    for (FailedSave& f : g_failed_saves)
        if (f.file == file) {
            f.times++;
            return;
        }
    g_failed_saves.push_back({file, reason, 1});
}

void watch_log(const char* what, const char* path, FILE* f) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_logs.push_back({what, path, f});
}

void log_failed(const char* what, const char* path, const std::string& reason) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_failed_logs.push_back(std::string(what) + " " + path + " (" + reason + ")");
}

std::string failures() {
    std::vector<Log> logs;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        logs = g_logs;
    }
    for (const Log& l : logs) {
        // A write that failed earlier leaves its mark on the stream; the last one still says why.
        if (std::fflush(l.file) != 0)
            log_failed(l.what, l.path.c_str(), std::strerror(errno));
        else if (std::ferror(l.file))
            log_failed(l.what, l.path.c_str(), "a write failed");
    }
    std::lock_guard<std::mutex> hold(g_lock);
    std::string saves, out;
    for (const FailedSave& f : g_failed_saves) {
        const std::string reason = f.first_reason.empty() ? "no reason given" : f.first_reason;
        saves += (saves.empty() ? "" : ", ") + f.file + " (" +
                 (f.times > 1 ? std::to_string(f.times) + " times, first: " : "") + reason + ")";
    }
    if (!saves.empty()) out = "saves failed: " + saves;
    std::string logs_text;
    for (const std::string& l : g_failed_logs) logs_text += (logs_text.empty() ? "" : ", ") + l;
    if (!logs_text.empty()) out += (out.empty() ? "" : "; ") + std::string("logs failed: ") + logs_text;
    return out;
}

}  // namespace runend
