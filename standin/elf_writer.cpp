// ELF32 ARM shared-object writer (see elf_writer.h).
#include "elf_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace elfw {

namespace {
// Collects data chunks, symbols, relocations, imports and initialisers, and turns them into one
// ELF image with a single loadable segment. The adding methods only record what they are given, in
// guest addresses; build() then lays the tables out behind the data, fills a zeroed buffer and
// puts the headers in front. Sizes and addresses must be settled before the dynamic table is made,
// since its entries quote them. write_file is independent of the builder and stores any byte
// vector.
constexpr uint32_t PAGE = 4096;
constexpr uint32_t SEG_FILE_OFFSET = PAGE;

// Copying by memcpy allows odd offsets, which the skewed tables need. The bytes keep the host's
// order, so the little-endian file needs a little-endian host. Nothing checks that off lies inside
// the vector.
void w16(std::vector<uint8_t>& b, uint32_t off, uint16_t v) { std::memcpy(&b[off], &v, 2); }
void w32(std::vector<uint8_t>& b, uint32_t off, uint32_t v) { std::memcpy(&b[off], &v, 4); }
// Rounds up to a multiple of a, which must be a power of two: align(0x1234, 16) is 0x1240, and
// 0x1240 stays as it is.
uint32_t align(uint32_t v, uint32_t a) { return (v + a - 1) & ~(a - 1); }
}  // namespace

// The bytes are copied, so the caller's buffer may go afterwards. Overlapping chunks are not
// refused: build() copies them in the order added, and the later one wins.
void ElfBuilder::put(uint32_t addr, const void* bytes, uint32_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    chunks_.push_back({addr, std::vector<uint8_t>(p, p + n)});
}

void ElfBuilder::put32(uint32_t addr, uint32_t value) { put(addr, &value, 4); }

// The returned index is also the one in the finished symbol table, because build() puts the import
// symbols after these; it can be passed to add_rel as sym.
uint32_t ElfBuilder::define_symbol(const std::string& name, uint32_t value) {
    syms_.push_back({name, value, true});
    return uint32_t(syms_.size() - 1);
}

uint32_t ElfBuilder::undefined_symbol(const std::string& name) {
    syms_.push_back({name, 0, false});
    return uint32_t(syms_.size() - 1);
}

// The symbol index goes above the low 8 bits that hold the type: symbol 3 with type 0x16 gives
// 0x316.
void ElfBuilder::add_rel(uint32_t offset, uint32_t type, uint32_t sym, bool second_table) {
    (second_table ? jmprel_ : rel_).push_back({offset, (sym << 8) | (type & 0xFF)});
}

// REL entries carry no addend of their own: the loader adds the load base to the word already
// stored, so both the value and the relocation are needed.
void ElfBuilder::put_code_address(uint32_t addr, uint32_t value) {
    put32(addr, value);
    add_rel(addr, R_ARM_RELATIVE, 0);
}

void ElfBuilder::add_import(const std::string& name) { imports_.push_back(name); }
// The flag decides whether build() adds a relative relocation for the array slot; a raw word
// reaches the loader unchanged.
void ElfBuilder::add_init(uint32_t guest_addr) { inits_.push_back({guest_addr, true}); }
void ElfBuilder::add_init_raw(uint32_t word) { inits_.push_back({word, false}); }

// Works on copies of the symbol and relocation lists, so building leaves the builder as it was and
// can be repeated.
std::vector<uint8_t> ElfBuilder::build(Layout* out) const {
    Layout L;
    // Starting both bounds at data_base_ gives the segment a place even without chunks, and keeps
    // data_base_ inside it when all chunks lie higher.
    uint32_t lo = data_base_, hi = data_base_;
    for (auto& c : chunks_) {
        lo = std::min(lo, c.first);
        hi = std::max(hi, c.first + uint32_t(c.second.size()));
    }
    L.seg_vaddr = lo & ~(PAGE - 1);

    // Symbols: the explicit ones, then one undefined symbol per import.
    std::vector<SymDef> syms = syms_;
    std::vector<uint32_t> import_sym;
    for (auto& n : imports_) {
        syms.push_back({n, 0, false});
        import_sym.push_back(uint32_t(syms.size() - 1));
    }
    // Offset 0 must be an empty string, which unnamed symbols share. With the names "foo" and
    // "bar" the offsets are 1 and 5, and the table takes 9 bytes.
    std::string strtab(1, '\0');
    std::vector<uint32_t> name_off;
    for (auto& s : syms) {
        if (s.name.empty()) {
            name_off.push_back(0);
            continue;
        }
        name_off.push_back(uint32_t(strtab.size()));
        strtab += s.name;
        strtab += '\0';
    }
    L.nsyms = uint32_t(syms.size());

    // Metadata after the data.
    const uint32_t skew = misalign_tables_ ? 1 : 0;
    uint32_t a = align(hi, 16);
    // One word per import, left zero in the file; the jump-slot relocations added below make the
    // loader fill them.
    L.got = a;
    a += 4 * uint32_t(imports_.size());
    L.symtab = a = align(a, 16) + skew;
    a += 16 * L.nsyms;
    L.strtab = a;
    L.strsz = uint32_t(strtab.size());
    a += L.strsz;
    L.hash = a = align(a, 4) + skew;
    if (!omit_hash_) a += 4 * (3 + L.nsyms);
    std::vector<Rel> rel = rel_, jmprel = jmprel_;
    for (size_t i = 0; i < imports_.size(); i++)
        jmprel.push_back({L.got + 4 * uint32_t(i), (import_sym[i] << 8) | R_ARM_JUMP_SLOT});
    // A library without initialisers has no array, as a linker makes it.
    L.init_array = inits_.empty() ? 0 : align(a, 4) + skew;
    L.init_arraysz = 4 * uint32_t(inits_.size());
    for (size_t i = 0; i < inits_.size(); i++)
        if (inits_[i].second) rel.push_back({L.init_array + 4 * uint32_t(i), R_ARM_RELATIVE});
    if (!inits_.empty()) a = L.init_array + L.init_arraysz;
    L.rel = a;
    L.relsz = 8 * uint32_t(rel.size());
    a += L.relsz;
    L.jmprel = a;
    L.jmprelsz = 8 * uint32_t(jmprel.size());
    a += L.jmprelsz;

    // Pairs of ELF dynamic tag and value. Tables that are empty or left out get no tags, so the
    // loader does not look for them.
    std::vector<std::pair<int32_t, uint32_t>> dyn;
    if (!omit_hash_) dyn.push_back({4, L.hash});
    dyn.push_back({5, L.strtab});
    dyn.push_back({6, L.symtab});
    dyn.push_back({10, L.strsz});
    dyn.push_back({11, 16});
    if (!rel.empty()) {
        dyn.push_back({17, L.rel});
        dyn.push_back({18, L.relsz});
        dyn.push_back({19, 8});
    }
    if (!jmprel.empty()) {
        dyn.push_back({23, L.jmprel});
        dyn.push_back({2, L.jmprelsz});
        dyn.push_back({20, 17});
    }
    if (!inits_.empty()) {
        dyn.push_back({25, L.init_array});
        dyn.push_back({27, L.init_arraysz});
    }
    for (auto& e : extra_dyn_) dyn.push_back(e);
    // The null tag ends the table for the loader, so extra entries have to go in before it.
    dyn.push_back({0, 0});
    L.dyn_addr = a = align(a, 4);
    L.dyn_size = 8 * uint32_t(dyn.size());
    a += L.dyn_size;

    L.seg_size = a - L.seg_vaddr;
    // The file offset and seg_vaddr are both multiples of the page size, as mapping the segment
    // straight from the file requires.
    L.seg_offset = SEG_FILE_OFFSET;
    L.dyn_offset = L.seg_offset + (L.dyn_addr - L.seg_vaddr);
    L.phoff = 52;
    L.phnum = 2;

    std::vector<uint8_t> f(L.seg_offset + L.seg_size, 0);
    // Turns a guest address into a file offset: with seg_vaddr 0x12000, guest 0x12345 is at 0x1000
    // + 0x345 = 0x1345.
    auto at = [&](uint32_t guest) { return L.seg_offset + (guest - L.seg_vaddr); };
    for (auto& c : chunks_) std::memcpy(&f[at(c.first)], c.second.data(), c.second.size());
    for (uint32_t i = 0; i < L.nsyms; i++) {
        uint32_t s = at(L.symtab + 16 * i);
        w32(f, s, name_off[i]);
        w32(f, s + 4, syms[i].value);
        if (i) f[s + 12] = syms[i].defined ? 0x12 : 0x10;  // global function / global notype
        // A nonzero section index marks the symbol as defined; 0 is ELF's undefined index, which
        // makes the loader search other libraries.
        w16(f, s + 14, syms[i].defined ? 1 : 0);
    }
    std::memcpy(&f[at(L.strtab)], strtab.data(), strtab.size());
    if (!omit_hash_) {
        uint32_t h = at(L.hash);
        // A single bucket chains all symbols, so no name hashes are needed. With 4 symbols the
        // bucket holds 1 and the chain is 0, 2, 3, 0; a lookup visits 1, 2, 3 and stops at 0.
        w32(f, h, 1);
        w32(f, h + 4, L.nsyms);
        w32(f, h + 8, L.nsyms > 1 ? 1 : 0);
        for (uint32_t i = 0; i < L.nsyms; i++) w32(f, h + 12 + 4 * i, (i && i + 1 < L.nsyms) ? i + 1 : 0);
    }
    for (size_t i = 0; i < inits_.size(); i++) w32(f, at(L.init_array + 4 * uint32_t(i)), inits_[i].first);
    for (size_t i = 0; i < rel.size(); i++) {
        w32(f, at(L.rel + 8 * uint32_t(i)), rel[i].offset);
        w32(f, at(L.rel + 8 * uint32_t(i) + 4), rel[i].info);
    }
    for (size_t i = 0; i < jmprel.size(); i++) {
        w32(f, at(L.jmprel + 8 * uint32_t(i)), jmprel[i].offset);
        w32(f, at(L.jmprel + 8 * uint32_t(i) + 4), jmprel[i].info);
    }
    for (size_t i = 0; i < dyn.size(); i++) {
        w32(f, at(L.dyn_addr + 8 * uint32_t(i)), uint32_t(dyn[i].first));
        w32(f, at(L.dyn_addr + 8 * uint32_t(i) + 4), dyn[i].second);
    }

    // ELF header and the two program headers.
    const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0};
    std::memcpy(&f[0], ident, 16);
    w16(f, 16, 3);  // ET_DYN
    w16(f, 18, machine_);
    w32(f, 20, 1);
    w32(f, 28, L.phoff);
    w16(f, 40, 52);
    w16(f, 42, 32);
    w16(f, 44, uint16_t(L.phnum));
    uint32_t ph = L.phoff;
    w32(f, ph, 1);  // PT_LOAD
    w32(f, ph + 4, L.seg_offset);
    w32(f, ph + 8, L.seg_vaddr);
    w32(f, ph + 12, L.seg_vaddr);
    w32(f, ph + 16, L.seg_size);
    // Memory beyond the file's bytes is zeroed by the loader. With seg_vaddr 0x10000, seg_size
    // 0x5000 and mem_end_ 0x18000 this is 0x8000. The comparison keeps the unsigned subtraction
    // from wrapping when mem_end_ is lower.
    w32(f, ph + 20, std::max(L.seg_size, mem_end_ > L.seg_vaddr ? mem_end_ - L.seg_vaddr : 0));
    w32(f, ph + 24, 6);  // RW
    w32(f, ph + 28, PAGE);
    ph += 32;
    // Describes bytes already inside the loaded segment, so that the loader can find the dynamic
    // table.
    w32(f, ph, 2);  // PT_DYNAMIC
    w32(f, ph + 4, L.dyn_offset);
    w32(f, ph + 8, L.dyn_addr);
    w32(f, ph + 12, L.dyn_addr);
    w32(f, ph + 16, L.dyn_size);
    w32(f, ph + 20, L.dyn_size);
    w32(f, ph + 24, 6);
    w32(f, ph + 28, 4);
    if (out) *out = L;
    return f;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector may have no storage at all.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // errors in flushing buffered bytes. A failure can leave a partial file behind.
    return std::fclose(f) == 0 && ok;
}

}  // namespace elfw
