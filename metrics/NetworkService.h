#pragma once
// Upload and download rate of one network interface, or of all but the
// loopback together, from the byte counters of /proc/net/dev; and the list of
// interfaces for the settings.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/KernelFiles.h"

/// Smoothed rates in bytes per second.
struct NetworkSpeed {
    double up = 0.0;    // transmit
    double down = 0.0;  // receive

    /// The short text of a rate, right-aligned in 5 characters: "  0K", " 1.0K", "  50M", " 2.0G".
    static std::string format(double bytesPerSecond);
    /// format(up).
    std::string upFormatted() const;
    /// format(down).
    std::string downFormatted() const;
};

/// One interface as the settings list it.
struct NetInterface {
    std::string name;
    bool up = false;            // operstate is exactly "up"
    std::uint64_t rxBytes = 0;  // statistics/rx_bytes; 0 when unreadable
};

/// One interface line of /proc/net/dev, "  eth0: rx_bytes rx_packets … tx_bytes …".
struct NetDevLine {
    std::string_view name;
    std::uint64_t rxBytes = 0;  // 1st number after the ':'
    std::uint64_t txBytes = 0;  // 9th number after the ':'
};

/// Splits an interface line; false for lines without ':' (the two headers).
bool parse_net_dev_line(std::string_view line, NetDevLine& out);
/// Bytes since the last reading; 0 for a counter that went backwards (the interface was restarted, or
/// removed and made anew): its whole total is not traffic of the last two seconds.
std::uint64_t counter_delta(std::uint64_t current, std::uint64_t last);
/// The rate handed out after a raw one: 0.3 × raw + 0.7 × previous, or raw itself when previous is 0.
double smooth_rate(double raw, double previous);

class NetworkService {
public:
    using Clock = std::chrono::steady_clock;

    /// Chooses the busiest interface that is up (all interfaces when none is) and takes a baseline.
    NetworkService();

    /// The user's choice of interface ("" = all but lo), kept and measured whenever it exists (the busiest
    /// up interface stands in while it does not); takes a new baseline, and the rates restart at 0.
    void setInterface(const std::string& name);
    /// Leaves the choice to the service again, as at start: the busiest up interface (all when none is up),
    /// followed as interfaces come and go; takes a new baseline, and the rates restart at 0.
    void chooseAutomatically();
    /// The rates since the last sample, smoothed; the last rates unchanged when less than 0.1 s passed.
    /// Each interface counts on its own: one that vanished, appeared or whose counters went backwards adds
    /// nothing. An interface measured without the user's choice that has gone is replaced by a new choice.
    NetworkSpeed getSpeed();
    /// getSpeed as of the time `now` (the clock the service keeps its baseline in).
    NetworkSpeed getSpeed(Clock::time_point now);
    /// The interfaces but lo, those up first, then by received bytes, most first; empty when unreadable.
    std::vector<NetInterface> listInterfaces();

    /// The interface measured now; "" for all.
    const std::string& currentInterface() const { return interfaceName; }

private:
    // Byte counters of each interface but lo at one sample, in /proc/net/dev order.
    struct Counters {
        std::string name;
        std::uint64_t rx = 0;
        std::uint64_t tx = 0;
    };
    std::vector<Counters> readCounters();
    /// Sets interfaceName for the interfaces present now: the user's choice when present, else the one
    /// measured so far when present, else a new choice as at construction.
    void chooseAmong(const std::vector<Counters>& present);

    kernel::KeptFile netDev{"/proc/net/dev"};  // per-interface byte counters, read every two seconds
    std::string interfaceName;  // measured now; "" = all
    std::string userChoice;     // as set by setInterface; meaningful only when userChose
    bool userChose = false;
    std::vector<Counters> last;
    Clock::time_point lastTime{};
    double smoothedUp = 0.0;
    double smoothedDown = 0.0;
};
