// The kernel module's records reached from host code.
#pragma once

namespace kernel_records {

// Makes the next cached Java path call ask Java again (the cached text's storage is kept and
// reused). The path is asked for once per process; a test that sets up its own data folder
// starts from here.
void forget_cached_java_path();

}  // namespace kernel_records
