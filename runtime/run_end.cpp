// The run's end: the stores in flight and the failures of saves and logs (see run_end.h).
#include "run_end.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "settings.h"

namespace runend {
namespace {

using Clock = std::chrono::steady_clock;

// What the stores use is never destroyed (a lock's destruction does nothing): the storing thread,
// or a store of any other thread, may still be at work on it while an exit runs the static
// destructors.
std::mutex g_lock;
std::condition_variable& g_changed = *new std::condition_variable;
struct InFlight {
    std::thread::id thread;
    std::string file;
};
std::vector<InFlight>& g_in_flight = *new std::vector<InFlight>;  // in the order they began
bool g_ended = false;
bool g_hold_taken = false, g_held = false;
bool g_pending_since_set = false, g_pending_gave_up = false;
Clock::time_point g_pending_since;
thread_local unsigned t_stores = 0;  // stores in flight on this thread
thread_local bool t_game_thread = false;

// The test hook's value: the file whose store is held and the seconds it is held past the end.
struct Hold {
    bool on = false;
    std::string name;
    int seconds = 0;
};
constexpr int MAX_HOLD_PAST_END_S = 600;

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// "slotN.progress.sav", optionally ":SECONDS"; `on` false for any other value.
Hold read_hold(const char* value) {
    Hold h;
    if (!value || !*value) return h;
    std::string name = value, seconds;
    if (const size_t colon = name.find(':'); colon != std::string::npos) {
        seconds = name.substr(colon + 1);
        name.resize(colon);
        if (!all_digits(seconds) || seconds.size() > 3 || std::atoi(seconds.c_str()) > MAX_HOLD_PAST_END_S)
            return h;
    }
    const std::string prefix = "slot", suffix = ".progress.sav";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return h;
    const std::string slot = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!all_digits(slot) || slot.size() > 3) return h;
    h.on = true;
    h.name = name;
    h.seconds = seconds.empty() ? 0 : std::atoi(seconds.c_str());
    return h;
}

Hold hold_setting() { return read_hold(setting_text("CV_HOLD_STORE", nullptr)); }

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
// In the order of their first failure.
std::vector<FailedSave>& g_failed_saves = *new std::vector<FailedSave>;
// The files whose last store failed, with its reason, in the order of those failures.
struct Failing {
    std::string file, reason;
};
std::vector<Failing>& g_failing = *new std::vector<Failing>;
std::vector<std::string> g_failed_logs;

// Whether the file is a pipe or a socket whose reader has gone: what is written to it is lost.
bool reader_gone(FILE* f) {
    const int fd = fileno(f);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return false;
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP));
}

std::string last_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void store_begins(const std::string& file) {
    std::unique_lock<std::mutex> hold(g_lock);
    // The process is ending: this store is not made (the process ends without this thread).
    if (g_ended && t_stores == 0)
        for (;;) g_changed.wait(hold);
    g_in_flight.push_back({std::this_thread::get_id(), file});
    t_stores++;
}

void store_ends() {
    std::lock_guard<std::mutex> hold(g_lock);
    // The last store this thread began; a thread that began none ends the oldest.
    const std::thread::id self = std::this_thread::get_id();
    auto it = g_in_flight.end();
    for (auto i = g_in_flight.begin(); i != g_in_flight.end(); ++i)
        if (i->thread == self) it = i;
    if (it == g_in_flight.end())
        it = std::find_if(g_in_flight.begin(), g_in_flight.end(),
                          [](const InFlight& s) { return s.thread != std::thread::id(); });
    if (it != g_in_flight.end()) g_in_flight.erase(it);
    if (t_stores) t_stores--;
    g_changed.notify_all();
}

std::string store_handed_over() {
    std::lock_guard<std::mutex> hold(g_lock);
    const std::thread::id self = std::this_thread::get_id();
    std::string file;
    for (auto i = g_in_flight.rbegin(); i != g_in_flight.rend(); ++i)
        if (i->thread == self) {
            i->thread = std::thread::id();  // no thread's own: the storing thread's
            file = i->file;
            break;
        }
    if (t_stores) t_stores--;
    return file;
}

void handed_store_ends(const std::string& file) {
    std::lock_guard<std::mutex> hold(g_lock);
    for (auto i = g_in_flight.begin(); i != g_in_flight.end(); ++i)
        if (i->thread == std::thread::id() && i->file == file) {
            g_in_flight.erase(i);
            break;
        }
    g_changed.notify_all();
}

void forget_handed_stores_after_fork() {
    new (&g_lock) std::mutex;
    new (&g_changed) std::condition_variable;
    std::erase_if(g_in_flight, [](const InFlight& s) { return s.thread == std::thread::id(); });
}

std::string finish_stores() {
    std::unique_lock<std::mutex> hold(g_lock);
    g_ended = true;
    g_changed.notify_all();
    if (g_changed.wait_for(hold, std::chrono::seconds(STORE_WAIT_S), [] { return g_in_flight.empty(); }))
        return "";
    std::string files;
    for (const InFlight& s : g_in_flight) {
        std::fprintf(stderr,
                     "[SAVE] store not finished %d s after the run's end: file=%s (its target is kept)\n",
                     STORE_WAIT_S, s.file.c_str());
        files += (files.empty() ? "" : ", ") + s.file;
    }
    std::fflush(stderr);
    return "stores not finished: " + files;
}

void claim_game_thread() { t_game_thread = true; }

bool on_game_thread() { return t_game_thread; }

bool holds_store(const std::string& target) {
    const Hold h = hold_setting();
    if (!h.on || t_game_thread || last_part(target) != h.name) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    return !std::exchange(g_hold_taken, true);
}

bool held_store_pending() {
    const Hold h = hold_setting();
    if (!h.on) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_held || g_pending_gave_up) return false;
    if (g_hold_taken) return true;  // taken: the store stops in a moment
    if (!g_pending_since_set) {
        g_pending_since_set = true;
        g_pending_since = Clock::now();
    }
    if (Clock::now() - g_pending_since < std::chrono::seconds(HOLD_PENDING_S)) return true;
    g_pending_gave_up = true;
    g_hold_taken = true;  // a store that begins after the frames is not held
    std::fprintf(stderr,
                 "[SAVE] no store of %s began in the %d s the frames went on for it: the frames end\n",
                 h.name.c_str(), HOLD_PENDING_S);
    std::fflush(stderr);
    return false;
}

void hold_store(const std::string& target) {
    const Hold h = hold_setting();
    if (h.seconds)
        std::fprintf(stderr, "[SAVE] store held until %d s after the run's end: file=%s\n", h.seconds,
                     target.c_str());
    else
        std::fprintf(stderr, "[SAVE] store held until the run's end: file=%s\n", target.c_str());
    std::fflush(stderr);
    {
        std::unique_lock<std::mutex> hold(g_lock);
        g_held = true;
        g_changed.notify_all();
        g_changed.wait(hold, [] { return g_ended; });
    }
    if (h.seconds) std::this_thread::sleep_for(std::chrono::seconds(h.seconds));
}

std::string hold_store_value_error(const char* value) {
    if (read_hold(value).on) return "";
    return std::string("cannot hold \"") + value +
           "\" (test hook: the store it holds is a slot's progress, which the level loader makes on a "
           "thread of its own: slot0.progress.sav, slot1.progress.sav, ...; optionally :SECONDS, up to " +
           std::to_string(MAX_HOLD_PAST_END_S) + ", that the store goes on after the run's end)";
}

int store_failed(const std::string& file, const std::string& reason) {
    std::lock_guard<std::mutex> hold(g_lock);
    std::erase_if(g_failing, [&](const Failing& f) { return f.file == file; });
    g_failing.push_back({file, reason});
    for (FailedSave& f : g_failed_saves)
        if (f.file == file) return int(++f.times);
    g_failed_saves.push_back({file, reason, 1});
    return 1;
}

void store_succeeded(const std::string& file) {
    std::lock_guard<std::mutex> hold(g_lock);
    std::erase_if(g_failing, [&](const Failing& f) { return f.file == file; });
}

std::string failing_saves() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_failing.empty()) return "";
    const Failing& last = g_failing.back();
    return "save failed: " + last.file + " (" + (last.reason.empty() ? "no reason given" : last.reason) + ")";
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
        const bool flushed = std::fflush(l.file) == 0;
        const int error = errno;
        // A log read through a pipe whose reader went away (`| head`) lost its lines: no failure.
        if ((flushed && !std::ferror(l.file)) || reader_gone(l.file)) continue;
        log_failed(l.what, l.path.c_str(), flushed ? "a write failed" : std::strerror(error));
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

void out_of_memory(const char* line) {
    std::fprintf(stderr, "!! %s\n", line);
    std::fflush(nullptr);
    std::_Exit(3);
}

}  // namespace runend
