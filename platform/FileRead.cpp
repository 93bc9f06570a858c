/*
 * Opens first and checks afterwards on the descriptor, so type, size and stamp belong to the very
 * file whose bytes are read, even if the path is renamed meanwhile. A stamp is built the same way
 * from a path's lstat or a read's fstat, so the two can be compared with ==. Once a file is open,
 * each outcome leads to the single close at the end.
 */
#include "platform/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace files {

FileStamp stamp_of(const struct stat& info) {
    return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
            static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
            static_cast<long>(info.st_mtim.tv_nsec)};
}

FileStamp file_stamp(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? stamp_of(info) : FileStamp{};
}

ReadResult read_regular_file(const std::string& path, std::size_t maxBytes, std::string& out) {
    out.clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {ReadStatus::missing, errno, {}};
    struct stat info {};
    ReadResult result{ReadStatus::ok, 0, {}};
    if (::fstat(fd, &info) != 0) {
        result = {ReadStatus::failed, errno, {}};
    } else if (!S_ISREG(info.st_mode)) {
        result = {ReadStatus::notRegular, 0, stamp_of(info)};
    } else if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        result = {ReadStatus::tooLarge, 0, stamp_of(info)};
    } else {
        result.stamp = stamp_of(info);
        // The size is only a hint (the file may grow while we read): the cap holds whatever happens.
        char buffer[4096];
        for (;;) {
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                // errno is stored here, before close() can change it; the stamp taken at opening
                // is kept.
                result = {ReadStatus::failed, errno, result.stamp};
                break;
            }
            if (got == 0) break;
            // Checked before appending, so `out` never exceeds the cap: with maxBytes 5000, a file
            // that grew from 4000 to 6000 bytes after fstat may give 4096, then 1904, and ends as
            // tooLarge.
            if (out.size() + static_cast<std::size_t>(got) > maxBytes) {
                result = {ReadStatus::tooLarge, 0, result.stamp};
                break;
            }
            out.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (result.status != ReadStatus::ok) out.clear();
    return result;
}

}  // namespace files
