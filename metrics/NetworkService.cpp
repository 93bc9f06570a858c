/*
 * Derives smoothed transfer rates from the growth of the kernel's per-interface byte counters
 * between two samples. Construction and both ways of choosing an interface store a baseline of
 * counters and its time; getSpeed compares a new reading with that baseline, blends the result
 * into the running rates and makes the reading the next baseline. Before it sums, chooseAmong
 * settles which interface counts, where an empty name means all of them. The baseline and its time
 * have to change together, or bytes would be divided by the wrong span.
 */
#include "metrics/NetworkService.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/KernelFiles.h"

namespace {

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1048576.0;
constexpr double kGiB = 1073741824.0;

// Calls fn(const NetDevLine&) for every interface line but lo's; false when the file is unreadable.
template <typename Fn>
bool forEachInterface(kernel::KeptFile& netDev, Fn&& fn) {
    // The headers are skipped by position. The name handed to fn points into the line, so a
    // callback that keeps it has to copy it.
    int lineNo = 0;
    return netDev.for_each_line([&](std::string_view line) {
        if (++lineNo <= 2) return true;  // "Inter-|   Receive …" and " face |bytes …"
        NetDevLine dev;
        if (parse_net_dev_line(line, dev) && dev.name != "lo") fn(dev);
        return true;
    });
}

}  // namespace

// Padding to 5 comes last: 1536 becomes 1.5K and gains one leading space. Gigabytes keep their
// decimal at any size.
std::string NetworkSpeed::format(double x) {
    char buffer[32];
    if (x < kKiB) {
        std::snprintf(buffer, sizeof buffer, "0K");
    } else if (x < kMiB) {
        double k = x / kKiB;
        if (k < 10) std::snprintf(buffer, sizeof buffer, "%.1fK", k);
        else std::snprintf(buffer, sizeof buffer, "%dK", static_cast<int>(k));
    } else if (x < kGiB) {
        double m = x / kMiB;
        if (m < 10) std::snprintf(buffer, sizeof buffer, "%.1fM", m);
        else std::snprintf(buffer, sizeof buffer, "%dM", static_cast<int>(m));
    } else {
        std::snprintf(buffer, sizeof buffer, "%.1fG", x / kGiB);
    }
    std::string text = buffer;
    if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
    return text;
}

std::string NetworkSpeed::upFormatted() const { return format(up); }

std::string NetworkSpeed::downFormatted() const { return format(down); }

bool parse_net_dev_line(std::string_view line, NetDevLine& out) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = line.substr(0, colon);
    // A blank name makes the search return npos; the min turns that into removing the whole name
    // instead of running past its end.
    name.remove_prefix(std::min(name.find_first_not_of(" \t"), name.size()));
    out.name = name;
    std::string_view rest = line.substr(colon + 1);
    out.rxBytes = kernel::next_unsigned(rest).value_or(0);
    // Each call consumes one number, so dropping the 2nd to 8th leaves the 9th, the transmitted
    // bytes, next in line.
    for (int skipped = 2; skipped <= 8; ++skipped) kernel::next_unsigned(rest);
    out.txBytes = kernel::next_unsigned(rest).value_or(0);
    return true;
}

std::uint64_t counter_delta(std::uint64_t current, std::uint64_t last) {
    return current >= last ? current - last : 0;
}

// With 1000 before and 2000 raw the result is 600 + 700 = 1300. A previous rate of 0 has nothing
// to blend, so the first sample after a reset shows in full.
double smooth_rate(double raw, double previous) {
    return previous != 0.0 ? 0.3 * raw + 0.7 * previous : raw;
}

NetworkService::NetworkService() {
    std::vector<NetInterface> list = listInterfaces();
    // The list puts interfaces that are up first, so a front entry that is down means that none is
    // up, and the name stays empty.
    if (!list.empty() && list.front().up) interfaceName = list.front().name;
    last = readCounters();
    lastTime = Clock::now();
}

void NetworkService::setInterface(const std::string& name) {
    userChoice = interfaceName = name;
    userChose = true;
    last = readCounters();
    chooseAmong(last);
    lastTime = Clock::now();
    smoothedUp = smoothedDown = 0.0;
}

void NetworkService::chooseAutomatically() {
    userChose = false;
    userChoice.clear();
    std::vector<NetInterface> list = listInterfaces();
    interfaceName = !list.empty() && list.front().up ? list.front().name : std::string();
    last = readCounters();
    lastTime = Clock::now();
    smoothedUp = smoothedDown = 0.0;
}

NetworkSpeed NetworkService::getSpeed() { return getSpeed(Clock::now()); }

NetworkSpeed NetworkService::getSpeed(Clock::time_point now) {
    double dt = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastTime).count()) / 1e9;
    // Returning before the baseline is touched keeps the bytes of a short interval for the next
    // sample. It also keeps a zero or negative dt out of the divisions below.
    if (dt < 0.1) return {smoothedUp, smoothedDown};
    std::vector<Counters> present = readCounters();
    chooseAmong(present);
    // Summing the totals first would let a busy interface that vanished pull the sum backwards, and then
    // count everything left as new traffic.
    std::uint64_t rxBytes = 0, txBytes = 0;
    // Inside this loop now is an interface's counters and hides the time point of the same name.
    // Going from 10,000 to 30,000 received bytes in 2 s gives a raw rate of 10,000 per second.
    for (const Counters& now : present) {
        if (!interfaceName.empty() && now.name != interfaceName) continue;
        for (const Counters& before : last) {
            if (before.name != now.name) continue;
            rxBytes += counter_delta(now.rx, before.rx);
            txBytes += counter_delta(now.tx, before.tx);
            break;
        }
    }
    smoothedUp = smooth_rate(static_cast<double>(txBytes) / dt, smoothedUp);
    smoothedDown = smooth_rate(static_cast<double>(rxBytes) / dt, smoothedDown);
    lastTime = now;
    // Every interface is kept, not just the measured one, so a switch at the next sample already
    // finds earlier counters to compare with.
    last = std::move(present);
    return {smoothedUp, smoothedDown};
}

std::vector<NetworkService::Counters> NetworkService::readCounters() {
    std::vector<Counters> counters;
    forEachInterface(netDev,
                     [&](const NetDevLine& dev) { counters.push_back({std::string(dev.name), dev.rxBytes, dev.txBytes}); });
    return counters;
}

void NetworkService::chooseAmong(const std::vector<Counters>& present) {
    auto isPresent = [&](const std::string& name) {
        return std::any_of(present.begin(), present.end(), [&](const Counters& c) { return c.name == name; });
    };
    if (userChose && (userChoice.empty() || isPresent(userChoice))) {
        interfaceName = userChoice;
        return;
    }
    if (!userChose && (interfaceName.empty() || isPresent(interfaceName))) return;
    if (userChose && interfaceName != userChoice && (interfaceName.empty() || isPresent(interfaceName))) return;
    // Gone (a laptop moving from Ethernet to Wi-Fi): measure what carries the traffic now.
    std::vector<NetInterface> list = listInterfaces();
    interfaceName = !list.empty() && list.front().up ? list.front().name : std::string();
}

std::vector<NetInterface> NetworkService::listInterfaces() {
    std::vector<NetInterface> list;
    forEachInterface(netDev, [&](const NetDevLine& dev) { list.push_back({std::string(dev.name), false, 0}); });
    for (NetInterface& entry : list) {
        const std::string dir = "/sys/class/net/" + entry.name;
        // Any other state, such as unknown, or an unreadable file counts as not up.
        entry.up = kernel::first_word(dir + "/operstate") == "up";
        std::optional<long long> rx = kernel::read_integer(dir + "/statistics/rx_bytes");
        entry.rxBytes = rx && *rx > 0 ? static_cast<std::uint64_t>(*rx) : 0;
    }
    // Callers look only at the front entry for the busiest interface that is up, so they depend on
    // this order.
    std::sort(list.begin(), list.end(), [](const NetInterface& a, const NetInterface& b) {
        if (a.up != b.up) return a.up;
        return a.rxBytes > b.rxBytes;
    });
    return list;
}
