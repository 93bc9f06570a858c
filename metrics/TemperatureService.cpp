#include "metrics/TemperatureService.h"

#include <algorithm>
#include <cstdio>

#include "platform/KernelFiles.h"

namespace {

constexpr std::string_view kHwmon = "/sys/class/hwmon";
constexpr std::string_view kThermal = "/sys/class/thermal";

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path += dir;
    path += '/';
    path += name;
    return path;
}

// The first temperature input of a hwmon directory, in listing order; "" when none.
std::string firstTempInput(const std::string& chipDir) {
    std::string found;
    kernel::for_each_entry(chipDir, [&](std::string_view entry) {
        if (!is_temp_input(entry)) return true;
        found = joinPath(chipDir, entry);
        return false;
    });
    return found;
}

}  // namespace

bool is_cpu_sensor_chip(std::string_view name) {
    return name == "coretemp" || name == "k10temp" || name == "zenpower" || name == "it8728";
}

bool is_cpu_thermal_zone(std::string_view type) {
    return type.find("x86") != std::string_view::npos || type.find("cpu") != std::string_view::npos ||
           type.find("CPU") != std::string_view::npos || type == "acpitz";
}

bool is_temp_input(std::string_view fileName) {
    return fileName.substr(0, 4) == "temp" && fileName.find("_input") != std::string_view::npos;
}

TemperatureService::TemperatureService() { findHwmonPath(); }

void TemperatureService::findHwmonPath() {
    // 1. A chip known to measure the CPU; the four names rank equally, the one listed first wins.
    kernel::for_each_entry(kHwmon, [&](std::string_view entry) {
        std::string chip = joinPath(kHwmon, entry);
        if (!is_cpu_sensor_chip(kernel::first_word(chip + "/name"))) return true;
        sensorPath = firstTempInput(chip);
        return sensorPath.empty();
    });
    if (!sensorPath.empty()) return;

    // 2. A thermal zone of the CPU package (x86_pkg_temp) or the ACPI zone; the file is read later.
    kernel::for_each_entry(kThermal, [&](std::string_view entry) {
        std::string zone = joinPath(kThermal, entry);
        if (!is_cpu_thermal_zone(kernel::first_word(zone + "/type"))) return true;
        sensorPath = zone + "/temp";
        return false;
    });
    if (!sensorPath.empty()) return;

    // 3. Any temperature input at all (an NVMe drive, a board chip), better than none.
    kernel::for_each_entry(kHwmon, [&](std::string_view entry) {
        sensorPath = firstTempInput(joinPath(kHwmon, entry));
        return sensorPath.empty();
    });
}

std::optional<double> TemperatureService::getCPUTemperature() {
    if (sensorPath.empty()) return std::nullopt;
    std::optional<long long> milli = kernel::read_integer(sensorPath);
    if (!milli) return std::nullopt;
    return static_cast<double>(*milli) / 1000.0;
}

std::string TemperatureService::menuBarTemperatureString(double celsius) {
    char buffer[32];
    // Cut toward zero; a reading beyond int (a broken sensor) is held at the limit instead of overflowing.
    double cut = std::clamp(celsius, -2147483648.0, 2147483647.0);
    std::snprintf(buffer, sizeof buffer, "%d\u00b0C", static_cast<int>(cut));
    return buffer;
}
