/*
 * Checks how a CPU temperature sensor is chosen, read and shown. The name predicates are tested
 * alone first, then the whole search runs on fixture machines and on small trees written by the
 * tests. The search happens while a TemperatureService is constructed, so a RootGuard has to be in
 * place before that, and the path found then serves the later readings. Where several inputs are
 * equally good the directory's listing order decides, so the expected path is worked out from the
 * same directory at run time.
 */
#include "metrics/TemperatureService.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MetricsTestSupport.h"

using metrics_test::fixture;
using metrics_test::RootGuard;
using metrics_test::TempTree;

namespace {

// The directory's entries in the order the file system lists them, read
// independently of the kernel helpers: the search must follow this order.
std::vector<std::string> listingOrder(const std::string& dir) {
    // A directory that cannot be opened gives an empty list. The names are left unsorted, because
    // sorting would lose the order under test.
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// The outer loop walks the directory, so its order decides and not that of `among`: with hwmon1
// listed before hwmon0, {"hwmon0", "hwmon1"} gives "hwmon1". Returns an empty string if none is
// present.
std::string firstListed(const std::string& dir, const std::vector<std::string>& among) {
    for (const std::string& name : listingOrder(dir))
        for (const std::string& wanted : among)
            if (name == wanted) return name;
    return {};
}

}  // namespace

TEST(TemperatureParse, ChipAndZoneNames) {
    for (const char* chip : {"coretemp", "k10temp", "zenpower", "it8728"}) EXPECT_TRUE(is_cpu_sensor_chip(chip)) << chip;
    // Chip names must match whole, which is why "k10temp2" is refused. "acpitz" is refused as a
    // chip but accepted below as a zone.
    for (const char* chip : {"acpitz", "nvme", "amdgpu", "k10temp2", ""}) EXPECT_FALSE(is_cpu_sensor_chip(chip)) << chip;

    for (const char* zone : {"x86_pkg_temp", "cpu-thermal", "CPU", "acpitz", "soc_cpu0"})
        EXPECT_TRUE(is_cpu_thermal_zone(zone)) << zone;
    // "Processor" does not contain "cpu", and "acpitz2" shows that acpitz has to match exactly.
    for (const char* zone : {"INT3400", "pch_skylake", "Processor", "acpitz2", "iwlwifi_1"})
        EXPECT_FALSE(is_cpu_thermal_zone(zone)) << zone;

    EXPECT_TRUE(is_temp_input("temp1_input"));
    EXPECT_TRUE(is_temp_input("temp12_input"));
    EXPECT_FALSE(is_temp_input("temp1_label"));
    EXPECT_FALSE(is_temp_input("in0_input"));
}

TEST(TemperatureService, SensorSearchOnFixtureMachines) {
    // This path includes the fixture's root because the test lists the directory itself;
    // sensorPath is expected without the root.
    const std::string k10 = fixture("smt8-k10temp-noswap") + "/sys/class/hwmon/hwmon1";
    struct Row {
        const char* scenario;
        std::string path;
        // nullopt means the reading is not checked in the loop, as for k10temp, where the listing
        // order decides which input is read.
        std::optional<double> celsius;
    };
    const Row rows[] = {
        // acpitz is no CPU chip, so coretemp wins though the ACPI zone and chip also exist.
        {"ht16-coretemp", "/sys/class/hwmon/hwmon1/temp1_input", 45.5},
        // k10temp beats the NVMe drive; of its two inputs the one listed first is taken.
        {"smt8-k10temp-noswap", "/sys/class/hwmon/hwmon1/" + firstListed(k10, {"temp1_input", "temp3_input"}),
         std::nullopt},
        // No CPU chip and no thermal class: any temperature input, here a drive below freezing.
        {"nvme-only", "/sys/class/hwmon/hwmon0/temp1_input", -5.0},
        // No hwmon class: the CPU package zone, not the INT3400 or PCH zones.
        {"thermal-only", "/sys/class/thermal/thermal_zone2/temp", 51.0},
        {"no-such-scenario", "", std::nullopt},
    };
    for (const Row& row : rows) {
        // Made anew for each row, and before the service, whose constructor searches under the
        // current root.
        RootGuard root(fixture(row.scenario));
        TemperatureService t;
        EXPECT_EQ(t.sensorPath, row.path) << row.scenario;
        if (row.celsius) {
            EXPECT_EQ(t.getCPUTemperature(), row.celsius) << row.scenario;
        }
    }
    RootGuard root(fixture("no-such-scenario"));
    // With no sensor found the path is empty, and a reading is absent rather than zero.
    EXPECT_EQ(TemperatureService().getCPUTemperature(), std::nullopt);
}

TEST(TemperatureService, KnownChipsRankEquallyAndOneWithoutInputsIsPassedOver) {
    TempTree tree;
    RootGuard root(tree.root());
    tree.write("/sys/class/hwmon/hwmon0/name", "coretemp\n");
    tree.write("/sys/class/hwmon/hwmon0/temp1_input", "40000\n");
    tree.write("/sys/class/hwmon/hwmon1/name", "zenpower\n");
    tree.write("/sys/class/hwmon/hwmon1/temp1_input", "50000\n");
    tree.write("/sys/class/hwmon/hwmon2/name", "k10temp\n");
    tree.write("/sys/class/hwmon/hwmon2/temp1_max", "70000\n");  // a known chip, but no input
    // Either chip may win, depending on the file system; hwmon2 is left out because it has no
    // input to offer.
    const std::string first = firstListed(tree.root() + "/sys/class/hwmon", {"hwmon0", "hwmon1"});
    EXPECT_EQ(TemperatureService().sensorPath, "/sys/class/hwmon/" + first + "/temp1_input");

    tree.remove("/sys/class/hwmon/hwmon0");
    tree.remove("/sys/class/hwmon/hwmon1");
    // Only the zone's type is written, with no temp file beside it.
    tree.write("/sys/class/thermal/thermal_zone0/type", "acpitz\n");
    EXPECT_EQ(TemperatureService().sensorPath, "/sys/class/thermal/thermal_zone0/temp")
        << "the input-less chip is skipped and the zone is taken without checking its file";
}

TEST(TemperatureService, EachReadingIsFreshAndABadOneIsAbsent) {
    TempTree tree;
    RootGuard root(tree.root());
    tree.write("/sys/class/hwmon/hwmon0/name", "k10temp\n");
    tree.write("/sys/class/hwmon/hwmon0/temp1_input", "45500\n");
    // One service is kept for the whole test, so each change below reaches it only through a new
    // read of the same file.
    TemperatureService t;
    // The file holds thousandths of a degree: 45500 reads as 45.5.
    EXPECT_EQ(t.getCPUTemperature(), 45.5);
    tree.write("/sys/class/hwmon/hwmon0/temp1_input", "N/A\n");
    EXPECT_EQ(t.getCPUTemperature(), std::nullopt);
    tree.write("/sys/class/hwmon/hwmon0/temp1_input", "-5000\n");
    EXPECT_EQ(t.getCPUTemperature(), -5.0) << "the next sample tries again";
    tree.remove("/sys/class/hwmon/hwmon0/temp1_input");
    EXPECT_EQ(t.getCPUTemperature(), std::nullopt);
    EXPECT_EQ(t.sensorPath, "/sys/class/hwmon/hwmon0/temp1_input") << "the path is never searched again";
}

TEST(TemperatureFormat, CutTowardZeroForThePanel) {
    EXPECT_EQ(TemperatureService::menuBarTemperatureString(45.5), "45\u00b0C");
    // Rounding would give 46 here, and rounding down would turn the -5.7 below into -6.
    EXPECT_EQ(TemperatureService::menuBarTemperatureString(45.99), "45\u00b0C");
    EXPECT_EQ(TemperatureService::menuBarTemperatureString(-5.7), "-5\u00b0C") << "toward zero";
    // 1e12 does not fit an int, and converting it directly would be undefined, so the largest int
    // is expected instead.
    EXPECT_EQ(TemperatureService::menuBarTemperatureString(1e12), "2147483647\u00b0C") << "a broken sensor cannot overflow";
}
