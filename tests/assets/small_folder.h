// A folder of its own small file system (a tmpfs mounted over it), for runs on a save folder with
// little or no room: filled to the last byte but what a test leaves free, and freed again. The
// mount needs root (as in CI): `skip` says why a machine cannot have it (not root), `error` why
// the mount failed where it should not have.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace packtest {

class SmallFolder {
public:
    explicit SmallFolder(const std::string& at, const char* size = "512k") : at_(at) {
        std::filesystem::create_directories(at);
        if (geteuid() != 0) {
            skip_ = "a small file system of its own needs root to be mounted (this machine's user is not)";
            return;
        }
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
            error_ = "cannot mount a small tmpfs at " + at + ": " + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallFolder() {
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    SmallFolder(const SmallFolder&) = delete;
    SmallFolder& operator=(const SmallFolder&) = delete;

    // Fills the file system to its last byte, then frees `room` bytes (whole pages) again.
    void fill(size_t room = 0) {
        const int fd = open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const std::vector<char> block(4096, 'x');
        while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
        }
        while (fd >= 0 && write(fd, block.data(), 1) > 0) {
        }
        if (fd >= 0) {
            const off_t size = lseek(fd, 0, SEEK_END);
            if (room && ftruncate(fd, size > off_t(room) ? size - off_t(room) : 0) != 0)
                error_ = "no room freed";
            close(fd);
        }
    }
    // All the room again.
    void empty() { std::filesystem::remove(filler()); }

    const std::string& skip() const { return skip_; }
    const std::string& error() const { return error_; }

private:
    std::string filler() const { return at_ + "/filler"; }
    std::string at_, skip_, error_;
    bool mounted_ = false;
};

}  // namespace packtest
