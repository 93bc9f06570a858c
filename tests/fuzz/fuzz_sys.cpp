// /sys values through their parsers: numbers, sibling lists, DRM and PCI
// names, sensor names, and the temperature texts made of a reading.

#include <cstddef>
#include <cstdint>

#include "FuzzLines.h"
#include "metrics/CPUService.h"
#include "metrics/GPUService.h"
#include "platform/KernelFiles.h"
#include "metrics/TemperatureService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view previous;
    fuzz::for_each_line(data, size, [&](std::string_view line) {
        if (std::optional<long long> value = kernel::parse_int(line)) {
            // hwmon and thermal zones give milli-degrees Celsius.
            (void)TemperatureService::menuBarTemperatureString(static_cast<double>(*value) / 1000.0);
        }
        std::string_view rest = line;
        while (kernel::next_unsigned(rest)) {
        }
        (void)first_sibling(line);
        (void)gpu_parse::is_card_entry(line);
        (void)gpu_parse::is_valid_slot(gpu_parse::pci_slot_name(line));
        (void)gpu_parse::is_nvidia_display(previous, line);
        (void)is_cpu_sensor_chip(line);
        (void)is_cpu_thermal_zone(line);
        (void)is_temp_input(line);
        previous = line;
    });
    return 0;
}
