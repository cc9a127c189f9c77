// Effect documents for the particle tests and the fuzz harness: the writer of effect definition
// files, under the tests' name.
#pragma once

#include "tools/effect_file_writer.h"

namespace particletest {
using namespace effectfile;
}  // namespace particletest
