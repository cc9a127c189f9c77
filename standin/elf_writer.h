// Writes small ELF32 little-endian ARM shared objects: one loadable segment holding the data
// given at guest addresses followed by the dynamic metadata (symbols, strings, hash table,
// REL tables, initialiser array, dynamic section). The stand-in library and the loader's tests
// are built with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace elfw {

constexpr uint32_t R_ARM_ABS32 = 2;
constexpr uint32_t R_ARM_GLOB_DAT = 21;
constexpr uint32_t R_ARM_JUMP_SLOT = 22;
constexpr uint32_t R_ARM_RELATIVE = 23;

// Where the pieces ended up, for tests that corrupt a file on purpose.
struct Layout {
    uint32_t phoff = 0, phnum = 0;
    uint32_t seg_offset = 0, seg_vaddr = 0, seg_size = 0;
    uint32_t dyn_offset = 0, dyn_addr = 0, dyn_size = 0;
    uint32_t symtab = 0, strtab = 0, strsz = 0, hash = 0, nsyms = 0;
    uint32_t rel = 0, relsz = 0, jmprel = 0, jmprelsz = 0;
    uint32_t init_array = 0, init_arraysz = 0;
    uint32_t got = 0;  // first GOT word (one per import)
};

class ElfBuilder {
public:
    // Lowest guest address of the loadable segment (rounded down to a page when built).
    explicit ElfBuilder(uint32_t data_base = 0x414000) : data_base_(data_base) {}

    void put(uint32_t addr, const void* bytes, uint32_t n);
    void put32(uint32_t addr, uint32_t value);

    // Dynamic symbols; index 0 is the null symbol. Returns the new symbol's index.
    uint32_t define_symbol(const std::string& name, uint32_t value);
    uint32_t undefined_symbol(const std::string& name);

    // Relocation entries: in the first table (DT_REL) or the second (DT_JMPREL).
    void add_rel(uint32_t offset, uint32_t type, uint32_t sym, bool second_table = false);
    // A word at `addr` holding the code address `value`, relocated by R_ARM_RELATIVE.
    void put_code_address(uint32_t addr, uint32_t value);
    // One GOT word per import, bound by a JUMP_SLOT entry in the second table.
    void add_import(const std::string& name);

    // Initialiser array entries: a code address (relocated) or a raw word (0, -1, ...).
    void add_init(uint32_t guest_addr);
    void add_init_raw(uint32_t word);

    void set_machine(uint16_t m) { machine_ = m; }
    // Makes the loadable segment reach at least `end` in memory (zero-filled beyond the file).
    void set_mem_end(uint32_t end) { mem_end_ = end; }
    void omit_hash(bool v) { omit_hash_ = v; }
    // Places the symbol, hash, initialiser and relocation tables one byte past a word boundary,
    // as a file may (the format does not promise their alignment).
    void misalign_tables(bool v) { misalign_tables_ = v; }
    // Extra dynamic entries (tag, value), written before the terminating null entry.
    void add_dynamic(int32_t tag, uint32_t value) { extra_dyn_.push_back({tag, value}); }

    std::vector<uint8_t> build(Layout* layout = nullptr) const;

private:
    struct Rel {
        uint32_t offset, info;
    };
    uint32_t data_base_;
    uint16_t machine_ = 40;
    bool omit_hash_ = false;
    bool misalign_tables_ = false;
    uint32_t mem_end_ = 0;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks_;
    struct SymDef {
        std::string name;
        uint32_t value;
        bool defined;
    };
    std::vector<SymDef> syms_{{"", 0, false}};
    std::vector<Rel> rel_, jmprel_;
    std::vector<std::string> imports_;
    std::vector<std::pair<uint32_t, bool>> inits_;  // value, relocated
    std::vector<std::pair<int32_t, uint32_t>> extra_dyn_;
};

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace elfw
