#pragma once
// The last ten minutes of every figure the fast tick samples: total CPU and
// each CPU, the temperature, network up and down, memory and swap in use, disk
// read and write, and each GPU's usage. One ring per figure, all in one block allocated when the
// sampler is built, so that a tick only writes numbers. A point that was not
// sampled (the figure was unavailable, or the machine slept through the tick)
// is a gap (NaN), never a zero and never the point before repeated.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

/// The figures that every machine has, one ring each; the CPUs and GPUs follow them.
enum class HistoryFigure : std::size_t {
    CpuTotal = 0,  // percent, mean over all CPUs
    Temperature,   // degrees Celsius
    NetworkUp,     // bytes per second
    NetworkDown,   // bytes per second
    MemoryUsed,    // bytes, total − available
    SwapUsed,      // bytes
    DiskRead,      // bytes per second, all whole disks together
    DiskWrite,     // bytes per second
};
inline constexpr std::size_t kHistoryFixedSeries = 8;

/// One ring's points, oldest first, read in place as the two runs either side of the write position.
struct SeriesView {
    std::span<const float> older;
    std::span<const float> newer;

    /// The number of points: the ring's capacity.
    std::size_t size() const { return older.size() + newer.size(); }
    /// Point `i` counted from the oldest; NaN (a gap) beyond the end.
    float at(std::size_t i) const {
        if (i < older.size()) return older[i];
        i -= older.size();
        return i < newer.size() ? newer[i] : std::numeric_limits<float>::quiet_NaN();
    }
    /// The newest point; NaN when it is a gap or the view is empty.
    float newest() const { return at(size() - 1); }
};

/// What a graph's text says of a series: the newest point, the highest and the mean of the points sampled.
struct SeriesStats {
    std::size_t samples = 0;  // points that are not gaps
    double current = std::numeric_limits<double>::quiet_NaN();  // NaN when the newest point is a gap
    double highest = 0.0;     // 0 without samples
    double average = 0.0;     // 0 without samples
};

/// The stats of a series; zero samples when it holds only gaps.
SeriesStats series_stats(const SeriesView& series);

class History {
public:
    static constexpr std::int64_t kSpanMs = 10 * 60 * 1000;
    // Ten minutes at 0.5 s is the finest tick kept whole; slower ticks than 20 s still get 30 points.
    static constexpr std::size_t kMinPoints = 30;
    static constexpr std::size_t kMaxPoints = 1200;

    /// Points that ten minutes hold at one point per `intervalMs`, within kMinPoints..kMaxPoints; kMaxPoints for 0.
    static std::size_t capacity_for(unsigned intervalMs);

    /// Rings for the fixed figures, `cpuCount` CPUs and `gpuCount` GPUs, every point a gap.
    History(std::size_t cpuCount, std::size_t gpuCount, unsigned intervalMs);

    /// Opens the point of a tick taken at `nowMs` (a clock that runs on through suspend, ms) and `wallSeconds`
    /// (the time of day shown for it). Ticks missed since the last one become gaps; a tick within half an
    /// interval of the last one opens that point again. Every ring's new point is a gap until set().
    void beginTick(std::int64_t nowMs, std::int64_t wallSeconds);
    /// Sets the open point of a ring; ignored for a ring that does not exist or before the first tick.
    void set(std::size_t series, double value);
    void set(HistoryFigure figure, double value) { set(static_cast<std::size_t>(figure), value); }

    /// The ring of a fixed figure, of CPU `index` (position in /proc/stat) or of GPU `index`; size() when there is none.
    std::size_t seriesOf(HistoryFigure figure) const { return static_cast<std::size_t>(figure); }
    std::size_t cpuSeries(std::size_t index) const;
    std::size_t gpuSeries(std::size_t index) const;

    /// A ring's points oldest first, capacity() of them; empty for a ring that does not exist.
    SeriesView series(std::size_t series) const;
    SeriesView series(HistoryFigure figure) const { return series(static_cast<std::size_t>(figure)); }

    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return seriesCount; }  // number of rings
    std::size_t cpuCount() const { return cpus; }
    std::size_t gpuCount() const { return gpus; }
    unsigned intervalMs() const { return interval; }
    /// Time of day (seconds since the epoch) of the newest point; 0 before the first tick.
    std::int64_t newestWallSeconds() const { return lastWall; }
    /// Bytes of the points of all rings, the one allocation.
    std::size_t bytes() const { return points.capacity() * sizeof(float); }

private:
    void openPoint();

    std::size_t cpus;
    std::size_t gpus;
    std::size_t seriesCount;
    unsigned interval;
    std::size_t capacity_;
    // Ring r holds points [r * capacity_, (r + 1) * capacity_); all rings share the write position.
    std::vector<float> points;
    std::size_t newestIndex = 0;  // position of the open point within each ring
    bool started = false;
    std::int64_t lastMs = 0;
    std::int64_t lastWall = 0;
};
