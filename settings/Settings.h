#pragma once
// The user's persistent choices. (Minimal model: the file, the display list
// and the colours arrive with the settings work.)

#include <functional>
#include <string>

class Settings {
public:
    std::function<void()> onChanged;
    std::function<void()> onThemeChanged;

    std::string language;
    std::string theme = "auto";
    std::string selectedGPU;
    std::string selectedNetwork;

    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
};
