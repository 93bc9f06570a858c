/*
 * Runs the network figures against small fake trees of /proc/net/dev and /sys/class/net instead of
 * the machine's own. RootGuard points the service at a tree, so it is set up before the
 * NetworkService that reads it. The rate tests take one sample as a baseline, rewrite the files,
 * then pass getSpeed a later time point, so the expected bytes per second are exact and nothing
 * has to sleep. Each further sample builds on the rate of the one before, so the order of the
 * calls within a block matters.
 */
#include "metrics/NetworkService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MetricsTestSupport.h"

using metrics_test::fixture;
using metrics_test::RootGuard;
using metrics_test::TempTree;
using namespace std::chrono_literals;

namespace {

// Builds the text of /proc/net/dev from name, received and sent totals. Seven filler numbers after
// the received bytes put the sent bytes in 9th place, where parse_net_dev_line looks for them; the
// packet counts stay at 7 and 5.
std::string netDev(const std::vector<std::tuple<std::string, unsigned long, unsigned long>>& interfaces) {
    std::string text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n";
    for (const auto& [name, rx, tx] : interfaces)
        text += "  " + name + ": " + std::to_string(rx) + " 7 0 0 0 0 0 0 " + std::to_string(tx) + " 5 0 0 0 0 0 0\n";
    return text;
}

std::vector<std::string> names(const std::vector<NetInterface>& list) {
    std::vector<std::string> out;
    for (const NetInterface& i : list) out.push_back(i.name);
    return out;
}

}  // namespace

TEST(NetworkFormat, RateTexts) {
    struct Row {
        double rate;
        const char* text;
    };
    // Every text is five characters wide, padded on the left. 1048575 / 1024 is 1023.999, which
    // rounding would turn into 1024K, a figure that belongs to the M range.
    const Row rows[] = {
        {0, "   0K"},        {1023, "   0K"},
        {1024, " 1.0K"},     {10239, "10.0K"},  // 9.999 K rounds in the one-decimal form
        {10240, "  10K"},    {1048575, "1023K"},  // cut, not rounded
        {1048576, " 1.0M"},  {52428800, "  50M"},
        {2147483648.0, " 2.0G"}, {16.0 * 1073741824.0, "16.0G"},  // always one decimal in G
    };
    for (const Row& row : rows) EXPECT_EQ(NetworkSpeed::format(row.rate), row.text) << row.rate;
    // The sent rate comes first in the initializer, the received rate second; swapping them would
    // still compile.
    NetworkSpeed speed{2048, 52428800};
    EXPECT_EQ(speed.upFormatted(), " 2.0K");
    EXPECT_EQ(speed.downFormatted(), "  50M");
}

TEST(NetworkParse, DevLinesDeltasAndSmoothing) {
    NetDevLine dev;
    ASSERT_TRUE(parse_net_dev_line(
        "  eth0: 97223576    2592    0    0    0     0          0         0   109459    1176    0    0    0     0       0          0",
        dev));
    EXPECT_EQ(dev.name, "eth0");
    EXPECT_EQ(dev.rxBytes, 97223576u);
    EXPECT_EQ(dev.txBytes, 109459u) << "the 9th number";
    ASSERT_TRUE(parse_net_dev_line("wlp2s0:1 2 3 4 5 6 7 8 9", dev)) << "no blank after a long name";
    EXPECT_EQ(dev.name, "wlp2s0");
    EXPECT_EQ(dev.rxBytes, 1u);
    EXPECT_EQ(dev.txBytes, 9u);
    EXPECT_FALSE(parse_net_dev_line("Inter-|   Receive    |  Transmit", dev));

    EXPECT_EQ(counter_delta(5000, 1000), 4000u);
    // The current total is the first argument and the earlier one the second. The totals are
    // unsigned, so a plain subtraction here would wrap to a huge number.
    EXPECT_EQ(counter_delta(1000, 5000000), 0u) << "a counter that went backwards adds nothing";
    EXPECT_EQ(smooth_rate(500000, 0), 500000) << "after a baseline the raw rate is taken as it is";
    // New rate = 0.3 of the raw rate + 0.7 of the previous one: 0.3 * 0 + 0.7 * 500000 = 350000.
    // The line before shows the exception: with a previous rate of 0 the result is 500000, not
    // 150000.
    EXPECT_DOUBLE_EQ(smooth_rate(0, 500000), 350000);
}

TEST(NetworkService, ListsSortsAndChoosesTheBusiestUpInterface) {
    {
        RootGuard root(fixture("smt8-k10temp-noswap"));
        NetworkService net;
        std::vector<NetInterface> list = net.listInterfaces();
        EXPECT_EQ(names(list), (std::vector<std::string>{"tun0", "wlan0", "eth0"})) << "up first, then most received";
        EXPECT_EQ(net.currentInterface(), "tun0");
        // An empty name is a choice of its own, the sum over interfaces, and differs from
        // chooseAutomatically(), which picks one by name.
        net.setInterface("");
        EXPECT_EQ(net.currentInterface(), "") << "all interfaces but lo";
        for (const char* absent : {"lo", "gone0"}) {
            net.setInterface(absent);
            EXPECT_EQ(net.currentInterface(), "tun0") << absent << ": loopback is never counted; the busiest up "
                                                                   "interface stands in for one that is not there";
        }
        // eth0 is present, so this choice moves the service off tun0 first; otherwise the next
        // check would hold even if chooseAutomatically() did nothing.
        net.setInterface("eth0");
        net.chooseAutomatically();
        EXPECT_EQ(net.currentInterface(), "tun0") << "back to the service's own choice";
    }
    {
        RootGuard root(fixture("ht16-coretemp"));
        NetworkService net;
        EXPECT_EQ(net.currentInterface(), "wlp2s0");
        std::vector<NetInterface> list = net.listInterfaces();
        // Stops the test here on a short list, as the next lines index into it.
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[1].name, "docker0") << "down, 4096 bytes, before the down port with none";
        EXPECT_EQ(list[1].rxBytes, 4096u);
    }
    TempTree tree;
    RootGuard root(tree.root());
    tree.write("/proc/net/dev", netDev({{"eth0", 10, 10}}));  // no sysfs files at all
    NetworkService net;
    std::vector<NetInterface> list = net.listInterfaces();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].up);
    // The 10 bytes in /proc/net/dev do not show up: the list takes its names from that file, but
    // state and received total from sysfs, and a missing sysfs file counts as down and 0.
    EXPECT_EQ(list[0].rxBytes, 0u);
    EXPECT_EQ(net.currentInterface(), "") << "nothing up: all interfaces";
    tree.remove("/proc/net/dev");
    EXPECT_TRUE(net.listInterfaces().empty());
}

TEST(NetworkService, RatesSmoothAndDecayBetweenSamples) {
    TempTree tree;
    RootGuard root(tree.root());
    tree.write("/proc/net/dev", netDev({{"lo", 0, 0}, {"eth0", 5000000, 0}, {"wlan0", 0, 0}}));
    // Without sysfs files nothing is up, so the service measures all interfaces together.
    NetworkService net;
    // A first sample well after construction sets a baseline at a time the test knows; nothing moved, so 0.
    const auto t0 = NetworkService::Clock::now() + 10s;
    NetworkSpeed s = net.getSpeed(t0);
    EXPECT_EQ(s.down, 0.0);

    // eth0 restarted: its received counter went backwards and adds nothing, while its sent bytes and
    // wlan0's 1,000,000 count: over 2 s that is 500,000 per second. lo's traffic is ignored.
    tree.write("/proc/net/dev", netDev({{"lo", 777777, 777777}, {"eth0", 1000, 4096}, {"wlan0", 1000000, 0}}));
    // The rate before was 0, so the raw figures are taken unsmoothed: 1,000,000 / 2 and 4096 / 2.
    s = net.getSpeed(t0 + 2s);
    EXPECT_DOUBLE_EQ(s.down, 500000);
    EXPECT_DOUBLE_EQ(s.up, 2048);

    // Less than 0.1 s later: the same figures, and nothing read.
    tree.write("/proc/net/dev", netDev({{"eth0", 1000 + 400000, 4096}, {"wlan0", 1000000, 0}}));
    s = net.getSpeed(t0 + 2050ms);
    EXPECT_DOUBLE_EQ(s.down, 500000);

    // The 400,000 bytes written above are counted over the 2 s since the last real sample.
    s = net.getSpeed(t0 + 4s);
    // 400,000 bytes over 2 s give a raw 200,000, smoothed to 60,000 + 350,000 = 410,000. Had the
    // early call moved the sample time, the divisor would be 1.95 s.
    EXPECT_DOUBLE_EQ(s.down, 0.3 * 200000 + 0.7 * 500000);
    s = net.getSpeed(t0 + 6s);
    EXPECT_DOUBLE_EQ(s.down, 0.7 * (0.3 * 200000 + 0.7 * 500000)) << "no traffic: decays by 0.7";

    // A new interface choice is a new baseline: rates restart at exactly 0.
    net.setInterface("wlan0");
    // wlan0 already stands at 1,000,000 bytes in the file; that total becomes the baseline and is
    // not counted as traffic.
    s = net.getSpeed();
    EXPECT_EQ(s.down, 0.0);
    EXPECT_EQ(s.up, 0.0);
}

TEST(NetworkService, DecayFromTheWorkedExample) {
    TempTree tree;
    RootGuard root(tree.root());
    tree.write("/proc/net/dev", netDev({{"eth0", 0, 0}}));
    NetworkService net;
    const auto t0 = NetworkService::Clock::now() + 10s;
    net.getSpeed(t0);
    tree.write("/proc/net/dev", netDev({{"eth0", 1000000, 0}}));
    EXPECT_DOUBLE_EQ(net.getSpeed(t0 + 2s).down, 500000);
    EXPECT_DOUBLE_EQ(net.getSpeed(t0 + 4s).down, 350000);
    EXPECT_DOUBLE_EQ(net.getSpeed(t0 + 6s).down, 245000);
    // The file going away gives totals of 0: raw 0 by the restart rule, and the rate keeps decaying.
    tree.remove("/proc/net/dev");
    EXPECT_DOUBLE_EQ(net.getSpeed(t0 + 8s).down, 0.7 * 245000);
}

// A laptop moving from Ethernet to Wi-Fi: interfaces vanish and appear between two samples.
TEST(NetworkService, InterfacesComingAndGoing) {
    TempTree tree;
    RootGuard root(tree.root());
    // Sets the sysfs side only: state and received total decide which interface is picked, while
    // the rates come from /proc/net/dev, which each step writes separately.
    auto setUp = [&](const std::string& name, const char* state, unsigned long rx) {
        tree.write("/sys/class/net/" + name + "/operstate", std::string(state) + "\n");
        tree.write("/sys/class/net/" + name + "/statistics/rx_bytes", std::to_string(rx) + "\n");
    };
    setUp("eth0", "up", 9000000);
    setUp("wlan0", "up", 100);
    tree.write("/proc/net/dev", netDev({{"eth0", 9000000, 50000}, {"wlan0", 100, 0}}));

    {
        SCOPED_TRACE("the interface picked at start goes: the busiest one left is measured");
        NetworkService net;
        ASSERT_EQ(net.currentInterface(), "eth0");
        const auto t0 = NetworkService::Clock::now() + 10s;
        net.getSpeed(t0);
        tree.write("/proc/net/dev", netDev({{"wlan0", 100 + 2000000, 0}}));
        tree.remove("/sys/class/net/eth0");
        // eth0 was the one measured at t0, so this figure needs wlan0's total of 100 to have been
        // remembered as well: 2,000,000 / 2 s.
        NetworkSpeed s = net.getSpeed(t0 + 2s);
        EXPECT_EQ(net.currentInterface(), "wlan0");
        EXPECT_DOUBLE_EQ(s.down, 1000000) << "wlan0's bytes since the last sample";
    }

    {
        SCOPED_TRACE("the user's choice is kept and measured again when it comes back");
        setUp("eth0", "up", 9000000);
        tree.write("/proc/net/dev", netDev({{"eth0", 9000000, 50000}, {"wlan0", 100, 0}}));
        NetworkService net;
        net.setInterface("eth0");
        const auto t0 = NetworkService::Clock::now() + 10s;
        net.getSpeed(t0);
        // eth0 leaves /proc/net/dev only. Its sysfs files still say up, yet it counts as gone.
        tree.write("/proc/net/dev", netDev({{"wlan0", 100 + 400000, 0}}));
        EXPECT_DOUBLE_EQ(net.getSpeed(t0 + 2s).down, 200000);
        EXPECT_EQ(net.currentInterface(), "wlan0");
        // Back, with counters that start again from 0: nothing is counted for the sample it reappears in.
        tree.write("/proc/net/dev", netDev({{"eth0", 6000, 0}, {"wlan0", 100 + 400000, 0}}));
        // Raw 0 for this sample, so the rate falls from 200,000 to 140,000, the 0.7 * 200000 in
        // the sum below.
        net.getSpeed(t0 + 4s);
        EXPECT_EQ(net.currentInterface(), "eth0");
        tree.write("/proc/net/dev", netDev({{"eth0", 6000 + 800000, 0}, {"wlan0", 100 + 999999, 0}}));
        NetworkSpeed s = net.getSpeed(t0 + 6s);
        EXPECT_DOUBLE_EQ(s.down, 0.3 * 400000 + 0.7 * (0.7 * 200000)) << "eth0's bytes only";

        // Automatic again: the service follows the traffic once more when the choice goes.
        net.chooseAutomatically();
        EXPECT_EQ(net.currentInterface(), "eth0");
        tree.write("/proc/net/dev", netDev({{"wlan0", 100 + 999999, 0}}));
        tree.remove("/sys/class/net/eth0");
        // The sample is what notices the loss and moves the choice, so it has to come before the
        // check of the name.
        net.getSpeed(t0 + 8s);
        EXPECT_EQ(net.currentInterface(), "wlan0");
        setUp("eth0", "up", 9000000);
        tree.write("/proc/net/dev", netDev({{"eth0", 9000000, 0}, {"wlan0", 100 + 999999, 0}}));
        // eth0 is up again with far more received bytes, but an automatic pick is kept as long as
        // its interface is there.
        net.getSpeed(t0 + 10s);
        EXPECT_EQ(net.currentInterface(), "wlan0") << "no choice of the user's to go back to";
    }

    {
        SCOPED_TRACE("all interfaces: a busy one that vanishes or restarts adds nothing");
        tree.write("/proc/net/dev", netDev({{"eth0", 9000000, 7000000}, {"wlan0", 100, 0}}));
        NetworkService net;
        net.setInterface("");
        const auto t0 = NetworkService::Clock::now() + 10s;
        net.getSpeed(t0);
        tree.write("/proc/net/dev", netDev({{"wlan0", 100 + 4000, 2000}, {"usb0", 123456789, 98765432}}));
        // Differences are taken per interface and then added. Subtracting the sums instead would
        // give 123,460,889 - 9,000,100, over 114 million bytes of traffic that never happened.
        NetworkSpeed s = net.getSpeed(t0 + 2s);
        EXPECT_EQ(net.currentInterface(), "");
        EXPECT_DOUBLE_EQ(s.down, 2000) << "only wlan0 moved; usb0 is new, so its total is no traffic of these 2 s";
        EXPECT_DOUBLE_EQ(s.up, 1000);
        tree.write("/proc/net/dev", netDev({{"wlan0", 10, 0}, {"usb0", 123456789 + 20000, 98765432}}));
        // usb0 has a baseline by now, so its 20,000 new bytes give a raw 10,000, and the result is
        // 3,000 + 1,400 = 4,400.
        s = net.getSpeed(t0 + 4s);
        EXPECT_DOUBLE_EQ(s.down, 0.3 * 10000 + 0.7 * 2000) << "wlan0 went backwards and adds nothing; usb0 counts";
    }
}
