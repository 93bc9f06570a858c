#include "metrics/History.h"

#include <algorithm>

namespace {

constexpr float kGap = std::numeric_limits<float>::quiet_NaN();

}  // namespace

SeriesStats series_stats(const SeriesView& series) {
    SeriesStats stats;
    double sum = 0.0;
    for (std::span<const float> run : {series.older, series.newer}) {
        for (float point : run) {
            if (std::isnan(point)) continue;
            if (stats.samples == 0 || point > stats.highest) stats.highest = point;
            sum += point;
            ++stats.samples;
        }
    }
    if (stats.samples > 0) stats.average = sum / static_cast<double>(stats.samples);
    if (series.size() > 0 && !std::isnan(series.newest())) stats.current = series.newest();
    return stats;
}

std::size_t History::capacity_for(unsigned intervalMs) {
    if (intervalMs == 0) return kMaxPoints;
    const auto points = static_cast<std::size_t>(kSpanMs / intervalMs);
    return std::clamp(points, kMinPoints, kMaxPoints);
}

History::History(std::size_t cpuCount, std::size_t gpuCount, unsigned intervalMs)
    : cpus(cpuCount),
      gpus(gpuCount),
      seriesCount(kHistoryFixedSeries + cpuCount + gpuCount),
      // A zero interval would divide by zero below; such a tick is taken as the finest one kept.
      interval(intervalMs > 0 ? intervalMs : static_cast<unsigned>(kSpanMs / kMaxPoints)),
      capacity_(capacity_for(intervalMs)),
      points(seriesCount * capacity_, kGap),
      newestIndex(capacity_ - 1) {}

std::size_t History::cpuSeries(std::size_t index) const {
    return index < cpus ? kHistoryFixedSeries + index : seriesCount;
}

std::size_t History::gpuSeries(std::size_t index) const {
    return index < gpus ? kHistoryFixedSeries + cpus + index : seriesCount;
}

void History::openPoint() {
    newestIndex = (newestIndex + 1) % capacity_;
    for (std::size_t r = 0; r < seriesCount; ++r) points[r * capacity_ + newestIndex] = kGap;
}

void History::beginTick(std::int64_t nowMs, std::int64_t wallSeconds) {
    lastWall = wallSeconds;
    if (!started) {
        started = true;
        lastMs = nowMs;
        openPoint();
        return;
    }
    const std::int64_t elapsed = nowMs - lastMs;
    // A clock that went back (it should not) counts as one tick: the rings stay in step.
    const std::int64_t steps = elapsed < 0 ? 1 : (elapsed + interval / 2) / interval;
    if (steps == 0) {
        // A second reading within the same point replaces the first; lastMs keeps the point's own time.
        for (std::size_t r = 0; r < seriesCount; ++r) points[r * capacity_ + newestIndex] = kGap;
        return;
    }
    // From the tick's own time, not a grid: a timer that runs a little late every time must not add up to a gap.
    lastMs = nowMs;
    if (steps > static_cast<std::int64_t>(capacity_)) {
        // Asleep longer than the span: nothing of the last ten minutes was sampled.
        std::fill(points.begin(), points.end(), kGap);
        openPoint();
        return;
    }
    for (std::int64_t s = 0; s < steps; ++s) openPoint();
}

void History::set(std::size_t series, double value) {
    if (!started || series >= seriesCount) return;
    points[series * capacity_ + newestIndex] = static_cast<float>(value);
}

SeriesView History::series(std::size_t series) const {
    if (series >= seriesCount) return {};
    const float* ring = points.data() + series * capacity_;
    const std::size_t oldest = (newestIndex + 1) % capacity_;
    return {std::span<const float>(ring + oldest, capacity_ - oldest), std::span<const float>(ring, oldest)};
}
