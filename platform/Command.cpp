/*
 * Both functions run a shell command and read its standard output to the end; run() also decodes
 * how the shell ended.
 */
#include "platform/Command.h"

#include <algorithm>
#include <cstdio>

#include <sys/wait.h>

namespace command {

std::string output(const std::string& commandLine, std::size_t limit) {
    std::string text;
    FILE* pipe = ::popen((commandLine + " 2>/dev/null").c_str(), "re");
    if (!pipe) return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        // Bytes past the limit are read and dropped, so the command never stalls on a full pipe:
        // with limit 5000, a second read of 4096 adds 904.
        if (text.size() < limit) text.append(buffer, std::min(n, limit - text.size()));
    }
    ::pclose(pipe);
    return text;
}

Result run(const std::string& commandLine, std::size_t limit) {
    Result result;
    FILE* pipe = ::popen((commandLine + " 2>/dev/null").c_str(), "re");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        if (result.text.size() < limit) result.text.append(buffer, std::min(n, limit - result.text.size()));
    }
    int status = ::pclose(pipe);
    // A command the shell cannot find gives 127, not -1.
    if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

}  // namespace command
