// The directories Meridot keeps its files in, as another local user could
// set them up for it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "SettingsTestSupport.h"
#include "platform/Directories.h"

namespace {

using settings_test::EnvGuard;

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace

// What runtime_directory() does with a bad one (a private directory in /tmp) is shown by the desktop tests,
// which have a /tmp of their own.
TEST(RuntimeDirectory, ADirectoryNotPrivatelyOursIsPassedOverWithAReason) {
    metrics_test::TempTree tree;
    const std::string good = tree.root() + "/run";
    const std::string open = tree.root() + "/open";
    const std::string file = tree.root() + "/file";
    std::filesystem::create_directory(good);
    ::chmod(good.c_str(), 0700);
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 01777);
    std::ofstream(file) << "";
    struct Case {
        std::optional<std::string> runtime;
        std::string why;  // "" when the runtime directory is used
    };
    const Case cases[] = {
        {good, ""},
        {std::nullopt, "XDG_RUNTIME_DIR is not set"},
        {"", "XDG_RUNTIME_DIR is not set"},
        {open, "XDG_RUNTIME_DIR " + open + " is writable by others"},
        {file, "XDG_RUNTIME_DIR " + file + " is not a directory"},
        {tree.root() + "/missing", "XDG_RUNTIME_DIR " + tree.root() + "/missing is not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime.value_or("(unset)"));
        EnvGuard env;
        env.set("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(files::runtime_directory_problem(), c.why);
    }
    EnvGuard env;
    env.set("XDG_RUNTIME_DIR", good);
    std::string why = "not cleared";
    EXPECT_EQ(files::runtime_directory(why), good);
    EXPECT_EQ(why, "");
}

TEST(RuntimeDirectory, PrivateDirectoriesAreMadeOrRefusedNeverChanged) {
    metrics_test::TempTree tree;
    const std::string made = tree.root() + "/made";
    EXPECT_TRUE(files::ensure_private_directory(made));
    EXPECT_EQ(modeOf(made), 0700u);
    EXPECT_TRUE(files::ensure_private_directory(made)) << "there and private";

    const std::string wide = tree.root() + "/wide";
    std::filesystem::create_directory(wide);
    ::chmod(wide.c_str(), 0777);
    EXPECT_FALSE(files::ensure_private_directory(wide)) << "ours, but open to others";
    EXPECT_EQ(modeOf(wide), 0777u) << "a directory that was there is left as it is";

    const std::string link = tree.root() + "/link";
    std::filesystem::create_directory_symlink(made, link);
    EXPECT_FALSE(files::ensure_private_directory(link)) << "a link, even to a directory of ours";

    // No directory at all: the root and the working directory are never taken for one.
    const std::string here = std::filesystem::current_path();
    std::filesystem::current_path(tree.root());
    EXPECT_FALSE(files::ensure_private_directory(""));
    EXPECT_FALSE(files::ensure_private_directory("relative"));
    EXPECT_FALSE(std::filesystem::exists(tree.root() + "/relative"));
    std::filesystem::current_path(here);

    if (::getuid() == 0) {
        const std::string theirs = tree.root() + "/theirs";
        std::filesystem::create_directory(theirs);
        ::chmod(theirs.c_str(), 0700);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(files::ensure_private_directory(theirs));
        EXPECT_EQ(modeOf(theirs), 0700u) << "another user's directory is left as it is";
        // As root "/" is ours: it is still no place for the pictures, and keeps its mode.
        const mode_t rootMode = modeOf("/");
        EXPECT_FALSE(files::ensure_private_directory("/"));
        EXPECT_EQ(modeOf("/"), rootMode);
    }
}

TEST(RuntimeDirectory, ALinkIsFollowedAndAReadableOneGetsAPrivateDirectoryInside) {
    metrics_test::TempTree tree;
    const std::string good = tree.root() + "/run";
    std::filesystem::create_directory(good);
    ::chmod(good.c_str(), 0700);
    const std::string link = tree.root() + "/run-link";
    std::filesystem::create_directory_symlink(good, link);
    const std::string readable = tree.root() + "/readable";
    std::filesystem::create_directory(readable);
    ::chmod(readable.c_str(), 0755);

    EnvGuard env;
    std::string why = "not cleared";
    env.set("XDG_RUNTIME_DIR", link);
    const std::string throughLink = files::runtime_directory(why);
    EXPECT_EQ(throughLink, good);
    EXPECT_EQ(why, "");
    // What the label checks before each picture agrees with what was chosen.
    EXPECT_TRUE(files::ensure_private_directory(throughLink));

    env.set("XDG_RUNTIME_DIR", readable);
    EXPECT_EQ(files::runtime_directory(why), readable + "/Meridot");
    EXPECT_EQ(why, "");
    EXPECT_EQ(modeOf(readable), 0755u) << "the user's directory is left as it is";
    EXPECT_EQ(modeOf(readable + "/Meridot"), 0700u);
}
