// Opening outside files (assets, saves) so that no open can block, the one-line reports of
// files that are refused or that a reader found damaged, and the flush of a folder's entries.
#pragma once

#include <sys/types.h>

#include <cstdio>

// open(2) with the host's flags, for a file that must be a regular file: the file is opened
// without blocking (a named pipe or a device never holds the thread), and anything but a regular
// file (or a directory when O_DIRECTORY asks for one) is refused with
// `cv_report_refused` naming `op` and the path; errno is then EISDIR for a directory
// and ENXIO for anything else. A loop of symbolic links at the path is refused the same way
// (errno ELOOP). The descriptor is blocking again unless `flags` ask otherwise.
int cv_open_regular(const char* op, const char* path, int flags, mode_t mode);
// fopen(3) with the same rule; the mode text is fopen's ("r", "wb", "a+", ...).
FILE* cv_fopen_regular(const char* op, const char* path, const char* mode);

// "[GUEST_RESOURCE_REFUSED] op=OP path=PATH reason=REASON", once per path and run: a file that
// is not opened because it is a folder, a pipe, a device or a loop of symbolic links.
void cv_report_refused(const char* op, const char* path, const char* reason);

// The name a report gives a file: its path inside the asset directory when it lies there (links
// followed), else the path as given.
void cv_outside_file_name(const char* path, char* out, size_t cap);
// "[RESOURCE] damaged_file=NAME reason=REASON": the file is there but a reader refused (some of)
// its contents. Printed once per file and run.
void cv_report_damaged_file(const char* path, const char* reason);

// Makes the entries of the folder that holds `path` durable (fsync of the folder), so that a
// rename or a removal there survives a power cut: 0 when done (also on a file system that has
// nothing to flush for a folder), else the errno. Safe in a signal handler.
int cv_sync_folder_of(const char* path);
