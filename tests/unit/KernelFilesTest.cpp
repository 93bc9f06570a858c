/*
 * Pins the helpers that read kernel files, split them into lines, words and numbers, walk
 * directories and run a shell command. Most cases write small files into a TempTree and point the
 * helpers at it with a RootGuard, so the same absolute /proc and /sys paths resolve inside the
 * tree. That root is shared by the helpers, so the guard has to be alive while a case reads. A few
 * cases read the real system, where the kernel itself makes the text.
 */
#include "platform/KernelFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "MetricsTestSupport.h"
#include "platform/Command.h"

using metrics_test::RootGuard;
using metrics_test::TempTree;

namespace {

// Gathers a file's lines as owned strings; the callback returns true each time to ask for the next
// one. A missing file gives an empty vector, just as an empty file does.
std::vector<std::string> lines(std::string_view path) {
    std::vector<std::string> out;
    kernel::for_each_line(path, [&](std::string_view line) {
        out.emplace_back(line);
        return true;
    });
    return out;
}

}  // namespace

TEST(KernelFiles, LinesComeWithoutNewlinesAndAcrossReadChunks) {
    TempTree tree;
    // Declared after the tree and so destroyed before it: the root is let go while the tree still
    // exists.
    RootGuard root(tree.root());
    // A line longer than one read chunk must arrive whole; the last line has no '\n'.
    const std::string longLine(40000, 'x');
    // The doubled newline makes an empty second line, which must arrive as "" and not be dropped.
    tree.write("/proc/a", "first\n\n" + longLine + "\nlast");
    EXPECT_EQ(lines("/proc/a"), (std::vector<std::string>{"first", "", longLine, "last"}));

    int seen = 0;
    // The first call gives 1 < 2 and goes on, the second 2 < 2 and stops. The result is still
    // true: it tells that the file could be read, not that it was read to its end.
    EXPECT_TRUE(kernel::for_each_line("/proc/a", [&](std::string_view) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2) << "returning false stops the reading";

    seen = 0;
    // The comma counts the call and then returns true, so even one unexpected call would show in
    // seen.
    EXPECT_FALSE(kernel::for_each_line("/proc/missing", [&](std::string_view) { return ++seen, true; }));
    EXPECT_EQ(seen, 0);
}

namespace {

// The counterpart of lines() for a file kept open. The flag tells a file without lines from one
// that is gone, which the vector alone cannot.
std::vector<std::string> keptLines(kernel::KeptFile& file, bool* readable = nullptr) {
    std::vector<std::string> out;
    const bool ok = file.for_each_line([&](std::string_view line) {
        out.emplace_back(line);
        return true;
    });
    if (readable) *readable = ok;
    return out;
}

}  // namespace

// Read every two seconds for a whole session: a /proc file stays open and must still give the kernel's
// newest text, however long; a copy in a tree may be changed, removed or made anew between readings.
TEST(KernelFiles, AKeptFileGivesTheNewestTextEveryTime) {
    {
        kernel::KeptFile uptime("/proc/uptime");
        const std::vector<std::string> first = keptLines(uptime);
        ASSERT_EQ(first.size(), 1u);
        // The kernel writes the uptime in hundredths of a second, so 50 ms moves the text on by
        // about five steps.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::vector<std::string> second = keptLines(uptime);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_NE(first[0], second[0]) << "read again from its start, the kernel makes the text anew";

        // Longer than a read chunk (this program maps the whole toolkit): the second chunk follows on
        // from the first, and no line is broken.
        kernel::KeptFile maps("/proc/self/maps");
        // The second round starts with a file already read to its end, so it has to begin at the
        // first byte again.
        for (int round = 0; round < 2; ++round) {
            std::size_t bytes = 0;
            for (const std::string& line : keptLines(maps)) {
                // The 1 puts back the newline that was cut from the line.
                bytes += line.size() + 1;
                // A line begins with an address range, as in "7f00-7f10 r-xp", so the first '-'
                // (4) lies before the first space (9).
                EXPECT_LT(line.find('-'), line.find(' ')) << line;
            }
            EXPECT_GT(bytes, 16384u);
        }
    }

    TempTree tree, other;
    RootGuard root(tree.root());
    kernel::KeptFile file("/proc/stat");
    bool readable = false;
    tree.write("/proc/stat", "one\n");
    EXPECT_EQ(keptLines(file), std::vector<std::string>{"one"});
    // The new text is as long as the old, so a reading that looked only at the size would miss the
    // change.
    tree.write("/proc/stat", "two\n");
    EXPECT_EQ(keptLines(file), std::vector<std::string>{"two"});
    tree.remove("/proc/stat");
    EXPECT_TRUE(keptLines(file, &readable).empty());
    EXPECT_FALSE(readable) << "a removed file is gone";
    tree.write("/proc/stat", "three\n");
    EXPECT_EQ(keptLines(file), std::vector<std::string>{"three"});
    // Copied after it has been read, so the copy too must follow the root when it changes below.
    kernel::KeptFile copy = file;
    other.write("/proc/stat", "elsewhere\n");
    kernel::set_root_for_testing(other.root());
    EXPECT_EQ(keptLines(file), std::vector<std::string>{"elsewhere"}) << "the new root is read";
    EXPECT_EQ(keptLines(copy), std::vector<std::string>{"elsewhere"});
}

TEST(KernelFiles, RootRedirectsEveryHelperAndEmptyRestoresTheSystem) {
    TempTree tree;
    tree.write("/sys/class/x/name", "  coretemp\n");
    tree.write("/sys/class/x/value", "45500\n");
    {
        RootGuard root(tree.root() + "/");  // a trailing slash is allowed
        EXPECT_EQ(kernel::first_line("/sys/class/x/name"), "  coretemp");
        EXPECT_EQ(kernel::first_word("/sys/class/x/name"), "coretemp");
        EXPECT_EQ(kernel::read_text("/sys/class/x/value"), "45500\n");
        // The limit counts bytes: 3 of "45500\n" leave "455".
        EXPECT_EQ(kernel::read_text("/sys/class/x/value", 3), "455");
        EXPECT_EQ(kernel::read_int("/sys/class/x/value"), 45500);
        EXPECT_EQ(kernel::list_dir("/sys/class/x").size(), 2u);
        EXPECT_EQ(kernel::first_line("/proc/self/stat"), "") << "the real /proc is out of reach under a root";
    }
    // The guard ended with the block, so the same path now reaches the real /proc.
    EXPECT_NE(kernel::first_line("/proc/self/stat"), "");
}

TEST(KernelFiles, DirectoryWalkSkipsDotsStopsOnRequestAndFailsQuietly) {
    TempTree tree;
    RootGuard root(tree.root());
    for (const char* name : {"hwmon0", "hwmon1", "hwmon2"}) tree.write(std::string("/sys/class/hwmon/") + name + "/name", "x\n");

    std::vector<std::string> names = kernel::list_dir("/sys/class/hwmon");
    // A directory gives its entries in no fixed order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"hwmon0", "hwmon1", "hwmon2"}));

    int visited = 0;
    EXPECT_TRUE(kernel::for_each_entry("/sys/class/hwmon", [&](std::string_view) { return ++visited < 2; }));
    EXPECT_EQ(visited, 2);

    visited = 0;
    EXPECT_FALSE(kernel::for_each_entry("/sys/class/none", [&](std::string_view) { return ++visited, true; }));
    EXPECT_EQ(visited, 0);
    EXPECT_TRUE(kernel::list_dir("/sys/class/none").empty());
}

TEST(KernelFiles, NumbersAndWords) {
    struct Row {
        const char* text;
        std::optional<long long> expected;
    };
    const Row rows[] = {
        {"45500", 45500},
        {"  -5000", -5000},  // sensors are signed milli-degrees
        {"\t+7", 7},
        {"12 kB", 12},       // the number at the start, whatever follows
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"99999999999999999999", std::nullopt},  // out of range is no number
    };
    for (const Row& row : rows) EXPECT_EQ(kernel::parse_int(row.text), row.expected) << '"' << row.text << '"';

    // Each call moves the view past the number it took. The fifth call shows that the "x" stays in
    // the way and the 40 behind it is never reached.
    std::string_view rest = " 10  20\t30 x 40";
    EXPECT_EQ(kernel::next_unsigned(rest), 10u);
    EXPECT_EQ(kernel::next_unsigned(rest), 20u);
    EXPECT_EQ(kernel::next_unsigned(rest), 30u);
    EXPECT_EQ(kernel::next_unsigned(rest), std::nullopt) << "a word that is no number ends the list";
    EXPECT_EQ(kernel::next_unsigned(rest), std::nullopt);

    TempTree tree;
    RootGuard root(tree.root());
    tree.write("/sys/t/type", "\n  INT3400 Thermal\n");
    tree.write("/sys/t/temp", "garbage\n");
    EXPECT_EQ(kernel::first_word("/sys/t/type"), "INT3400") << "blank lines before the word are skipped";
    EXPECT_EQ(kernel::first_word("/sys/t/none"), "");
    EXPECT_EQ(kernel::read_integer("/sys/t/temp"), std::nullopt);
    EXPECT_EQ(kernel::read_integer("/sys/t/none"), std::nullopt);
    // read_int gives the caller's fallback where read_integer gives nullopt.
    EXPECT_EQ(kernel::read_int("/sys/t/none", -1), -1);
}

TEST(KernelFiles, PathTooLongForTheSystemGivesTheNeutralValue) {
    // 5005 characters, more than the 4096 bytes Linux takes for a path.
    std::string path = "/sys/" + std::string(5000, 'a');
    EXPECT_EQ(kernel::first_line(path), "");
    EXPECT_FALSE(kernel::for_each_entry(path, [](std::string_view) { return true; }));
}

TEST(Command, OutputIsCappedAndAMissingToolGivesNothing) {
    // The doubled backslash leaves "\n" for the shell's printf, which turns it into the newline.
    EXPECT_EQ(command::output("printf 'a\\nb\\n'"), "a\nb\n");
    EXPECT_EQ(command::output("printf 0123456789", 4), "0123");
    EXPECT_EQ(command::output("meridot-no-such-tool --version"), "") << "the shell's complaint goes to /dev/null";
}
