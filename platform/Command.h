#pragma once
// External tools (which, nvidia-smi, lspci, sed) run through the shell with
// the command line as given; their error output goes to /dev/null.

#include <cstddef>
#include <string>

namespace command {

/// Everything the command wrote to standard output, at most `limit` bytes; "" when it cannot start.
std::string output(const std::string& commandLine, std::size_t limit = 65536);

/// What a command printed and how it ended.
struct Result {
    std::string text;  // standard output as `output` gives it
    int status = -1;   // exit status; -1 when it could not start or did not exit normally
};
/// Like `output`, with the exit status (a tool that fails may still print a message on standard output).
Result run(const std::string& commandLine, std::size_t limit = 65536);

}  // namespace command
