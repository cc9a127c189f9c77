// The shared fuzz driver: brings up the guest environment, then feeds one harness (fuzz_seeds,
// fuzz_one) its seeds as they are and a bounded number of seeded mutations of them.
//
//   fuzz_<name> [RUNS] [SEED] [--seed=SEED] [--only=I] [--timeout=SECONDS] [--progress=N] [FILE|DIR ...]
//
// RUNS mutated inputs (default 200) from SEED (default 1); input I depends only on SEED and I, so
// --seed=SEED --only=I replays one input of a run. Files and directories given are replayed as they are,
// instead of fuzzing. A finding (crash, sanitizer report, exit, or an input that runs longer than
// the timeout, default 30 s) prints the line that reproduces it, saves the input as
// fuzz-<name>-<seed>-<I>.bin in the current directory and ends the run with a failure status.
// With --progress=N a long run reports every N mutations how many it has done.
#include <dirent.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "test_support.h"

#if defined(CV_SANITIZE)
#include <dlfcn.h>
#include <link.h>
#include <sanitizer/common_interface_defs.h>
#endif

#ifndef FUZZ_NAME
#error "FUZZ_NAME names the harness"
#endif

using Bytes = std::vector<uint8_t>;

namespace {

// ---- the input being run, for the reports of a dying process ----

enum class Kind { none, seed, mutation, file };
struct Current {
    Kind kind = Kind::none;
    uint64_t seed = 0;
    uint64_t index = 0;
    const char* path = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
};
Current g_current;
FILE* g_quiet = nullptr;  // /dev/null, standing in for stdout and stderr while an input runs
FILE* g_out = nullptr;
FILE* g_err = nullptr;

// Async-signal-safe output helpers.
void put(const char* s) {
    ssize_t r = write(2, s, std::strlen(s));
    (void)r;
}
void put_u64(uint64_t v) {
    static char buf[24];
    int n = 0;
    do buf[n++] = char('0' + v % 10), v /= 10;
    while (v);
    static char out[24];
    for (int i = 0; i < n; i++) out[i] = buf[n - 1 - i];
    out[n] = 0;
    put(out);
}

// Reports the input being run as a finding (from a signal handler, a sanitizer's death callback
// or an exit): which input, how to run it again, and a copy of its bytes.
void report_finding(const char* what) {
    if (g_current.kind == Kind::none) return;
    const Current c = g_current;
    g_current.kind = Kind::none;  // once
    put("\nfuzz_" FUZZ_NAME ": FINDING (");
    put(what);
    put(") on ");
    if (c.kind == Kind::file) {
        put("file ");
        put(c.path);
        put("\n");
        return;
    }
    // File name: fuzz-<name>-<seed>-<index>.bin, or ...-seed<k>.bin for an unmutated seed. The
    // buffers are static: this runs in a signal handler, where the sanitizer may see the
    // interrupted stack's poisoning under an emulator.
    static char name[96];
    std::strcpy(name, "fuzz-" FUZZ_NAME "-");
    auto append = [&](const char* s) { std::strncat(name, s, sizeof name - std::strlen(name) - 1); };
    auto append_u64 = [&](uint64_t v) {
        static char digits[24];
        int n = 0;
        do digits[n++] = char('0' + v % 10), v /= 10;
        while (v);
        static char s[24];
        for (int i = 0; i < n; i++) s[i] = digits[n - 1 - i];
        s[n] = 0;
        append(s);
    };
    if (c.kind == Kind::seed) {
        put("seed input ");
        put_u64(c.index);
        put(" as it is\n");
        append("seed");
        append_u64(c.index);
    } else {
        put("seed ");
        put_u64(c.seed);
        put(" iteration ");
        put_u64(c.index);
        put("\n  reproduce: fuzz_" FUZZ_NAME " --seed=");
        put_u64(c.seed);
        put(" --only=");
        put_u64(c.index);
        put("\n");
        append_u64(c.seed);
        append("-");
        append_u64(c.index);
    }
    append(".bin");
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        size_t done = 0;
        while (done < c.size) {
            ssize_t w = write(fd, c.data + done, c.size - done);
            if (w <= 0) break;
            done += size_t(w);
        }
        close(fd);
        put("  input saved as ");
        put(name);
        put(" (replay: fuzz_" FUZZ_NAME " ");
        put(name);
        put(")\n");
    }
}

void on_fatal_signal(int sig) {
    report_finding(sig == SIGALRM ? "hang: the input ran past the time limit" : strsignal(sig));
    signal(sig, SIG_DFL);
    raise(sig == SIGALRM ? SIGABRT : sig);
}

void on_exit_during_input() {
    if (g_current.kind == Kind::none) return;
    report_finding("the input ended the process through exit()");
    _exit(1);
}

#if defined(CV_SANITIZE)
void on_sanitizer_death() { report_finding("sanitizer report above"); }
#endif

}  // namespace

#if defined(CV_SANITIZE)
// Some toolchains link the undefined-behaviour checker as a runtime of its own, with its own death
// callback (set in install_reporters). Should that fail, it ends through abort() instead, which
// the SIGABRT reporter catches. Settings given in UBSAN_OPTIONS still override this.
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1"; }
namespace {
// Sets the death callback in every loaded runtime that holds the undefined-behaviour checks apart
// from the address checker's.
void set_ubsan_death_callback(void (*callback)()) {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* cb) {
            if (!info->dlpi_name || !info->dlpi_name[0]) return 0;
            void* lib = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
            if (!lib) return 0;
            using Setter = void (*)(void (*)());
            void* check = dlsym(lib, "__ubsan_handle_shift_out_of_bounds_abort");
            auto set = reinterpret_cast<Setter>(dlsym(lib, "__sanitizer_set_death_callback"));
            Dl_info where{}, set_where{};
            if (check && set && dladdr(check, &where) && dladdr(reinterpret_cast<void*>(set), &set_where) &&
                where.dli_fbase == set_where.dli_fbase)
                set(reinterpret_cast<void (*)()>(cb));
            dlclose(lib);
            return 0;
        },
        reinterpret_cast<void*>(callback));
}
}  // namespace
#endif

namespace {

void install_reporters() {
    std::vector<int> sigs = {SIGABRT, SIGALRM};
#if defined(CV_SANITIZE)
    // The sanitizers report memory faults themselves, then call back.
    __sanitizer_set_death_callback(on_sanitizer_death);
    set_ubsan_death_callback(on_sanitizer_death);
#else
    sigs.insert(sigs.end(), {SIGSEGV, SIGBUS, SIGFPE, SIGILL});
#endif
    for (int s : sigs) {
        struct sigaction sa {};
        sa.sa_handler = on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(s, &sa, nullptr);
    }
    std::atexit(on_exit_during_input);
}

// ---- exits caught for harnesses whose reader ends the process on refusal ----

jmp_buf* g_exit_catch = nullptr;
int g_exit_status = 0;

// ---- running inputs ----

unsigned g_timeout = 30;

void run_input(const Bytes& input) {
    // A buffer of exactly the input's size, so that reading past its end is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[input.size() + (input.empty() ? 1 : 0)]);
    if (!input.empty()) std::memcpy(copy.get(), input.data(), input.size());
    g_current.data = copy.get();
    g_current.size = input.size();
    std::fflush(stdout);
    std::fflush(stderr);
    stdout = stderr = g_quiet;
    alarm(g_timeout);
    fuzz_one(copy.get(), input.size());
    alarm(0);
    stdout = g_out;
    stderr = g_err;
    g_current.kind = Kind::none;
}

// ---- mutations ----

struct Rng {
    uint64_t s;
    uint64_t next() {  // splitmix64
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return n ? size_t(next() % n) : 0; }
};

const uint8_t kInteresting8[] = {0, 1, 2, 4, 0x10, 0x20, 0x40, 0x7f, 0x80, 0x81, 0xfe, 0xff};
const uint32_t kInteresting32[] = {0,           1,           2,          3,          4,          8,
                                   16,          0x7f,        0x80,       0xff,       0x100,      0x7fff,
                                   0x8000,      0xffff,      0x10000,    0x7fffffff, 0x80000000, 0xfffffffe,
                                   0xffffffffu, 0x40000000u, 0x20000000u};

// A position, often near the start, where the headers are.
size_t position(Rng& r, size_t size) {
    return r.next() % 3 == 0 ? r.below(std::min<size_t>(size, 64)) : r.below(size);
}

void mutate_once(Bytes& b, const std::vector<Bytes>& seeds, Rng& r, size_t max_size) {
    switch (r.below(11)) {
        case 0:  // bit flip
            if (!b.empty()) b[position(r, b.size())] ^= uint8_t(1u << r.below(8));
            break;
        case 1:  // byte set to an interesting value
            if (!b.empty()) b[position(r, b.size())] = kInteresting8[r.below(sizeof kInteresting8)];
            break;
        case 2: {  // word (1, 2 or 4 bytes, little-endian) set to an interesting value or a size
            if (b.size() < 4) break;
            const size_t at = position(r, b.size() - 3);
            uint32_t v = kInteresting32[r.below(std::size(kInteresting32))];
            if (r.next() % 4 == 0) v = uint32_t(b.size() + r.below(9) - 4);
            const size_t width = size_t(1) << r.below(3);
            for (size_t i = 0; i < width; i++) b[at + i] = uint8_t(v >> (8 * i));
            break;
        }
        case 3: {  // small delta to a byte or a word
            if (b.size() < 4) break;
            const size_t at = position(r, b.size() - 3);
            const int32_t delta = int32_t(r.below(35)) + 1;
            const bool down = r.next() & 1;
            if (r.next() & 1) {
                b[at] = uint8_t(down ? b[at] - delta : b[at] + delta);
            } else {
                uint32_t v;
                std::memcpy(&v, &b[at], 4);
                v = down ? v - uint32_t(delta) : v + uint32_t(delta);
                std::memcpy(&b[at], &v, 4);
            }
            break;
        }
        case 4:  // random byte
            if (!b.empty()) b[position(r, b.size())] = uint8_t(r.next());
            break;
        case 5: {  // insert random bytes or a run of one byte
            const size_t n = 1 + r.below(16), at = r.below(b.size() + 1);
            Bytes ins(n, uint8_t(r.next()));
            if (r.next() & 1)
                for (auto& c : ins) c = uint8_t(r.next());
            b.insert(b.begin() + ptrdiff_t(at), ins.begin(), ins.end());
            break;
        }
        case 6: {  // delete a chunk
            if (b.empty()) break;
            const size_t at = r.below(b.size()), n = 1 + r.below(std::min<size_t>(64, b.size() - at));
            b.erase(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + n));
            break;
        }
        case 7:  // truncate
            b.resize(r.below(b.size() + 1));
            break;
        case 8: {  // copy a chunk over another place of the input
            if (b.size() < 2) break;
            const size_t from = r.below(b.size()), to = r.below(b.size());
            const size_t n = 1 + r.below(std::min(b.size() - from, b.size() - to));
            std::memmove(&b[to], &b[from], n);
            break;
        }
        case 9: {  // splice: this input's head, another seed's tail
            const Bytes& o = seeds[r.below(seeds.size())];
            const size_t cut = r.below(b.size() + 1), from = r.below(o.size() + 1);
            b.resize(cut);
            b.insert(b.end(), o.begin() + ptrdiff_t(from), o.end());
            break;
        }
        default: {  // insert a chunk of another seed
            const Bytes& o = seeds[r.below(seeds.size())];
            if (o.empty()) break;
            const size_t from = r.below(o.size()), n = 1 + r.below(std::min<size_t>(256, o.size() - from));
            const size_t at = r.below(b.size() + 1);
            b.insert(b.begin() + ptrdiff_t(at), o.begin() + ptrdiff_t(from), o.begin() + ptrdiff_t(from + n));
        }
    }
    if (b.size() > max_size) b.resize(max_size);
}

// Mutated input `index` of a run: depends only on the run's seed and the index.
Bytes mutation(const std::vector<Bytes>& seeds, uint64_t seed, uint64_t index, size_t max_size) {
    Rng r{seed * 0x2545F4914F6CDD1Dull ^ (index + 1) * 0x9E3779B97F4A7C15ull};
    r.next();
    Bytes b = seeds[r.below(seeds.size())];
    const size_t edits = size_t(1) << r.below(4);  // 1, 2, 4 or 8 stacked edits
    for (size_t e = 0; e < edits; e++) mutate_once(b, seeds, r, max_size);
    return b;
}

// ---- replaying files ----

bool read_bytes(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void collect(const std::string& path, std::vector<std::string>& files) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "fuzz_" FUZZ_NAME ": cannot read %s\n", path.c_str());
        std::exit(2);
    }
    if (!S_ISDIR(st.st_mode)) {
        files.push_back(path);
        return;
    }
    DIR* d = opendir(path.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(path + "/" + e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const auto& n : names) collect(n, files);
}

bool parse_u64(const char* s, uint64_t& v) {
    if (!*s) return false;
    char* end = nullptr;
    v = std::strtoull(s, &end, 0);
    return *end == 0;
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: fuzz_" FUZZ_NAME
                         " [RUNS] [SEED] [--seed=SEED] [--only=I] [--timeout=SECONDS] [--progress=N]"
                         " [FILE|DIR ...]\n");
    std::exit(2);
}

}  // namespace

// The loader ends the process when it refuses a file; a harness may catch that (see fuzz_catch_exit).
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (g_exit_catch) {
        jmp_buf* to = g_exit_catch;
        g_exit_catch = nullptr;
        g_exit_status = status;
        longjmp(*to, 1);
    }
    __real_exit(status);
}

int fuzz_catch_exit(void (*body)(void*), void* context) {
    jmp_buf here;
    if (setjmp(here) != 0) return g_exit_status;
    g_exit_catch = &here;
    body(context);
    g_exit_catch = nullptr;
    return -1;
}

int main(int argc, char** argv) {
    uint64_t runs = 200, seed = 1, only = 0, progress = 0;
    bool have_only = false;
    int numbers = 0;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        uint64_t v;
        if (std::strncmp(a, "--seed=", 7) == 0) {
            if (!parse_u64(a + 7, seed)) usage();
        } else if (std::strncmp(a, "--only=", 7) == 0) {
            if (!parse_u64(a + 7, only)) usage();
            have_only = true;
        } else if (std::strncmp(a, "--timeout=", 10) == 0) {
            if (!parse_u64(a + 10, v) || v == 0 || v > 86400) usage();
            g_timeout = unsigned(v);
        } else if (std::strncmp(a, "--progress=", 11) == 0) {
            if (!parse_u64(a + 11, progress)) usage();
        } else if (a[0] == '-') {
            usage();
        } else if (paths.empty() && numbers < 2 && parse_u64(a, v)) {
            (numbers++ == 0 ? runs : seed) = v;
        } else {
            paths.push_back(a);
        }
    }

    // The guest environment, as the test fixtures bring it up (its start-up line kept out).
    g_out = stdout;
    g_err = stderr;
    g_quiet = std::fopen("/dev/null", "w");
    if (!g_quiet) return 2;
    stdout = g_quiet;
    cvtest::load_standin();
    stdout = g_out;
    install_reporters();

    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };

    if (!paths.empty()) {
        std::vector<std::string> files;
        for (const auto& p : paths) collect(p, files);
        for (const auto& f : files) {
            Bytes b;
            if (!read_bytes(f, b)) {
                std::fprintf(stderr, "fuzz_" FUZZ_NAME ": cannot read %s\n", f.c_str());
                return 2;
            }
            g_current = {Kind::file, 0, 0, f.c_str(), nullptr, 0};
            run_input(b);
        }
        std::printf("fuzz_" FUZZ_NAME ": replayed %zu files, no finding (%.1f s)\n", files.size(), seconds());
        return 0;
    }

    const std::vector<Bytes> seeds = fuzz_seeds();
    if (seeds.empty()) {
        std::fprintf(stderr, "fuzz_" FUZZ_NAME ": the harness gives no seed input\n");
        return 2;
    }
    size_t largest = 0;
    for (const Bytes& s : seeds) largest = std::max(largest, s.size());
    const size_t max_size = std::min<size_t>(std::max<size_t>(4 * largest, 4096), 1u << 20);

    if (have_only) {
        g_current = {Kind::mutation, seed, only, nullptr, nullptr, 0};
        run_input(mutation(seeds, seed, only, max_size));
        std::printf("fuzz_" FUZZ_NAME ": seed %llu iteration %llu, no finding\n", (unsigned long long)seed,
                    (unsigned long long)only);
        return 0;
    }
    for (size_t k = 0; k < seeds.size(); k++) {
        g_current = {Kind::seed, seed, k, nullptr, nullptr, 0};
        run_input(seeds[k]);
    }
    for (uint64_t i = 0; i < runs; i++) {
        g_current = {Kind::mutation, seed, i, nullptr, nullptr, 0};
        run_input(mutation(seeds, seed, i, max_size));
        if (progress && (i + 1) % progress == 0) {
            std::printf("fuzz_" FUZZ_NAME ": %llu mutations from seed %llu done (%.1f s)\n",
                        (unsigned long long)(i + 1), (unsigned long long)seed, seconds());
            std::fflush(stdout);
        }
    }
    std::printf("fuzz_" FUZZ_NAME
                ": %zu seed inputs and %llu mutations from seed %llu, no finding (%.1f s)\n",
                seeds.size(), (unsigned long long)runs, (unsigned long long)seed, seconds());
    return 0;
}
