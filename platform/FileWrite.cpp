#include "platform/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/Directories.h"

namespace files {

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = ENOSPC;  // write() of a non-empty buffer only returns 0 when nothing fits
        if (written <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string trusted_target(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        // A link someone else made, or one in a directory others can change, is never followed: a link
        // to the user's ~/.bashrc would have us write the settings over it.
        if (info.st_uid != ::getuid() || !directory_is_ours(directory_of(current))) return current;
        std::array<char, 4096> buffer{};
        ssize_t length = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return current;
        std::string target(buffer.data(), static_cast<std::size_t>(length));
        current = target.front() == '/' ? target : directory_of(current) + "/" + target;
    }
    return path;  // a loop of links: replace the link itself
}

int replace(const std::string& path, std::string_view content, FileStamp* written) {
    const std::string target = trusted_target(path);
    const std::string directory = directory_of(target);
    std::size_t slash = target.rfind('/');
    const std::string temporary =
        directory + "/." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".new";

    // Only one instance runs per user, so a fixed name is enough; a leftover of a save that was
    // cut short is removed first, and whatever sits there is never followed.
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    struct stat old {};
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

    int error = 0;
    if (!write_all(fd, content) || ::fsync(fd) != 0) error = errno;
    // Taken from the file itself before it gets its name: a hand edit right after the rename is not
    // mistaken for our own write.
    struct stat made {};
    if (error == 0 && written && ::fstat(fd, &made) == 0) *written = stamp_of(made);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Make the rename itself durable: a power cut after this leaves the new file.
    int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return 0;
}

}  // namespace files
