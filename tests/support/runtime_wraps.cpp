// Entries of the runtime that every test executable has wrapped (--wrap): the report of a call
// into an entry without a translation (one of the library's interworking stubs), so that a child
// of a test names the translated functions that led to the stub before the report ends it; and
// the platform log, which the program discards, so that a test can read what was written to it.
// clang-format off
#include "test_support.h"  // before <elf.h>, whose macros name the ELF writer's constants
#include <elf.h>
// clang-format on
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

extern "C" [[noreturn]] void __real__Z15unlifted_calledjPKc(uint32_t guest_addr, const char* name);
extern "C" uint64_t __real_imp___android_log_write(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3,
                                                   uint32_t sp);

namespace cvtest {

int g_stop_callers_fd = -1;

namespace {

// The name of the function of this executable that holds `address`, from its own symbol table
// (empty when there is none).
struct SymbolTable {
    const uint8_t* file = nullptr;
    size_t size = 0;
    const Elf32_Sym* syms = nullptr;
    size_t count = 0;
    const char* names = nullptr;

    SymbolTable() {
        const int fd = open("/proc/self/exe", O_RDONLY);
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            void* m = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (m != MAP_FAILED) {
                file = static_cast<const uint8_t*>(m);
                size = size_t(st.st_size);
            }
        }
        close(fd);
        if (!file || size < sizeof(Elf32_Ehdr)) return;
        const auto& eh = *reinterpret_cast<const Elf32_Ehdr*>(file);
        if (eh.e_shoff + size_t(eh.e_shnum) * sizeof(Elf32_Shdr) > size) return;
        const auto* sh = reinterpret_cast<const Elf32_Shdr*>(file + eh.e_shoff);
        for (unsigned i = 0; i < eh.e_shnum; i++) {
            if (sh[i].sh_type != SHT_SYMTAB || sh[i].sh_link >= eh.e_shnum) continue;
            const Elf32_Shdr& strings = sh[sh[i].sh_link];
            if (sh[i].sh_offset + sh[i].sh_size > size || strings.sh_offset + strings.sh_size > size) return;
            syms = reinterpret_cast<const Elf32_Sym*>(file + sh[i].sh_offset);
            count = sh[i].sh_size / sizeof(Elf32_Sym);
            names = reinterpret_cast<const char*>(file + strings.sh_offset);
        }
    }
    std::string name_of(uintptr_t address) const {
        for (size_t i = 0; i < count; i++) {
            const Elf32_Sym& s = syms[i];
            if (ELF32_ST_TYPE(s.st_info) != STT_FUNC || address < s.st_value ||
                address >= s.st_value + s.st_size)
                continue;
            return names + s.st_name;
        }
        return "";
    }
};

// The translated functions on the stack above the report's own frames, innermost first; the
// stub itself is named by the report.
std::string translated_callers() {
    void* frames[48];
    const int n = backtrace(frames, 48);
    const SymbolTable table;
    std::string out;
    bool past_stub = false;
    int named = 0;
    for (int i = 1; i < n && named < 4; i++) {
        // A return address lies just after its call: look up the byte before it.
        const std::string name = table.name_of(uintptr_t(frames[i]) - 1);
        if (name.rfind("f_", 0) != 0) continue;  // the report, host helpers, the test's own code
        if (!past_stub) {
            past_stub = true;  // the stub's own entry
            continue;
        }
        out += (out.empty() ? "" : " < ") + name;
        named++;
    }
    return out;
}

std::mutex log_lock;
std::vector<std::string>* log_texts = nullptr;  // while a capture is on

}  // namespace

PlatformLogCapture::PlatformLogCapture() {
    std::lock_guard<std::mutex> hold(log_lock);
    log_texts = &texts_;
}

PlatformLogCapture::~PlatformLogCapture() {
    std::lock_guard<std::mutex> hold(log_lock);
    log_texts = nullptr;
}

std::vector<std::string> PlatformLogCapture::texts() const {
    std::lock_guard<std::mutex> hold(log_lock);
    return texts_;
}

std::string untranslated_stop(const RunResult& r) {
    const std::string report = "!! call into untranslated function ";
    const size_t at = r.err.find(report);
    if (r.status != 3 || at == std::string::npos) return "";
    const std::string line = r.err.substr(at + report.size(), r.err.find('\n', at) - at - report.size());
    std::string where;
    if (!r.stop_callers.empty()) {
        where = ", called from " + r.stop_callers;
    } else {
        // A run of the program: the last start-up step it had entered.
        const size_t step = r.out.rfind(">> ");
        if (step != std::string::npos)
            where = ", in " + r.out.substr(step + 3, r.out.find('\n', step) - step - 3);
    }
    return "stopped at the interworking stub " + line + where;
}

}  // namespace cvtest

// The runtime's report of a call into an untranslated entry, wrapped for the tests: the callers
// go to the run's side file (or, outside a child, to standard error) before the report itself.
extern "C" [[noreturn]] void __wrap__Z15unlifted_calledjPKc(uint32_t guest_addr, const char* name) {
    const std::string callers = cvtest::translated_callers();
    if (cvtest::g_stop_callers_fd >= 0) {
        (void)!write(cvtest::g_stop_callers_fd, callers.data(), callers.size());
    } else if (!callers.empty()) {
        std::fprintf(stderr, "   called from %s\n", callers.c_str());
    }
    __real__Z15unlifted_calledjPKc(guest_addr, name);
}

// The platform log's write (priority, tag, text): "TAG: TEXT" kept while a capture is on.
extern "C" uint64_t __wrap_imp___android_log_write(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3,
                                                   uint32_t sp) {
    {
        std::lock_guard<std::mutex> hold(cvtest::log_lock);
        if (cvtest::log_texts)
            cvtest::log_texts->push_back(std::string(r1 ? ptr<char>(r1) : "") + ": " +
                                         (r2 ? ptr<char>(r2) : ""));
    }
    return __real_imp___android_log_write(r0, r1, r2, r3, sp);
}
