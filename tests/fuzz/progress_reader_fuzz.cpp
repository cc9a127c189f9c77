// Fuzz harness of the progress reader: a file image is read as the progress file into the unlock
// table (over three levels and the stand-in entries), the conditions are tested and the
// progress is written back. Seeds: the progress after flags, unlocks and reports.
#include "fuzz_target.h"
#include "save_fuzz_util.h"

using namespace savefuzz;

std::vector<std::vector<uint8_t>> make_seeds();

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    if (!available(make_seeds)) return {{0}};
    return make_seeds();
}

std::vector<std::vector<uint8_t>> make_seeds() {
    environment();
    Text path(profilekeys::kProgressPath);
    f_001fe110(table(), path.addr(), 0, 0, sp());
    std::vector<Bytes> seeds = {read_host(saved("progress.sav"))};
    f_001fc188(table(), 1, 2, 0, sp());
    Text first(u"first_steps");
    f_002034a0(table(), first.addr(), 0, 0, sp());
    for (int i = 0; i < 4; i++) f_001fcf10(table(), 0, 0, 0, sp());
    f_001fcdb0(table(), 8, 3, 0, sp());
    f_001fcd1c(table(), 2, 5, 7, sp());
    f_001fe110(table(), path.addr(), 0, 0, sp());
    seeds.push_back(read_host(saved("progress.sav")));
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (!available(make_seeds)) return;
    environment();
    write_host(saved("progress.sav"), as_read(data, size));
    std::remove(saved("progress.sav.bak").c_str());
    Text path(profilekeys::kProgressPath);
    f_00203bd4(table(), path.addr(), 0, 0, sp());
    f_001fcc40(table(), 0, 0, 0, sp());
    f_001fc1a4(table(), 0, 0, 0, sp());
    f_001fe110(table(), path.addr(), 0, 0, sp());
    // Damaged inputs are kept aside by the reader: drop the copies, one run makes many.
    for (const auto& e : std::filesystem::directory_iterator(folder() + "/save"))
        if (e.path().filename().string().find(".damaged") != std::string::npos)
            std::filesystem::remove(e.path());
}
