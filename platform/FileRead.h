#pragma once
// Reading a file that someone else may have put in our way: only a regular
// file is read, never a FIFO (which would block the start), a device (/dev/zero
// never ends) or a directory, and never more than a cap.

#include <cstddef>
#include <string>

namespace files {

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
};

/// Reads the whole regular file at `path` into `out` ("" unless ok), at most `maxBytes`; never follows a
/// symbolic link at `path` itself, never blocks on opening.
ReadResult read_regular_file(const std::string& path, std::size_t maxBytes, std::string& out);

}  // namespace files
