// A folder that refuses new files while the object lives, for tests of what the program does when it
// cannot write: read-only permissions, and for root (whom permissions do not stop) the file system's
// immutable flag. Held() is false where neither can be had (the test is then skipped).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class UnwritableFolder {
public:
    explicit UnwritableFolder(std::string path) : path_(std::move(path)) {
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) return;
        mode_ = st.st_mode & 07777;
        if (::geteuid() != 0) {
            chmodded_ = ::chmod(path_.c_str(), 0555) == 0;
        } else if (int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
            int flags = 0;
            immutable_ = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         ::ioctl(fd, FS_IOC_SETFLAGS, &(flags |= FS_IMMUTABLE_FL)) == 0;
            ::close(fd);
        }
        // Held only when a new file really cannot be made.
        const std::string probe = path_ + "/.unwritable-check";
        int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
        } else {
            held_ = chmodded_ || immutable_;
        }
    }
    ~UnwritableFolder() {
        if (chmodded_) ::chmod(path_.c_str(), mode_);
        if (immutable_)
            if (int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
                int flags = 0;
                if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                    flags &= ~FS_IMMUTABLE_FL;
                    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
                }
                ::close(fd);
            }
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool Held() const { return held_; }

private:
    std::string path_;
    mode_t mode_ = 0755;
    bool chmodded_ = false, immutable_ = false, held_ = false;
};
