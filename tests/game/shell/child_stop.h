// Runs code that calls into a function not translated yet in a child process: the child stops
// there, and a report registered to run at exit prints the state it had reached by then (a body
// that returns prints its report the same way).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "test_support.h"

namespace childstop {

inline std::function<void()>& report_fn() {
    static std::function<void()> f;
    return f;
}

inline cvtest::RunResult run(const std::function<void()>& body, const std::function<void()>& report = {}) {
    return cvtest::run_in_child([&] {
        report_fn() = report;
        std::atexit([] {
            if (report_fn()) report_fn()();
            std::fflush(stdout);
        });
        body();
        std::exit(0);  // a body that returns reports too
    });
}

// The child stopped at the untranslated function `name`.
inline bool stopped_at(const cvtest::RunResult& r, const char* name) {
    return r.status == 3 && r.err.find(std::string("(") + name + ")") != std::string::npos;
}

}  // namespace childstop
