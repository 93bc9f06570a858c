// How pictures reach the panel cheaply: the shown file is never touched, the
// other one is rewritten in place (its directory stays as it was, so the
// panel's toolkit does not read its icon theme again), anything odd at the
// path is replaced rather than written through, and a picture that would look
// the same as the last one is known before it is drawn.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MetricsTestSupport.h"
#include "SettingsTestSupport.h"
#include "label/CompactPicture.h"
#include "label/LabelPublisher.h"
#include "label/PngEncoder.h"
#include "label/WidePicture.h"

using settings_test::readFile;

namespace {

struct stat statOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

std::vector<CoreUsage> cores(std::vector<double> usages) {
    std::vector<CoreUsage> out;
    for (std::size_t i = 0; i < usages.size(); ++i) out.push_back({static_cast<int>(i), usages[i], 0});
    return out;
}

// Counts the times `part` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Until destroyed, this process may write no file past `bytes`: a write beyond fails with EFBIG, as one on a
// full file system fails with ENOSPC (SIGXFSZ ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        struct rlimit limit = before_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &signalBefore_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        ::sigaction(SIGXFSZ, &signalBefore_, nullptr);
    }

private:
    struct rlimit before_ {};
    struct sigaction signalBefore_ {};
};

}  // namespace

// A picture that could not be written (a full disk) used to replace the shown file with an empty one: the
// label flickered between figures and a missing icon every two seconds.
TEST(LabelPublish, AFailedWriteKeepsTheLastGoodPictureSaysSoOnceAndRecovers) {
    const std::vector<unsigned char> small(100, 's'), big(64 * 1024, 'b');
    for (bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "fresh names" : "the wide pair");
        metrics_test::TempTree dir;
        const std::string icon = dir.root() + "/Meridot_icon.png";
        LabelPublisher publisher;
        publisher.publish(icon, small, fresh);
        const std::string shown = publisher.publish(icon, small, fresh);
        {
            FileSizeLimit limit(32 * 1024);
            testing::internal::CaptureStderr();
            for (int tick = 0; tick < 3; ++tick) {
                EXPECT_EQ(publisher.publish(icon, big, fresh), shown) << "tick " << tick;
                EXPECT_TRUE(publisher.failing);
            }
            // Nor does a switch to the other presentation take the shown picture away ("": keep it shown).
            EXPECT_EQ(publisher.publish(icon, big, !fresh), fresh ? shown : "");
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(occurrences(said, "could not be written"), 1u) << said;
        }
        EXPECT_EQ(readFile(dir.root() + "/" + shown + ".png"), std::string(small.begin(), small.end()));
        EXPECT_FALSE(std::filesystem::exists(icon)) << "no half-written picture is left";

        testing::internal::CaptureStderr();
        const std::string next = publisher.publish(icon, big, fresh);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(next, shown) << "space is back: the new picture is shown";
        EXPECT_FALSE(publisher.failing);
        EXPECT_EQ(occurrences(said, "written to " + dir.root() + " again"), 1u) << said;
        EXPECT_EQ(readFile(dir.root() + "/" + next + ".png").size(), big.size());
    }
}

// The same on a real full file system: a tmpfs of 16 KiB in a private mount namespace (needs root).
TEST(LabelPublish, AFullTmpfsKeepsTheShownPicture) {
    metrics_test::TempTree dir;
    const std::string root = dir.root();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes: 0 held, 77 no private namespace to be had, else the check that failed.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=16k,mode=0700") != 0)
            ::_exit(77);
        const std::string icon = root + "/Meridot_icon.png";
        const std::vector<unsigned char> small(100, 's'), big(8 * 1024, 'b');
        LabelPublisher publisher;
        publisher.publish(icon, small);
        const std::string shown = publisher.publish(icon, small);
        const std::string filler = root + "/filler";
        FILE* fill = std::fopen(filler.c_str(), "w");
        if (!fill) ::_exit(1);
        while (std::fputc('f', fill) != EOF && std::fflush(fill) == 0) {
        }
        std::fclose(fill);
        std::fclose(stderr);  // the one line said is checked above
        for (int tick = 0; tick < 3; ++tick)
            if (publisher.publish(icon, big) != shown || !publisher.failing) ::_exit(2);
        if (readFile(root + "/" + shown + ".png") != std::string(small.begin(), small.end())) ::_exit(3);
        std::filesystem::remove(filler);
        const std::string next = publisher.publish(icon, big);
        if (next == shown || publisher.failing || readFile(root + "/" + next + ".png").size() != big.size())
            ::_exit(4);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace: needs root";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 no filler, 2 the shown name changed, 3 the shown file changed, "
                                         "4 no recovery";
}

TEST(LabelPublish, TheHiddenFileIsRewrittenInPlaceAndTheDirectoryStaysUntouched) {
    metrics_test::TempTree dir;
    const std::string icon = dir.root() + "/Meridot_icon.png";
    LabelPublisher publisher;
    publisher.publish(icon, {'1'});  // first pictures create the two files
    publisher.publish(icon, {'2'});
    const struct stat a = statOf(dir.root() + "/Meridot_a.png"), b = statOf(dir.root() + "/Meridot_b.png");
    const struct stat directory = statOf(dir.root());
    ::usleep(20000);  // past the file system's time granularity

    EXPECT_EQ(publisher.publish(icon, {'3', '3', '3'}), "Meridot_b");
    EXPECT_EQ(readFile(dir.root() + "/Meridot_b.png"), "333");
    EXPECT_EQ(readFile(dir.root() + "/Meridot_a.png"), "2") << "the picture shown is never written";
    EXPECT_EQ(statOf(dir.root() + "/Meridot_b.png").st_ino, b.st_ino) << "rewritten, not replaced";
    EXPECT_EQ(publisher.publish(icon, {'4'}), "Meridot_a");
    EXPECT_EQ(readFile(dir.root() + "/Meridot_a.png"), "4") << "truncated to the new picture";
    EXPECT_EQ(statOf(dir.root() + "/Meridot_a.png").st_ino, a.st_ino);
    EXPECT_EQ(publisher.publish(icon, {'5'}), "Meridot_b");
    EXPECT_EQ(readFile(dir.root() + "/Meridot_b.png"), "5") << "a shorter picture leaves no tail of the longer one";
    const struct stat after = statOf(dir.root());
    EXPECT_EQ(after.st_mtim.tv_sec, directory.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, directory.st_mtim.tv_nsec);
    EXPECT_FALSE(std::filesystem::exists(icon));
}

TEST(LabelPublish, AnythingButAPlainFileOfOursIsReplacedNotWrittenThrough) {
    metrics_test::TempTree dir;
    const std::string icon = dir.root() + "/Meridot_icon.png";
    const std::string target = dir.root() + "/Meridot_b.png";
    const std::string victim = dir.root() + "/victim";
    const struct {
        const char* what;
        void (*plant)(const std::string& target, const std::string& victim);
    } rows[] = {
        {"a link to another file",
         [](const std::string& t, const std::string& v) { std::filesystem::create_symlink(v, t); }},
        {"a second name of another file",
         [](const std::string& t, const std::string& v) { std::filesystem::create_hard_link(v, t); }},
        {"a directory", [](const std::string& t, const std::string&) { std::filesystem::create_directory(t); }},
    };
    for (const auto& row : rows) {
        std::filesystem::remove_all(target);
        std::ofstream(victim) << "precious";
        row.plant(target, victim);
        LabelPublisher publisher;
        // A directory cannot be replaced: no picture is written, so none is named.
        const bool blocked = std::filesystem::is_directory(target);
        EXPECT_EQ(publisher.publish(icon, {'n', 'e', 'w'}), blocked ? "" : "Meridot_b") << row.what;
        EXPECT_EQ(readFile(victim), "precious") << row.what;
        if (!blocked) {
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target))) << row.what;
            EXPECT_EQ(readFile(target), "new") << row.what;
        }
    }
}

TEST(LabelKey, EqualWhenThePictureWouldBeEqual) {
    WidePicture renderer;
    renderer.panelHeight = 26;  // bars 22 pixels high
    const std::vector<LabelSegment> segments = {{"CPU:", "7%", "#FF6EB4"}, {"", cpuBarsMarker, ""}};
    const std::string shown = renderer.key(segments, cores({10.0, 50.0}));
    EXPECT_EQ(renderer.key(segments, cores({10.5, 50.9})), shown) << "less than a pixel of a 22-pixel bar";
    EXPECT_NE(renderer.key(segments, cores({15.0, 50.0})), shown) << "a bar one pixel higher";
    EXPECT_NE(renderer.key({{"CPU:", "8%", "#FF6EB4"}, {"", cpuBarsMarker, ""}}, cores({10.0, 50.0})), shown);
    EXPECT_NE(renderer.key({{"CPU:", "7%", "#FFFFFF"}, {"", cpuBarsMarker, ""}}, cores({10.0, 50.0})), shown);
    EXPECT_NE(renderer.key(segments, cores({10.0, 50.0, 0.0})), shown) << "another CPU came online";

    SquareFigures figures;
    figures.digits = "37";
    figures.cores = cores({10.0, 50.0});
    figures.memoryFraction = 0.5;
    const std::string square = CompactPicture::key(figures, 22);
    figures.cores[0].usage = 11.0;
    EXPECT_EQ(CompactPicture::key(figures, 22), square);
    figures.cores[0].usage = 20.0;
    EXPECT_NE(CompactPicture::key(figures, 22), square);
    EXPECT_NE(CompactPicture::key(figures, 24), CompactPicture::key(figures, 22));
}

TEST(LabelEncoding, StoredBlocksOnATmpfsDecodeToTheSamePicture) {
    WidePicture renderer;
    renderer.panelHeight = 26;
    cairo_surface_t* picture = renderer.draw({{"CPU:", "37%", "#FF6EB4"}, {"", cpuBarsMarker, ""}}, cores({30, 90}));
    PngEncoder encoder;
    const std::vector<unsigned char> packed = encoder.encode(picture);
    encoder.compressionLevel = 0;
    const std::vector<unsigned char> stored = encoder.encode(picture);
    ASSERT_FALSE(packed.empty());
    ASSERT_FALSE(stored.empty());
    EXPECT_GT(stored.size(), packed.size());

    metrics_test::TempTree dir;
    const std::string path = dir.root() + "/stored.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stored.data()),
                                                 static_cast<std::streamsize>(stored.size()));
    cairo_surface_t* decoded = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(decoded), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(decoded), cairo_image_surface_get_width(picture));
    EXPECT_EQ(cairo_image_surface_get_height(decoded), 26);
    cairo_surface_destroy(decoded);
}
