#pragma once
// Helpers for tests that construct Settings: environment variables set for
// the length of a test, and a home directory of the test's own, so that no
// test reads or writes the real one.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MetricsTestSupport.h"

namespace settings_test {

/// Sets (or, with nullopt, unsets) environment variables until destroyed, then restores them.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }
    void set(const std::string& name, std::optional<std::string> value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

/// A temporary HOME with XDG_CONFIG_HOME unset: settings go to home/.config/Meridot/settings.conf.
class TempHome {
public:
    TempHome() {
        env.set("HOME", tree.root());
        env.set("XDG_CONFIG_HOME", std::nullopt);
    }
    std::string home() const { return tree.root(); }
    std::string configDir() const { return tree.root() + "/.config/Meridot"; }
    std::string settingsPath() const { return configDir() + "/settings.conf"; }
    void writeSettings(const std::string& text) const {
        std::filesystem::create_directories(configDir());
        std::ofstream(settingsPath(), std::ios::binary | std::ios::trunc) << text;
    }

    metrics_test::TempTree tree;
    EnvGuard env;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace settings_test
