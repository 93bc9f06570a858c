#pragma once
// Helpers shared by the metrics tests: a temporary kernel tree that a test
// writes and rewrites between samples, and a guard that points the kernel
// helpers at a tree for the length of a test.

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "metrics/ProcessService.h"
#include "platform/KernelFiles.h"

namespace metrics_test {

inline std::string fixture(const std::string& scenario) { return std::string(MERIDOT_FIXTURES) + "/" + scenario; }

/// A directory the tests may write whose files are kept on a disk: the working directory, else /var/tmp,
/// else the temporary directory, the first that is not held in memory (tmpfs, ramfs); "" when none is.
inline std::string directory_on_a_disk() {
    for (std::string dir : {std::filesystem::current_path().string(), std::string("/var/tmp"),
                            std::filesystem::temp_directory_path().string()}) {
        struct statfs info {};
        if (::statfs(dir.c_str(), &info) != 0 || ::access(dir.c_str(), W_OK) != 0) continue;
        if (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC) continue;
        return dir;
    }
    return {};
}

/// Points the kernel helpers at `dir` until destroyed.
class RootGuard {
public:
    explicit RootGuard(const std::string& dir) { kernel::set_root_for_testing(dir); }
    ~RootGuard() { kernel::set_root_for_testing(""); }
    RootGuard(const RootGuard&) = delete;
    RootGuard& operator=(const RootGuard&) = delete;
};

/// A fresh directory under the temporary directory, removed with everything in it when destroyed.
class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "meridot-tree-XXXXXX").string();
        if (::mkdtemp(pattern.data())) root_ = pattern;
    }
    ~TempTree() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }

    /// Writes `text` to the absolute kernel path inside the tree, creating its directories.
    void write(const std::string& path, const std::string& text) const {
        std::filesystem::path full = root_ + path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::trunc) << text;
    }
    void remove(const std::string& path) const {
        std::error_code ignored;
        std::filesystem::remove_all(root_ + path, ignored);
    }

private:
    std::string root_;
};

/// A process table row with the figures a test sets; comm is the name cut to the kernel's 15 bytes.
inline ProcessUsage process_row(int pid, const char* name, const char* user, double memoryMiB, double cpu,
                                const char* commandLine = "") {
    ProcessUsage p;
    p.pid = pid;
    p.name = name;
    p.comm = std::string(name).substr(0, 15);
    p.user = user;
    p.memoryMiB = memoryMiB;
    p.cpu = cpu;
    p.commandLine = commandLine;
    return p;
}

}  // namespace metrics_test
