// Whether this process runs under software emulation (qemu-i386 through binfmt_misc, or a whole
// emulated machine): the translating CPU names itself in the processor brand string.
#pragma once

bool under_emulation();
