/*
 * Joins three CPUID leaves into the 48-byte processor brand and searches it for QEMU's name;
 * without those leaves the answer is false.
 */
#include "emulation.h"

#include <cpuid.h>

#include <cstring>

bool under_emulation() {
    unsigned regs[12] = {};
    if (__get_cpuid_max(0x80000000, nullptr) < 0x80000004) return false;
    for (unsigned i = 0; i < 3; i++)
        __cpuid(0x80000002 + i, regs[4 * i], regs[4 * i + 1], regs[4 * i + 2], regs[4 * i + 3]);
    char brand[49] = {};
    std::memcpy(brand, regs, 48);
    return std::strstr(brand, "QEMU TCG") != nullptr;
}
