#include "platform/ProgramPath.h"

#include <unistd.h>

#include <climits>

std::string program_path() {
    // The real /proc even under a test root: a fixture tree stands for another machine's figures, and
    // its "self" would not be the program that runs. A target that fills the buffer may be cut: none.
    char target[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
    return std::string(target, static_cast<std::size_t>(n));
}
