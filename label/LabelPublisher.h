#pragma once
// Hands a label picture over as a file that the indicator loads by icon
// name: two names used in turn, or a fresh name for every picture where the
// host keeps pictures by name.

#include <cstdint>
#include <string>
#include <vector>

class LabelPublisher {
public:
    /// Writes `png` to `iconPath` (replacing whatever is there, never following a link), renames it to
    /// Meridot_b.png or Meridot_a.png beside it, alternately, the first to "_b"; returns the icon name. Writes
    /// nothing and returns the name shown when the directory is not a private one of ours (made when missing).
    /// With `freshName` the picture gets a name not used before ("Meridot_<n>"), for hosts that cache
    /// pictures by name; only the newest two of those stay on disk, and the wide pair is removed. When the
    /// picture cannot be written (a full disk), the last good one stays: its name is returned ("" before the
    /// first), failing is set, and the reason is said once on stderr.
    std::string publish(const std::string& iconPath, const std::vector<unsigned char>& png, bool freshName = false);
    /// Removes the pictures published under fresh names from the directory of `iconPath`.
    void removeFreshPictures(const std::string& iconPath);
    /// Removes every picture of ours from the directory of `iconPath`, and `iconPath` itself: at exit.
    void removePictures(const std::string& iconPath);

    std::uint64_t pictureCounter = 0;     // pictures written
    std::vector<std::string> freshNames;  // oldest first, at most two
    bool failing = false;                 // the last picture could not be written

private:
    /// Whether `error` is 0; says on stderr when writing to `dir` starts failing and when it works again.
    bool written(int error, const std::string& dir);

    bool widePictures = false;  // Meridot_a.png or Meridot_b.png may be on disk
};
