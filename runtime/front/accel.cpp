// Accelerometer through the kernel's IIO sysfs interface: device choice, calibration, mount
// matrix and paced sampling. File contents are outside input: anything malformed is ignored
// (with a line when CV_ACCEL_DIAG is set).
#include "accel.h"

#include <dirent.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "jvm/jmethods.h"
#include "jvm/jobjects.h"
#include "natives.h"
#include "settings.h"

// Finds an accelerometer through sysfs, fixes its calibration and mount matrix once, then turns
// raw counts into screen-frame samples. Control starts at cv_accel_deliver, which polls; the first
// enabled poll runs cv_accel_init, and its outcome stays in cv_accel_found. Probing, matrix
// loading and sampling share the text and number readers, which turn missing or malformed files
// into a plain 0. The path, scales, offsets and matrix are globals that sampling relies on, so
// initialisation has to succeed before a sample is computed.
int32_t cv_accel_found = -1;
char cv_accel_path[ACCEL_PATH_MAX + 1];
float cv_accel_scale[3], cv_accel_offset[3];
float cv_accel_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
int32_t cv_accel_enabled;
int32_t cv_accel_delay_ms = 20;
// Time of the last sampling attempt, whether or not the read succeeded.
uint64_t cv_accel_last_ms;
uint32_t cv_accel_samples, cv_accel_errors;

namespace {

const char* const IIO_ROOT = "/sys/bus/iio/devices";
const char* const UDEV_ROOT = "/run/udev/data";
const char AXES[3] = {'x', 'y', 'z'};
bool accel_attempted;   // a sampling attempt has been made (pacing applies from then on)
uint32_t accel_native;  // the acceleration native, once found
// Counted only while CV_ACCEL_DIAG is on, because the increment sits behind that test.
uint32_t accel_deliveries;

void malformed(const char* dir, const char* file) {
    if (setting_on("CV_ACCEL_DIAG"))
        std::fprintf(stderr, "[ACCEL_DIAG] malformed %s/%s ignored\n", dir, file);
}

// Accepts blanks as well as commas and semicolons, so "1,0,0;0,1,0;0,0,1" and a blank-separated
// list both parse.
bool is_sep(char c) { return c == ' ' || c == '\t' || c == '\n' || c == ',' || c == ';'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Parses a number that must be finite and nothing else into `out`.
bool parse_float(const char* text, float* out, const char** end) {
    char* e = nullptr;
    float v = std::strtof(text, &e);
    // strtof accepts "inf" and "nan" and returns infinity on overflow, so the finite test is
    // needed besides the check that something was consumed.
    if (e == text || !std::isfinite(v)) return false;
    *out = v;
    *end = e;
    return true;
}

// The per-axis attribute "in_accel_<axis>_<suffix>", else the shared files in order; false
// when none parses.
bool axis_number(const char* dir, char axis, const char* suffix, const char* const* shared, float* out) {
    char name[64];
    std::snprintf(name, sizeof name, "in_accel_%c_%s", axis, suffix);
    if (cv_accel_number(dir, name, out)) return true;
    // The shared list ends with a null pointer. A malformed per-axis file also lands here, so a
    // shared value can still stand in for it.
    for (const char* const* s = shared; *s; s++)
        if (cv_accel_number(dir, *s, out)) return true;
    return false;
}

// Ranks a device for the scan: 100 for a display or lid label, 0 for a base label, 50 for a
// missing or different one. The display test runs first, so a label holding both words scores 100.
int label_score(const char* dir) {
    char label[256] = "";
    // A refused overlong line has already filled the buffer, so it is emptied again and the device
    // scores as unlabelled.
    if (!cv_accel_text(dir, "label", label, sizeof label)) label[0] = 0;
    if (std::strstr(label, "display") || std::strstr(label, "lid")) return 100;
    if (std::strstr(label, "base")) return 0;
    return 50;
}

// False means no usable matrix here, whether the files are absent or the first readable one is
// malformed; the caller then tries the udev database.
bool matrix_from_file(const char* dir, float out[9]) {
    static const char* const files[] = {"in_accel_mount_matrix", "mount_matrix"};
    char text[512];
    for (const char* f : files) {
        if (!cv_accel_text(dir, f, text, sizeof text)) continue;
        if (cv_accel_parse_matrix(text, out)) return true;
        malformed(dir, f);
        return false;  // only the first readable file counts
    }
    return false;
}

// The udev record of a character device is named after its numbers: a dev file holding "240:3"
// leads to c240:3 under udev_root.
bool matrix_from_udev(const char* dir, const char* udev_root, float out[9]) {
    char dev[64];
    unsigned major = 0, minor = 0;
    if (!cv_accel_text(dir, "dev", dev, sizeof dev)) return false;
    if (std::sscanf(dev, "%u:%u", &major, &minor) != 2) {
        malformed(dir, "dev");
        return false;
    }
    char path[ACCEL_PATH_MAX + 1];
    if (std::snprintf(path, sizeof path, "%s/c%u:%u", udev_root, major, minor) >= int(sizeof path))
        return false;
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    static const char KEY[] = "E:ACCEL_MOUNT_MATRIX=";
    char* line = nullptr;
    size_t cap = 0;
    bool found = false, ok = false;
    // The search stops at the first line with the key, even when its matrix turns out to be
    // invalid.
    while (!found && getline(&line, &cap, f) >= 0) {
        if (std::strncmp(line, KEY, sizeof KEY - 1) != 0) continue;
        found = true;
        // sizeof KEY counts the terminating zero, hence the minus one. The newline that getline
        // keeps is accepted as a trailing blank by the parser.
        ok = cv_accel_parse_matrix(line + sizeof KEY - 1, out);
    }
    // getline owns the growth of this buffer, and it has to be freed even if no line was read.
    std::free(line);
    std::fclose(f);
    if (found && !ok) malformed(udev_root, path + std::strlen(udev_root) + 1);
    return ok;
}

}  // namespace

int cv_accel_text(const char* dir, const char* file, char* buf, size_t size) {
    char path[ACCEL_PATH_MAX + 2];
    int n = std::snprintf(path, sizeof path, "%s/%s", dir, file);
    // The buffer has room for one character more than the limit, and snprintf returns the full
    // length, so an overlong path is caught here and not opened truncated. A size below 2 could
    // not hold any text.
    if (n < 0 || size_t(n) > ACCEL_PATH_MAX || size < 2) return 0;
    std::FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    bool got = std::fgets(buf, int(size), f) != nullptr;
    size_t len = got ? std::strlen(buf) : 0;
    // A first line longer than the buffer would be read cut: refuse it rather than misread it.
    bool cut = got && len == size - 1 && buf[len - 1] != '\n' && std::fgetc(f) != EOF;
    std::fclose(f);
    if (!got || len == 0) return 0;
    if (cut) {
        malformed(dir, file);
        return 0;
    }
    return 1;
}

// A missing file fails silently, while a readable file without a number is reported as malformed.
// This lets callers probe optional attributes without noise.
int cv_accel_number(const char* dir, const char* file, float* out) {
    char text[128];
    if (!cv_accel_text(dir, file, text, sizeof text)) return 0;
    const char* end;
    if (!parse_float(text, out, &end)) {
        malformed(dir, file);
        return 0;
    }
    return 1;
}

int cv_accel_probe(const char* dir, float scale[3], float offset[3]) {
    static const char* const scales[] = {"in_accel_scale", "scale", nullptr};
    static const char* const offsets[] = {"in_accel_offset", nullptr};
    float s[3], o[3], raw;
    // The raw readings are discarded; reading them proves that all three axes exist and parse
    // before the device is considered.
    for (int i = 0; i < 3; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "in_accel_%c_raw", AXES[i]);
        if (!cv_accel_number(dir, name, &raw)) return 0;
    }
    for (int i = 0; i < 3; i++) {
        // A scale is compulsory and must be above zero, whereas a missing offset counts as 0.
        if (!axis_number(dir, AXES[i], "scale", scales, &s[i]) || !(s[i] > 0)) return 0;
        if (!axis_number(dir, AXES[i], "offset", offsets, &o[i])) o[i] = 0;
    }
    // Copied only after all axes pass, so a rejected device leaves the caller's arrays as they
    // were.
    std::memcpy(scale, s, sizeof s);
    std::memcpy(offset, o, sizeof o);
    return 1;
}

int cv_accel_parse_matrix(const char* text, float out[9]) {
    float m[9];
    const char* p = text;
    for (int i = 0; i < 9; i++) {
        // At least one separator is required between numbers, and a run of them counts as one.
        // None is skipped before the first number, though strtof itself passes over leading white
        // space.
        if (i > 0) {
            if (!is_sep(*p)) return 0;
            while (is_sep(*p)) p++;
        }
        if (!parse_float(p, &m[i], &p)) return 0;
    }
    while (is_blank(*p)) p++;
    // Anything but blanks after the ninth number rejects the text, including a closing semicolon.
    if (*p) return 0;
    for (int r = 0; r < 3; r++) {
        const float* a = m + 3 * r;
        double len2 = double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2];
        // Compares the squared length: a row (0.9,0,0) gives 0.81 and is refused, while
        // (0.999,0,0) gives about 0.998 and passes.
        if (std::fabs(len2 - 1.0) > 0.01) return 0;
        // Each pair of rows is tested once, since q starts after r.
        for (int q = r + 1; q < 3; q++) {
            const float* b = m + 3 * q;
            double dot = double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
            if (std::fabs(dot) > 0.01) return 0;
        }
    }
    std::memcpy(out, m, sizeof m);
    return 1;
}

int cv_accel_scan(const char* root) {
    DIR* d = opendir(root);
    if (!d) return 0;
    // Starts below the lowest score, so a device labelled as base is still chosen when it is the
    // only one.
    int best = -1;
    while (dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, "iio:device", 10) != 0) continue;
        char dir[ACCEL_PATH_MAX + 2];
        int n = std::snprintf(dir, sizeof dir, "%s/%s", root, e->d_name);
        if (n < 0 || size_t(n) > ACCEL_PATH_MAX) continue;
        float s[3], o[3];
        if (!cv_accel_probe(dir, s, o)) continue;
        int score = label_score(dir);
        // On equal scores the device met first stays, so the choice between them follows readdir
        // order.
        if (score <= best) continue;
        best = score;
        std::memcpy(cv_accel_path, dir, size_t(n) + 1);
        std::memcpy(cv_accel_scale, s, sizeof s);
        std::memcpy(cv_accel_offset, o, sizeof o);
    }
    closedir(d);
    return best >= 0;
}

void cv_accel_load_matrix(const char* udev_root) {
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Set before anything is parsed, because the parser leaves its output alone on failure; each
    // failing source therefore ends in identity.
    std::memcpy(cv_accel_matrix, identity, sizeof identity);
    if (const char* env = setting_text("CV_ACCEL_MATRIX", nullptr)) {
        if (!cv_accel_parse_matrix(env, cv_accel_matrix))
            std::fputs("[ACCEL_WARNING] invalid CV_ACCEL_MATRIX; using identity\n", stderr);
        // A CV_ACCEL_MATRIX setting is final: even an invalid one keeps the device's own matrix
        // from being looked up.
        return;
    }
    if (matrix_from_file(cv_accel_path, cv_accel_matrix)) return;
    matrix_from_udev(cv_accel_path, udev_root, cv_accel_matrix);
}

int cv_accel_init() {
    if (cv_accel_found >= 0) return cv_accel_found;
    // Recorded before the search so that a failure is remembered too, and later polls do not scan
    // sysfs again.
    cv_accel_found = 0;
    bool ok;
    if (const char* dev = setting_text("CV_ACCEL_DEVICE", nullptr)) {
        // A named device replaces the scan, with no fallback to it if the probe fails. The length
        // test comes first because the path is later copied with strcpy.
        ok = std::strlen(dev) <= ACCEL_PATH_MAX && cv_accel_probe(dev, cv_accel_scale, cv_accel_offset);
        if (ok) std::strcpy(cv_accel_path, dev);
    } else {
        ok = cv_accel_scan(IIO_ROOT);
    }
    if (!ok) {
        if (setting_on("CV_VERBOSE"))
            std::fputs("[LINUX_ACCEL] no readable IIO accelerometer; motion input unavailable\n", stderr);
        return 0;
    }
    cv_accel_load_matrix(UDEV_ROOT);
    const float* m = cv_accel_matrix;
    std::fprintf(stderr,
                 "[LINUX_ACCEL] device=%s scale=(%g,%g,%g) matrix=(%g,%g,%g;%g,%g,%g;%g,%g,%g) units=m/s2\n",
                 cv_accel_path, cv_accel_scale[0], cv_accel_scale[1], cv_accel_scale[2], m[0], m[1], m[2],
                 m[3], m[4], m[5], m[6], m[7], m[8]);
    cv_accel_found = 1;
    return 1;
}

int cv_accel_poll(uint64_t now_ms, float out[3]) {
    if (!cv_accel_enabled || !cv_accel_init()) return 0;
    // Without accel_attempted, a first call at 5 ms would be refused, as 5 - 0 is below the
    // default 20. A delay of zero or less lets each call through.
    if (accel_attempted &&
        now_ms - cv_accel_last_ms < uint64_t(cv_accel_delay_ms > 0 ? cv_accel_delay_ms : 0))
        return 0;
    // Stamped before the reads, so a failing sensor is retried at the sampling pace and not on
    // each call.
    accel_attempted = true;
    cv_accel_last_ms = now_ms;
    float v[3];
    for (int i = 0; i < 3; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "in_accel_%c_raw", AXES[i]);
        float raw;
        if (!cv_accel_number(cv_accel_path, name, &raw)) {
            // Tests the count before the increment, which prints failures 1, 101, 201 and so on.
            if (cv_accel_errors++ % 100 == 0)
                std::fprintf(stderr, "[ACCEL_WARNING] sensor read failed: %s\n", name);
            return 0;
        }
        // The offset is in raw counts and is added before scaling: raw 512, offset -12 and scale
        // 0.02 give 10 m/s2.
        v[i] = (raw + cv_accel_offset[i]) * cv_accel_scale[i];
    }
    for (int i = 0; i < 3; i++) {
        const float* row = cv_accel_matrix + 3 * i;
        // Each output axis is a matrix row times the sensor vector; a row (0,-1,0) makes that axis
        // the negated sensor y.
        out[i] = row[0] * v[0] + row[1] * v[1] + row[2] * v[2];
    }
    cv_accel_samples++;
    if (setting_on("CV_ACCEL_DIAG") && (cv_accel_samples <= 8 || cv_accel_samples % 100 == 0))
        std::fprintf(stderr, "[ACCEL_SAMPLE] n=%u xyz=(%.5f,%.5f,%.5f) m/s2\n", cv_accel_samples, out[0],
                     out[1], out[2]);
    return 1;
}

void cv_accel_deliver(uint64_t now_ms) {
    float v[3];
    // The poll comes first, so a due sample is taken and counted even if g_sp0_for_input is still
    // zero and nothing can be delivered.
    if (!cv_accel_poll(now_ms, v) || !g_sp0_for_input) return;
    // Looked up again on each delivery until it is found, then kept.
    if (!accel_native) accel_native = find_export(NATIVE_ACCELERATION);
    if (!accel_native) return;
    JArg a[3];
    for (int i = 0; i < 3; i++) a[i].f = v[i];
    uint32_t cls = class_handle("com/qx/nimbus/AccelerometerAndroidDelegate");
    call_java_native(accel_native, cls, "FFF", 3, a, g_sp0_for_input);
    if (setting_on("CV_ACCEL_DIAG") && (++accel_deliveries <= 8 || accel_deliveries % 100 == 0))
        std::fprintf(stderr, "[ACCEL_DELIVERED] n=%u native=NativeOnAcceleration\n", accel_deliveries);
}

// Returns the look-up, pacing and counters to their starting values, so the next enabled poll
// searches for a device again.
void accel_reset_for_tests() {
    accel_native = 0;
    accel_deliveries = 0;
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    cv_accel_found = -1;
    cv_accel_path[0] = 0;
    std::memset(cv_accel_scale, 0, sizeof cv_accel_scale);
    std::memset(cv_accel_offset, 0, sizeof cv_accel_offset);
    std::memcpy(cv_accel_matrix, identity, sizeof identity);
    cv_accel_enabled = 0;
    cv_accel_delay_ms = 20;
    cv_accel_last_ms = 0;
    cv_accel_samples = cv_accel_errors = 0;
    accel_attempted = false;
}
