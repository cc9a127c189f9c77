// The library image loader: reads the game library file (ELF32, ARM, never executed), maps the
// guest image, relocates it, binds its imports and collects its exports and initialisers.
//
// The file is outside input: every offset, size and address it holds is checked before use, and
// a file the loader cannot read safely ends start-up with status 2: a line naming the file
// ("!! <path>: cannot be loaded"), then a line saying why. What the loader can do without (a
// relocation of a type it does not apply, initialisers or natives beyond its tables) is said in
// a line and the load goes on.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "guest_data.h"
#include "host.h"
#include "jvm/jni.h"

ExportEnt g_exports[MAX_EXPORTS];
uint32_t g_exports_n;
uint32_t onload_addr;
uint32_t init_fns[MAX_INITS];
uint32_t n_init;
uint32_t g_guest_stack_base;
uint32_t g_sp0;
uint32_t g_sp0_for_input;
const char* g_fault_note = "";

void dispatch_reset_for_tests();

namespace {

constexpr uint32_t PT_LOAD = 1;
constexpr uint32_t PT_DYNAMIC = 2;
constexpr uint32_t EM_ARM = 40;
// The largest image a 32-bit size and address can hold: beyond it the image's size would be
// taken short and the segments copied past its end. Below it the system's mapping decides.
constexpr uint64_t MAX_IMAGE = 0xFFFFF000u;
// A file the 32-bit process can hold in one buffer (its offsets are 32-bit too).
constexpr uint64_t MAX_FILE = 1024u << 20;

enum : uint32_t {
    R_ARM_NONE = 0,  // "no relocation": applied as nothing
    R_ARM_ABS32 = 2,
    R_ARM_GLOB_DAT = 21,
    R_ARM_JUMP_SLOT = 22,
    R_ARM_RELATIVE = 23
};

// The library being loaded, named by every fatal line of the loader (a copy: the start-up's
// checks after the load name it too).
std::string g_lib_path;

enum : int {
    DT_PLTRELSZ = 2,
    DT_HASH = 4,
    DT_STRTAB = 5,
    DT_SYMTAB = 6,
    DT_RELA = 7,
    DT_STRSZ = 10,
    DT_REL = 17,
    DT_RELSZ = 18,
    DT_PLTREL = 20,
    DT_JMPREL = 23,
    DT_INIT_ARRAY = 25,
    DT_INIT_ARRAYSZ = 27
};

struct Sym {
    uint32_t name, value, size;
    uint8_t info, other;
    uint16_t shndx;
};
static_assert(sizeof(Sym) == 16);

uint32_t rd32(const std::vector<uint8_t>& f, uint32_t off) {
    uint32_t v;
    std::memcpy(&v, f.data() + off, 4);
    return v;
}
uint16_t rd16(const std::vector<uint8_t>& f, uint32_t off) {
    uint16_t v;
    std::memcpy(&v, f.data() + off, 2);
    return v;
}

// True when [off, off + len) lies inside a buffer of `size` bytes (no wrap-around).
bool in_range(uint64_t off, uint64_t len, uint64_t size) { return off <= size && len <= size - off; }

struct Image {
    uint32_t dyn[40] = {};
    bool has[40] = {};  // the tag is in the dynamic table
    uint32_t nsyms = 0;
    uint32_t strtab = 0, strsz = 0;
};

// The first line of every load failure: the lines after it say why without naming the file.
void cannot_load_line() { std::fprintf(stderr, "!! %s: cannot be loaded\n", g_lib_path.c_str()); }

[[noreturn]] void end_load() {
    std::fflush(stderr);
    std::exit(2);
}

// A load failure whose reason is a line of its own form (no "!! ").
[[noreturn]] void load_fail_line(const char* line) {
    cannot_load_line();
    std::fprintf(stderr, "%s\n", line);
    end_load();
}

// A load failure the C library explains: its perror line for `what`.
[[noreturn]] void load_fail_errno(const char* what) {
    const int err = errno;
    cannot_load_line();
    errno = err;
    std::perror(what);
    end_load();
}

void require_in_image(uint32_t addr, uint64_t len, const char* what) {
    if (!in_range(addr, len, g_top))
        load_fail("%s at %#x (%llu bytes) lies outside the image", what, addr, (unsigned long long)len);
}

const char* sym_name(const Image& im, const Sym& s) {
    if (s.name >= im.strsz) load_fail("symbol name offset %#x outside the string table", s.name);
    const char* p = ptr<const char>(g_base + im.strtab + s.name);
    if (!std::memchr(p, 0, im.strsz - s.name)) load_fail("symbol name at %#x is not terminated", s.name);
    return p;
}

// Tables of the file may lie at any address: their entries are copied out, never referenced.
Sym read_sym(const Image& im, uint32_t idx) {
    Sym s;
    std::memcpy(&s, ptr<void>(g_base + im.dyn[DT_SYMTAB] + 16 * idx), sizeof s);
    return s;
}

Sym symbol(const Image& im, uint32_t idx) {
    if (idx >= im.nsyms) load_fail("relocation names symbol %u of %u", idx, im.nsyms);
    return read_sym(im, idx);
}

// A name from the file as a line may show it: bytes that are not printable as \xNN, and at most
// 4096 characters (far beyond any real symbol name; a damaged table may run on for megabytes).
std::string printable(const char* name) {
    std::string out;
    for (const char* p = name; *p && out.size() < 4096; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

bool starts_with(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

const char* const DATA_SYMS[] = {"__sF",          "__stack_chk_guard", "_ctype_",      "_tolower_tab_",
                                 "_toupper_tab_", "__page_size",       "__dso_handle", "tzname"};

uint32_t stub_for_import(const char* name) {
    for (uint32_t i = 0; i < nstubs; i++)
        if (std::strcmp(g_stub_names[i], name) == 0) return g_stub_region + 4 * i;
    for (uint32_t i = 0; i < IMPTAB_N; i++)
        if (std::strcmp(IMPTAB[i].name, name) == 0) return make_stub(IMPTAB[i].name, IMPTAB[i].fn);
    load_fail("no shim entry for import %s", printable(name).c_str());
}

// A symbol named by the relocation of the word at `offset`, as a host address (an import as its
// stub slot). An undefined symbol without a name (the null symbol 0, or one of a library without
// a string table) names no import the host could bind.
uint32_t resolve(const Image& im, uint32_t sym_idx, uint32_t offset) {
    const Sym s = symbol(im, sym_idx);
    if (s.shndx != 0) return g_base + s.value;
    const char* name = sym_name(im, s);
    if (!*name)
        load_fail(
            "the relocation of the word at %#x names symbol %u%s, undefined and without a name: no import "
            "can be bound to it",
            offset, sym_idx, sym_idx == 0 ? " (the null symbol)" : "");
    for (const char* d : DATA_SYMS)
        if (std::strcmp(name, d) == 0) return data_object(name);
    if (starts_with(name, "_ZTV") || starts_with(name, "_ZTI") || starts_with(name, "_ZTS"))
        return data_object(name);
    return stub_for_import(name);
}

// Applies one REL table. A type the loader does not apply leaves its word as it was, with a
// line; its symbol is still resolved first, so an import the host lacks is refused all the same.
void apply_relocations(const Image& im, uint32_t table, uint32_t size) {
    if (table == 0 || size < 8) return;
    require_in_image(table, size, "relocation table");
    for (uint32_t k = 0; k < size / 8; k++) {
        const uint32_t offset = load32(g_base + table + 8 * k);
        const uint32_t info = load32(g_base + table + 8 * k + 4);
        const uint32_t type = info & 0xFF;
        if (type == R_ARM_NONE) continue;
        const bool applied = type == R_ARM_RELATIVE || type == R_ARM_ABS32 || type == R_ARM_GLOB_DAT ||
                             type == R_ARM_JUMP_SLOT;
        if (applied && !in_range(offset, 4, g_top))
            load_fail("relocation target %#x outside the image", offset);
        const uint32_t P = g_base + offset;
        if (type == R_ARM_RELATIVE) {
            store32(P, load32(P) + g_base);
            continue;
        }
        const uint32_t S = resolve(im, info >> 8, offset);
        if (type == R_ARM_ABS32)
            store32(P, load32(P) + S);
        else if (type == R_ARM_GLOB_DAT || type == R_ARM_JUMP_SLOT)
            store32(P, S);
        else
            std::fprintf(stderr, "!! unhandled reloc %u\n", type);
    }
}

// JNI_OnLoad and the natives ("Java_..."), as many as the export table holds; the others are
// named in one line, since the game's Java side cannot reach them.
void scan_exports(const Image& im) {
    uint32_t dropped = 0;
    std::string first_dropped;
    for (uint32_t i = 0; i < im.nsyms; i++) {
        const Sym s = read_sym(im, i);
        if (s.shndx == 0 || s.name == 0) continue;
        const char* name = sym_name(im, s);
        if (std::strcmp(name, "JNI_OnLoad") == 0) {
            onload_addr = g_base + s.value;
        } else if (starts_with(name, "Java_")) {
            if (g_exports_n < MAX_EXPORTS) {
                g_exports[g_exports_n++] = {strdup(name), g_base + s.value};
            } else if (dropped++ == 0) {
                first_dropped = printable(name);
            }
        }
    }
    if (dropped)
        std::fprintf(stderr,
                     "[LOADER] %s: %u natives, more than the %u the export table holds: the last %u (from "
                     "%s on) cannot be called\n",
                     g_lib_path.c_str(), MAX_EXPORTS + dropped, MAX_EXPORTS, dropped, first_dropped.c_str());
}

// The initialiser array's code addresses (already relocated), in order; the markers 0 and -1
// are skipped. Those beyond the list's room are named in one line: the start-up does not run
// them.
void collect_initialisers(const Image& im) {
    const uint32_t arr = im.dyn[DT_INIT_ARRAY];
    if (arr == 0 || im.dyn[DT_INIT_ARRAYSZ] < 4) return;
    uint32_t dropped = 0;
    for (uint32_t k = 0; k < im.dyn[DT_INIT_ARRAYSZ] / 4; k++) {
        const uint32_t v = load32(g_base + arr + 4 * k);
        if (v == 0 || v == 0xFFFFFFFFu) continue;
        if (n_init < MAX_INITS)
            init_fns[n_init++] = v;
        else
            dropped++;
    }
    if (dropped)
        std::fprintf(stderr,
                     "[LOADER] %s: %u initialisers, more than the %u the start-up runs: the last %u are not "
                     "run\n",
                     g_lib_path.c_str(), MAX_INITS + dropped, MAX_INITS, dropped);
}

// What the load needs of the dynamic table: relocation tables and an initialiser array (each
// optional) whose address and size come together and whose size is whole entries; read
// otherwise, their entries would be taken from wrong places and written to wrong places. A tag
// that is missing reads as 0, the string and symbol tables' included (the tables then start at
// the image's first byte). The entry sizes (DT_SYMENT, DT_RELENT) are not read: ELF32 symbols
// have 16 bytes and REL entries 8, whatever the tags say.
void check_dynamic_table(const Image& im) {
    struct Pair {
        int addr, size;
        uint32_t entry;
        const char* what;
    };
    static const Pair pairs[] = {
        {DT_REL, DT_RELSZ, 8, "first relocation table (DT_REL, DT_RELSZ)"},
        {DT_JMPREL, DT_PLTRELSZ, 8, "second relocation table (DT_JMPREL, DT_PLTRELSZ)"},
        {DT_INIT_ARRAY, DT_INIT_ARRAYSZ, 4, "initialiser array (DT_INIT_ARRAY, DT_INIT_ARRAYSZ)"}};
    for (const Pair& p : pairs) {
        if (im.has[p.addr] != im.has[p.size])
            load_fail("the dynamic table gives the %s only in part", p.what);
        if (im.dyn[p.size] % p.entry != 0)
            load_fail("the size of the %s, %u bytes, is not a whole number of %u-byte entries", p.what,
                      im.dyn[p.size], p.entry);
    }
    // RELA entries carry a third word: read as REL entries, every one after the first would be
    // applied at a wrong place.
    if (im.has[DT_PLTREL] && im.dyn[DT_PLTREL] == DT_RELA)
        load_fail("the second relocation table holds RELA entries (DT_PLTREL 7); only REL entries are read");
    if (im.dyn[DT_INIT_ARRAY])
        require_in_image(im.dyn[DT_INIT_ARRAY], im.dyn[DT_INIT_ARRAYSZ], "initialiser array");
}

// Counts the dynamic symbols: the hash table's chain count, or (without a hash table) the
// entries that fit between the symbol table and the string table that follows it.
uint32_t count_symbols(const Image& im) {
    uint32_t symtab = im.dyn[DT_SYMTAB];
    uint32_t n = 0;
    if (im.dyn[DT_HASH]) {
        require_in_image(im.dyn[DT_HASH], 8, "hash table");
        n = load32(g_base + im.dyn[DT_HASH] + 4);
    } else if (im.strtab > symtab) {
        n = (im.strtab - symtab) / 16;
    }
    if (n) require_in_image(symtab, uint64_t(n) * 16, "symbol table");
    return n;
}

const char* file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Reads the whole library file. It is opened without blocking (a named pipe would wait for a
// writer forever) and must be a regular file of a size a library can have.
std::vector<uint8_t> read_file(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) load_fail_errno(path);
    struct stat st;
    if (fstat(fd, &st) != 0) load_fail_errno(path);
    if (!S_ISREG(st.st_mode)) load_fail("it is %s, not a library file", file_kind(st.st_mode));
    if (uint64_t(st.st_size) > MAX_FILE)
        load_fail("a file of %lld bytes is too large for a library", (long long)st.st_size);
    std::vector<uint8_t> buf(size_t(st.st_size));
    size_t got = 0;
    while (got < buf.size()) {
        ssize_t n = read(fd, buf.data() + got, buf.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) load_fail_errno(path);
        if (n == 0) load_fail("the file cannot be read in full (%zu of %zu bytes)", got, buf.size());
        got += size_t(n);
    }
    close(fd);
    return buf;
}

// True when the file begins as an ELF file for ARM. Class, byte order, type and version are not
// looked at.
bool is_arm_elf(const std::vector<uint8_t>& f) {
    return f.size() >= 20 &&
           std::memcmp(f.data(),
                       "\x7f"
                       "ELF",
                       4) == 0 &&
           rd16(f, 18) == EM_ARM;
}

}  // namespace

void load_fail(const char* fmt, ...) {
    cannot_load_line();
    std::fputs("!! ", stderr);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    end_load();
}

uint32_t find_export(const char* name) {
    for (uint32_t i = 0; i < g_exports_n; i++)
        if (std::strcmp(g_exports[i].name, name) == 0) return g_exports[i].addr;
    return 0;
}

void load_library(const char* path) {
    g_lib_path = path;
    std::vector<uint8_t> f = read_file(path);
    const uint32_t fsize = uint32_t(f.size());

    if (!is_arm_elf(f)) load_fail_line("not an ARM ELF");
    if (fsize < 52) load_fail("truncated ELF header (%u bytes)", fsize);

    uint32_t phoff = rd32(f, 28), phnum = rd16(f, 44);
    if (!in_range(phoff, uint64_t(phnum) * 32, fsize)) load_fail("program headers lie outside the file");

    uint64_t top = 0;
    int dyn_ph = -1;
    for (uint32_t i = 0; i < phnum; i++) {
        uint32_t h = phoff + 32 * i;
        uint32_t type = rd32(f, h), offset = rd32(f, h + 4), vaddr = rd32(f, h + 8);
        uint32_t filesz = rd32(f, h + 16), memsz = rd32(f, h + 20);
        if (type == PT_LOAD) {
            if (filesz > memsz)
                load_fail("segment %u: file size %#x exceeds memory size %#x", i, filesz, memsz);
            if (!in_range(offset, filesz, fsize)) load_fail("segment %u lies outside the file", i);
            if (uint64_t(vaddr) + memsz > top) top = uint64_t(vaddr) + memsz;
        } else if (type == PT_DYNAMIC) {
            if (!in_range(offset, filesz, fsize)) load_fail("dynamic segment lies outside the file");
            dyn_ph = int(i);
        }
    }
    // An image of no bytes cannot be mapped: said as what it is.
    if (top == 0) load_fail("no loadable segment");
    top = (top + 4095) & ~uint64_t(4095);
    if (top > MAX_IMAGE)
        load_fail("image of %llu bytes is too large for a 32-bit address space", (unsigned long long)top);

    g_top = uint32_t(top);
    void* m = mmap(nullptr, g_top, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) load_fail_errno("mmap image");
    g_base = gaddr(m);
    for (uint32_t i = 0; i < phnum; i++) {
        uint32_t h = phoff + 32 * i;
        if (rd32(f, h) != PT_LOAD) continue;
        std::memcpy(ptr<void>(g_base + rd32(f, h + 8)), f.data() + rd32(f, h + 4), rd32(f, h + 16));
    }

    dispatch_init();
    relocate_guest_tables();

    // Without a dynamic segment every tag reads as 0: nothing to relocate, export or run.
    Image im;
    if (dyn_ph >= 0) {
        uint32_t h = phoff + 32 * uint32_t(dyn_ph);
        uint32_t off = rd32(f, h + 4), size = rd32(f, h + 16);
        for (uint32_t k = 0; k + 8 <= size; k += 8) {
            int32_t tag = int32_t(rd32(f, off + k));
            if (tag == 0) break;
            if (tag >= 1 && tag <= 39) {
                im.dyn[tag] = rd32(f, off + k + 4);
                im.has[tag] = true;
            }
        }
    }
    check_dynamic_table(im);
    im.strtab = im.dyn[DT_STRTAB];
    if (im.strtab >= g_top) load_fail("string table at %#x lies outside the image", im.strtab);
    im.strsz = g_top - im.strtab;
    if (im.dyn[DT_STRSZ] && im.dyn[DT_STRSZ] < im.strsz) im.strsz = im.dyn[DT_STRSZ];
    im.nsyms = count_symbols(im);

    apply_relocations(im, im.dyn[DT_REL], im.dyn[DT_RELSZ]);
    apply_relocations(im, im.dyn[DT_JMPREL], im.dyn[DT_PLTRELSZ]);
    scan_exports(im);
    collect_initialisers(im);
    f.clear();
    f.shrink_to_fit();

    build_jni();

    if (!g_guest_stack_base) {
        void* st =
            mmap(nullptr, GUEST_MAIN_STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (st == MAP_FAILED) load_fail("Unable to allocate 16MB guest x86 stack");
        g_guest_stack_base = gaddr(st);
    }
    g_sp0 = g_guest_stack_base + 0xFFFF00;
    g_sp0_for_input = g_guest_stack_base + 0xFBFF00;
    // A library without initialisers leaves its static data unmade: a fault says so.
    g_fault_note = n_init ? "" : " (no initialisers were run: the library has none)";

    std::printf("loaded %s at %#x (%u KB), %u translated functions, %u imports\n", path, g_base, g_top / 1024,
                FNTAB_N, IMPTAB_N);
}

void host_reset_for_tests() {
    if (g_base) munmap(ptr<void>(g_base), g_top);
    g_base = g_top = 0;
    dispatch_reset_for_tests();
    for (uint32_t i = 0; i < g_exports_n; i++) std::free(g_exports[i].name);
    g_exports_n = 0;
    onload_addr = 0;
    n_init = 0;
    g_fault_note = "";
}
