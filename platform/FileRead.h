#pragma once
// Reading a file that someone else may have put in our way: only a regular
// file is read, never a FIFO (which would block the start), a device (/dev/zero
// never ends) or a directory, and never more than a cap.

#include <cstddef>
#include <string>

struct stat;

namespace files {

/// Which version of a file is on disk: an editor that saves in place changes the size or the modification
/// time (nanoseconds), one that saves a new file and renames it changes the inode too. All zero for none.
struct FileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of an open or looked-up file.
FileStamp stamp_of(const struct stat& info);
/// The stamp of the file at `path` as it is now (a link at `path` itself not followed); all zero when nothing
/// is there.
FileStamp file_stamp(const std::string& path);

enum class ReadStatus {
    ok,
    missing,     // no such file, or it could not be opened (the errno is kept)
    notRegular,  // a FIFO, a device, a directory, a socket
    tooLarge,    // longer than the cap
    failed,      // a read error after opening (the errno is kept)
};

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    int error = 0;  // errno for missing and failed; 0 otherwise
    FileStamp stamp;  // of the file read (taken as it was opened); all zero when none was opened
};

/// Reads the whole regular file at `path` into `out` ("" unless ok), at most `maxBytes`; never follows a
/// symbolic link at `path` itself, never blocks on opening.
ReadResult read_regular_file(const std::string& path, std::size_t maxBytes, std::string& out);

}  // namespace files
