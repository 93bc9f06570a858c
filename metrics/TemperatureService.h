#pragma once
// CPU temperature from the one kernel sensor file that best represents the
// CPU, chosen once: a known CPU hwmon chip, else a CPU thermal zone, else any
// hwmon temperature input. Sensor files hold milli-degrees Celsius.

#include <optional>
#include <string>
#include <string_view>

class TemperatureService {
public:
    /// Searches the sensor once.
    TemperatureService();

    /// Sets sensorPath to the chosen sensor file; leaves it empty when none is found.
    void findHwmonPath();
    /// Degrees Celsius from the sensor now; empty without a sensor or when it holds no number.
    std::optional<double> getCPUTemperature();

    /// "45°C": cut toward zero, for the panel.
    static std::string menuBarTemperatureString(double celsius);

    std::string sensorPath;  // e.g. /sys/class/hwmon/hwmon2/temp1_input; "" when none
};

/// Whether a hwmon chip name is one that measures the CPU package (coretemp, k10temp, zenpower, it8728).
bool is_cpu_sensor_chip(std::string_view name);
/// Whether a thermal zone type names the CPU: contains x86, cpu or CPU, or is exactly acpitz.
bool is_cpu_thermal_zone(std::string_view type);
/// Whether a file in a hwmon directory is a temperature input (temp1_input, temp3_input, …).
bool is_temp_input(std::string_view fileName);
