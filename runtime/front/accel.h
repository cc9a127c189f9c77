// Accelerometer: the device's IIO sensor read through sysfs, rotated into the screen's frame by
// the mount matrix and handed to the game in m/s2 at the rate the game asked for.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t ACCEL_PATH_MAX = 4095;

extern int32_t cv_accel_found;  // -1 before the look-up, then 0 or 1
extern char cv_accel_path[ACCEL_PATH_MAX + 1];
extern float cv_accel_scale[3], cv_accel_offset[3];
extern float cv_accel_matrix[9];  // row-major mount matrix
// Written by the game's accelerometer delegate from any thread (atomic exchange).
extern int32_t cv_accel_enabled, cv_accel_delay_ms;
extern uint64_t cv_accel_last_ms;
extern uint32_t cv_accel_samples, cv_accel_errors;

// First line of dir/file into buf (at most size - 1 characters, newline kept); 0 when the path
// is too long, the file cannot be read or is empty, or its first line does not fit.
int cv_accel_text(const char* dir, const char* file, char* buf, size_t size);
// A finite float from dir/file (trailing characters ignored); 0 when there is none.
int cv_accel_number(const char* dir, const char* file, float* out);
// The three raw files parse and every axis has a positive scale: fills scales and offsets.
int cv_accel_probe(const char* dir, float scale[3], float offset[3]);
// Nine finite numbers forming a rotation (unit rows, orthogonal within 0.01); out written only
// when accepted.
int cv_accel_parse_matrix(const char* text, float out[9]);
// Chooses the best device under an IIO devices directory ("display"/"lid" labels first, "base"
// last); fills cv_accel_path, scales and offsets. 1 when one was found.
int cv_accel_scan(const char* root);
// The mount matrix of the chosen device from CV_ACCEL_MATRIX, its sysfs files or the udev
// database under udev_root; identity otherwise.
void cv_accel_load_matrix(const char* udev_root);

int cv_accel_init();
// One sample (m/s2, screen frame) when enabled, found and due; 1 when out holds it.
int cv_accel_poll(uint64_t now_ms, float out[3]);
// Frame-loop delivery of a due sample to the game's accelerometer native.
void cv_accel_deliver(uint64_t now_ms);

void accel_reset_for_tests();
