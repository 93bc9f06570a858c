/*
 * Checks the desktop autostart entry at two levels: the pure helpers that quote a command, build
 * the entry text and choose its path, and Settings::setAutostart, which writes or deletes the
 * file. Each test that touches files or variables first takes a TempHome and changes the
 * environment through home.env. PATH decides which command is written, while HOME and
 * XDG_CONFIG_HOME decide where. Expected files are compared whole against entryWith, so a changed
 * key or line order fails here.
 */
#include "settings/Autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "SettingsTestSupport.h"
#include "platform/Command.h"
#include "settings/Settings.h"

using settings_test::readFile;
using settings_test::TempHome;

namespace {

// The exec text goes in verbatim, so callers pass a value that is already quoted and escaped.
std::string entryWith(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=Meridot\nExec=" + exec +
           "\nHidden=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
}

// A search path of the test's own: a real `which`, and a stand-in Meridot when asked for.
void usePath(TempHome& home, bool withMeridot) {
    // PATH becomes this one directory, so a Meridot installed on the test machine cannot be found
    // and change the result.
    const std::string bin = home.home() + "/bin";
    std::filesystem::create_directories(bin);
    // create_symlink throws when the link already exists, so call this once per home.
    std::filesystem::create_symlink("/usr/bin/which", bin + "/which");
    if (withMeridot) {
        // The temporary stream closes at the end of this statement, so the script is complete
        // before its mode is changed.
        std::ofstream(bin + "/Meridot") << "#!/bin/sh\n";
        ::chmod((bin + "/Meridot").c_str(), 0755);
    }
    home.env.set("PATH", bin);
}

}  // namespace

TEST(AutostartEntry, ExecIsQuotedOnlyWhenTheDesktopEntryRulesNeedIt) {
    struct Case {
        const char* command;
        const char* exec;
    };
    // Traced for one backslash in a path: quoting makes it two, the string escape makes those
    // four, and the C++ literal spells them as eight. A tab needs quotes as well, but ends up as
    // the two characters \t.
    const Case cases[] = {
        {"Meridot", "Meridot"},
        {"/usr/local/bin/Meridot", "/usr/local/bin/Meridot"},
        {"/opt/My Apps/Meridot", "\"/opt/My Apps/Meridot\""},
        {"/home/jo/it's/Meridot", "\"/home/jo/it's/Meridot\""},
        {"/home/jo/~build/Meridot", "\"/home/jo/~build/Meridot\""},
        {"/home/jo/(x)&y;z/Meridot", "\"/home/jo/(x)&y;z/Meridot\""},
        // ", `, $ and \ take a backslash inside the quotes; the string escape then doubles every backslash.
        {"/srv/$HOME/Meridot", "\"/srv/\\\\$HOME/Meridot\""},
        {"/srv/a\"b/Meridot", "\"/srv/a\\\\\"b/Meridot\""},
        {"/srv/a\\b/Meridot", "\"/srv/a\\\\\\\\b/Meridot\""},
        {"/srv/tab\there/Meridot", "\"/srv/tab\\there/Meridot\""},
        {"/srv/100%/Meridot", "/srv/100%%/Meridot"},  // a percent sign would start a field code
        {"/srv/a=b,c@d/Meridot", "/srv/a=b,c@d/Meridot"},
    };
    metrics_test::TempTree dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(autostart::exec_value(c.command), c.exec);
        const std::string text = autostart::entry_text(c.command);
        EXPECT_EQ(text, entryWith(c.exec));
        const std::string path = dir.root() + "/Meridot.desktop";
        std::ofstream(path, std::ios::trunc) << text;
        // Runs the real validator, which must be installed for the test to pass.
        command::Result check = command::run("desktop-file-validate '" + path + "'");
        EXPECT_EQ(check.status, 0) << check.text;
        // Status 0 alone would let mere warnings through, so the output has to be empty too.
        EXPECT_EQ(check.text, "");
    }
}

TEST(AutostartEntry, SwitchingOnWritesTheBareNameWhenTheShellFindsIt) {
    TempHome home;
    usePath(home, true);
    Settings settings;
    settings.setAutostart(true);
    const std::string entry = home.home() + "/.config/autostart/Meridot.desktop";
    EXPECT_EQ(readFile(entry), entryWith("Meridot"));
    settings.setAutostart(true);
    EXPECT_EQ(readFile(entry), entryWith("Meridot")) << "a second switch rewrites, appends nothing";
    // A newly built Settings knows only what was saved, so this checks the file and not the object
    // in memory.
    EXPECT_TRUE(Settings().autostart) << "the flag is saved";

    settings.setAutostart(false);
    EXPECT_FALSE(std::filesystem::exists(entry));
    settings.setAutostart(false);  // no entry to delete: only the flag is saved
    EXPECT_FALSE(Settings().autostart);
}

TEST(AutostartEntry, OutsideTheSearchPathTheProgramsOwnPathIsWritten) {
    TempHome home;
    usePath(home, false);
    // Settings and entry in another configuration directory, where the session looks.
    const std::string elsewhere = home.home() + "/xdg";
    home.env.set("XDG_CONFIG_HOME", elsewhere);
    Settings settings;
    settings.setAutostart(true);
    // This is the path of the test binary itself. It depends on the build directory and may need
    // quoting, hence exec_value in the expected text.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(readFile(elsewhere + "/autostart/Meridot.desktop"), entryWith(autostart::exec_value(self)));
    EXPECT_NE(readFile(elsewhere + "/Meridot/settings.conf").find("autostart=true"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home.home() + "/.config"));
    settings.setAutostart(false);
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/autostart/Meridot.desktop")) << "removed from there too";
}

TEST(AutostartEntry, DirectoryFollowsAnAbsoluteXdgConfigHomeElseHome) {
    TempHome home;
    struct Case {
        // nullopt removes the variable and an empty string sets it to nothing; both must lead to
        // the same path.
        std::optional<std::string> config;
        std::string entry;
        const char* rule;
    };
    const Case cases[] = {
        {std::nullopt, home.home() + "/.config/autostart/Meridot.desktop", "unset: HOME/.config"},
        {"/srv/cfg", "/srv/cfg/autostart/Meridot.desktop", "absolute"},
        {"cfg", home.home() + "/.config/autostart/Meridot.desktop", "relative: ignored"},
        {"", home.home() + "/.config/autostart/Meridot.desktop", "empty: ignored"},
    };
    for (const Case& c : cases) {
        home.env.set("XDG_CONFIG_HOME", c.config);
        // The path follows the environment at the time of each call, so a value cached from the
        // first row would fail the second.
        EXPECT_EQ(autostart::entry_path(), c.entry) << c.rule;
    }
    home.env.set("XDG_CONFIG_HOME", std::nullopt);
    home.env.set("HOME", std::nullopt);
    // With no base directory the result is empty, not a path relative to the working directory.
    EXPECT_EQ(autostart::entry_path(), "") << "neither";
}

TEST(AutostartEntry, WithoutHomeTheEntryGoesBelowXdgConfigHome) {
    TempHome home;
    usePath(home, true);
    home.env.set("XDG_CONFIG_HOME", home.home() + "/xdg");
    home.env.set("HOME", std::nullopt);
    Settings settings;
    int saves = 0;
    settings.onChanged = [&] { ++saves; };
    settings.setAutostart(true);
    // One switch reports one change, although both the settings file and the entry are written.
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(settings.autostart);
    EXPECT_TRUE(std::filesystem::exists(home.home() + "/xdg/Meridot/settings.conf"));
    EXPECT_EQ(readFile(home.home() + "/xdg/autostart/Meridot.desktop"), entryWith("Meridot"));
    EXPECT_FALSE(std::filesystem::exists(home.home() + "/.config"));
}
