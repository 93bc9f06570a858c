/*
 * Checks the settings model, its text format and its saving against real files in temporary homes.
 * A typical test makes a TempHome, plants a settings file or leaves it out, constructs a Settings,
 * which reads the file at once, then changes the model and compares the bytes on disk or a second
 * Settings read from the same path. The home has to exist, and the file has to be planted, before
 * the Settings is constructed. Callbacks such as onChanged and onSaveStatus count saves, and
 * captured stderr shows what was reported. Process-wide state that a test alters, such as the
 * language or a signal handler, is put back before it ends.
 */
#include "settings/Settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SettingsTestSupport.h"
#include "i18n/L10n.h"
#include "settings/SettingsFile.h"

using settings_test::EnvGuard;
using settings_test::readFile;
using settings_test::TempHome;

namespace {

// "gpuPercent:off cpuPercent:on ..." for readable comparisons of item lists.
std::string describe(const std::vector<MenuBarItem>& items) {
    std::string out;
    for (const MenuBarItem& item : items) {
        // The blank goes in front of each item but the first, so an empty list gives an empty
        // string and no trailing blank has to be allowed for in the expected texts.
        if (!out.empty()) out += ' ';
        out += itemTypeToString(item.type) + (item.enabled ? ":on" : ":off");
    }
    return out;
}

// Every kind as a new list has it: all on but the disk figure and the graphs.
const std::string allOn =
    "cpuPercent:on cpuBars:on temperature:on gpuPercent:on networkSpeed:on memoryFree:on swapUsed:on diskSpeed:off"
    " cpuGraph:off networkGraph:off memoryGraph:off";

// Ends each entry with a line feed, the last one too: {"[general]", "theme=dark"} becomes
// "[general]\ntheme=dark\n". An empty entry gives an empty line, which is how the blank lines
// between sections are spelled below.
std::string lines(std::initializer_list<const char*> list) {
    std::string out;
    for (const char* line : list) out.append(line).append("\n");
    return out;
}

}  // namespace

TEST(MenuBarItemType, KeysAndConversionsComeFromOneTable) {
    // Stops the test when a kind is added or removed, because the value 11 used below has to be
    // the first one past the end of the table.
    ASSERT_EQ(menuBarItemKinds.size(), 11u);
    for (std::size_t i = 0; i < menuBarItemKinds.size(); ++i) {
        const MenuBarItemKind& kind = menuBarItemKinds[i];
        // A kind's numeric value is also its index in the table, so a new kind has to take the
        // same place in both.
        EXPECT_EQ(static_cast<std::size_t>(kind.type), i) << "the table is in enumeration order";
        EXPECT_EQ(stringToItemType(itemTypeToString(kind.type)), kind.type);
    }
    // Valid values run from 0 to 10. 11 is one past the end and -1 lies before the start, so both
    // lookups must check their range before they index the table.
    EXPECT_EQ(itemTypeToString(static_cast<MenuBarItemType>(11)), "unknown");
    EXPECT_EQ(itemTypeDisplayName(static_cast<MenuBarItemType>(-1)), "?");
    // The reverse lookup has no way to report failure: a key that differs in case, is empty or has
    // a trailing blank gives cpuPercent. A caller that must tell an unknown key from a real
    // "cpuPercent" cannot do so from this result.
    for (const char* other : {"CPUPERCENT", "bogus", "unknown", "", "swapUsed "})
        EXPECT_EQ(stringToItemType(other), MenuBarItemType::cpuPercent) << '"' << other << '"';
    EXPECT_EQ(stringToItemType("memoryFree"), MenuBarItemType::memoryFree);
}

TEST(MenuBarItemType, DisplayNamesFollowTheLanguageExceptThePercentages) {
    // The language is shared by the whole process, so the old one is set again at the end. The
    // checks in between are EXPECT and not ASSERT, so that a failed one does not return before
    // that line.
    const std::string before = L10n::currentLanguage();
    L10n::setLanguage("de");
    EXPECT_EQ(itemTypeDisplayName(MenuBarItemType::gpuPercent), "GPU %");
    EXPECT_EQ(itemTypeDisplayName(MenuBarItemType::cpuPercent), "CPU %");
    EXPECT_EQ(itemTypeDisplayName(MenuBarItemType::swapUsed), "Belegter Auslagerungsspeicher");
    L10n::setLanguage("en");
    EXPECT_EQ(itemTypeDisplayName(MenuBarItemType::swapUsed), "Swap Used");
    EXPECT_EQ(itemTypeDisplayName(MenuBarItemType::cpuBars), "CPU Bars");
    L10n::setLanguage(before);
}

TEST(SettingsConfigDir, FollowsXdgConfigHomeThenHome) {
    struct Case {
        // An empty optional and an empty string are different inputs: the variable missing
        // altogether, and the variable present with nothing in it.
        std::optional<std::string> xdg, home;
        // Null stands for the path built from the password database, which depends on the account
        // running the test and so cannot be a literal in the table.
        const char* expected;
    };
    const Case cases[] = {
        {"/x/conf", "/h", "/x/conf/Meridot"},
        {"", "/h", "/h/.config/Meridot"},  // empty XDG_CONFIG_HOME counts as unset
        // Without HOME the password database names the home, never a shared directory such as /tmp
        // that another user could make first.
        {std::nullopt, "", nullptr},
        {std::nullopt, std::nullopt, nullptr},
    };
    // getpwuid returns storage that a later call may overwrite. The directory is therefore copied
    // into a string before configDir() runs, as that may make such a lookup itself.
    const struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string fromPasswd = std::string(entry->pw_dir) + "/.config/Meridot";
    for (const Case& c : cases) {
        EnvGuard env;
        env.set("XDG_CONFIG_HOME", c.xdg);
        env.set("HOME", c.home);
        EXPECT_EQ(Settings::configDir(), c.expected ? c.expected : fromPasswd);
    }
}

TEST(SettingsFile, NoFileGivesTheDefaultsAndCreatesNothing) {
    TempHome home;
    Settings settings;
    EXPECT_EQ(settings.settingsPath, home.settingsPath());
    EXPECT_EQ(describe(settings.items), allOn);
    EXPECT_EQ(theme_name(settings.theme), "auto");
    EXPECT_TRUE(settings.language.empty() && settings.selectedGPU.empty() && settings.selectedNetwork.empty());
    EXPECT_TRUE(settings.colors.empty());
    EXPECT_FALSE(settings.autostart);
    // Constructing the model with no file must leave the disk alone; the directory appears only
    // with the first change.
    EXPECT_FALSE(std::filesystem::exists(home.configDir()));

    // Item 1 is cpuBars, which is on by default, so this call does change something and has to
    // lead to a save.
    settings.setEnabled(1, false);
    EXPECT_TRUE(std::filesystem::exists(home.settingsPath())) << "the first change writes the file";
}

TEST(SettingsFile, ReadingRules) {
    struct Case {
        const char* rule;
        std::string text;
        // An empty string means that the item list is not compared for this row.
        std::string items;
        const char* theme;
        bool autostart;
    };
    // Values are compared exactly, so "true\r", "TRUE" and "Dark" count as neither true nor a
    // theme. A bad theme does not leave an earlier good one standing: "theme=dark" followed by
    // "theme=purple" ends as auto. For items the first line of a kind decides both its place and
    // its state, and kinds the file does not name are appended in table order with their default
    // state.
    const Case cases[] = {
        {"[general] alone: every kind is added", lines({"[general]", "theme=dark", "autostart=true"}), allOn,
         "dark", true},
        {"a header without ']' still opens its section", lines({"[general", "theme=light"}), allOn, "light", false},
        {"carriage returns stay in the value", "[general]\r\ntheme=dark\r\nautostart=true\r\n[items]\r\n"
         "swapUsed=true\r\n", "", "auto", false},
        {"blanks around '=' belong to the key", lines({"[general]", "theme = dark"}), allOn, "auto", false},
        {"a theme differing only in case is bad", lines({"[general]", "theme=Dark", "autostart=TRUE"}), allOn,
         "auto", false},
        {"a bad theme falls back to auto", lines({"[general]", "theme=dark", "theme=purple"}), allOn, "auto",
         false},
        {"lines before any header are ignored", lines({"theme=dark", "[general]"}), allOn, "auto", false},
        {"comments and lines without '=' are skipped", lines({"[general]", "#theme=dark", "theme", "theme=light"}),
         allOn, "light", false},
        {"an unknown section is ignored; text after ']' is", lines({"[other]", "theme=dark", "[general]x", "theme=light"}),
         allOn, "light", false},
        {"items keep file order, the missing ones follow",
         lines({"[items]", "gpuPercent=false", "cpuPercent=true"}),
         "gpuPercent:off cpuPercent:on cpuBars:on temperature:on networkSpeed:on memoryFree:on swapUsed:on "
         "diskSpeed:off cpuGraph:off networkGraph:off memoryGraph:off",
         "auto", false},
        {"unknown item keys are ignored; each kind once, as its first line says",
         lines({"[items]", "bogus=true", "swapUsed=false", "swapUsed=true", "cpuPercent=false", "CPUPERCENT=true"}),
         "swapUsed:off cpuPercent:off cpuBars:on temperature:on gpuPercent:on networkSpeed:on memoryFree:on "
         "diskSpeed:off cpuGraph:off networkGraph:off memoryGraph:off", "auto", false},
        {"the disk figure is shown where the file says so", lines({"[items]", "diskSpeed=true", "cpuPercent=false"}),
         "diskSpeed:on cpuPercent:off cpuBars:on temperature:on gpuPercent:on networkSpeed:on memoryFree:on "
         "swapUsed:on cpuGraph:off networkGraph:off memoryGraph:off", "auto", false},
        {"a disk line that is not exactly true leaves it off", lines({"[items]", "diskSpeed=TRUE"}),
         "diskSpeed:off cpuPercent:on cpuBars:on temperature:on gpuPercent:on networkSpeed:on memoryFree:on "
         "swapUsed:on cpuGraph:off networkGraph:off memoryGraph:off", "auto", false},
        {"the last line needs no line feed", "[general]\ntheme=dark", allOn, "dark", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TempHome home;
        home.writeSettings(c.text);
        Settings settings;
        // The row with carriage returns leaves its list out here; the next test compares the list
        // for such a file.
        if (!c.items.empty()) {
            EXPECT_EQ(describe(settings.items), c.items);
        }
        EXPECT_EQ(theme_name(settings.theme), c.theme);
        EXPECT_EQ(settings.autostart, c.autostart);
    }
}

TEST(SettingsFile, CrlfLinesKeepTheirCarriageReturns) {
    TempHome home;
    home.writeSettings("[general]\r\nuseIcons=true\r\nlanguage=de\r\ntheme=dark\r\n[items]\r\ncpuPercent=true\r\n"
                       "swapUsed=true\r\n[colors]\r\nswapUsed=#112233\r\n");
    Settings settings;
    // The headers still open their sections (the '\r' follows the ']'), but every value ends in '\r'.
    EXPECT_EQ(theme_name(settings.theme), "auto");
    // The language is not checked against a list when it is read, so the carriage return becomes
    // part of it.
    EXPECT_EQ(settings.language, "de\r");
    // The key ends at '=', before the carriage return, so both kinds are recognised and keep their
    // file order. Their value is "true\r", which is not exactly "true", so they are off although
    // they are on by default.
    EXPECT_EQ(describe(settings.items),
              "cpuPercent:off swapUsed:off cpuBars:on temperature:on gpuPercent:on networkSpeed:on memoryFree:on "
              "diskSpeed:off cpuGraph:off networkGraph:off memoryGraph:off");
    EXPECT_EQ(settings.hexColor(MenuBarItemType::swapUsed), "#112233\r");
}

TEST(SettingsFile, StringsAreTakenVerbatim) {
    TempHome home;
    // A line is split at its first '='. "selectedGPU=RTX 4090 = fast" therefore gives the key
    // "selectedGPU" and keeps the second '=' and the blanks in the value.
    home.writeSettings(lines({"[general]", "language=pt", "selectedGPU=RTX 4090 = fast", "selectedNetwork=",
                              "[colors]", "cpuPercent=#000000", "cpuPercent=red", "myOwnKey= #ABC"}));
    Settings settings;
    EXPECT_EQ(settings.language, "pt");
    EXPECT_EQ(settings.selectedGPU, "RTX 4090 = fast") << "later '=' belong to the value";
    EXPECT_EQ(settings.selectedNetwork, "");
    EXPECT_EQ(settings.hexColor(MenuBarItemType::cpuPercent), "red") << "the later line wins, unchecked";
    // Colours are held under their text keys, so one that names no kind is kept too, leading blank
    // included. at() throws when the key is missing, which fails the test.
    EXPECT_EQ(settings.colors.at("myOwnKey"), " #ABC");
}

TEST(SettingsFile, WritesTheFormatLineByLine) {
    TempHome home;
    Settings settings;
    // Setting one colour is enough to have the whole file written, with the other settings at
    // their defaults.
    settings.setColor(MenuBarItemType::cpuPercent, "#FF6EB4");
    // The empty language, GPU and network have no line. The item list is written out in full,
    // while the colours contain just the one that was set and not the defaults of the other kinds.
    EXPECT_EQ(readFile(home.settingsPath()),
              lines({"[general]", "useIcons=false", "autostart=false", "theme=auto", "", "[items]", "cpuPercent=true",
                     "cpuBars=true", "temperature=true", "gpuPercent=true", "networkSpeed=true", "memoryFree=true",
                     "swapUsed=true", "diskSpeed=false", "cpuGraph=false", "networkGraph=false",
                     "memoryGraph=false", "", "[colors]", "cpuPercent=#FF6EB4"}));

    // Assigning to fields saves nothing by itself; the explicit save() below writes the three
    // changes together.
    settings.language = "de";
    settings.selectedNetwork = "wlan0";
    settings.theme = Theme::dark;
    settings.save();
    // The place of a key is fixed by the writer and not by the order of assignment: theme was set
    // last but stands before selectedNetwork.
    const std::string head = lines({"[general]", "useIcons=false", "autostart=false", "language=de", "theme=dark",
                                    "selectedNetwork=wlan0", "", "[items]"});
    EXPECT_EQ(readFile(home.settingsPath()).substr(0, head.size()), head);
}

TEST(SettingsFile, SaveKeepsWhatItCannotInterpret) {
    TempHome home;
    home.writeSettings(lines({"[general]", "selectedGPU=", "futureKey=1", "[items]", "bogus=true", "swapUsed=false",
                              "[colors]", "notAKind=#123456", "memoryFree=teal"}));
    Settings settings;
    // After reading, the list starts with swapUsed, the one known kind in the file, followed by
    // cpuPercent as the first missing one. Moving index 0 to 1 swaps these two.
    settings.moveItem(0, 1);
    settings.setColor(MenuBarItemType::swapUsed, "#000000");
    Settings reread;
    EXPECT_EQ(reread.colors.at("notAKind"), "#123456") << "an unknown colour key survives later saves";
    EXPECT_EQ(reread.colors.at("memoryFree"), "teal");
    // "cpuPercent:on " has 14 characters and "swapUsed:off " has 13, together 27. The trailing
    // blank shows that more items follow.
    EXPECT_EQ(describe(reread.items).substr(0, 27), "cpuPercent:on swapUsed:off ");
    const std::string text = readFile(home.settingsPath());
    // An empty value reads the same as a missing line, so "selectedGPU=" does not come back after
    // a save.
    EXPECT_EQ(text.find("selectedGPU"), std::string::npos) << "an empty GPU is not written";
    EXPECT_EQ(text.find("bogus"), std::string::npos) << "the unknown item is dropped";
    // Unlike an unknown colour key, an unknown key in [general] is lost at the next save.
    EXPECT_EQ(text.find("futureKey"), std::string::npos);
}

TEST(SettingsModel, MoveItemAndSetEnabledSaveOnlyWhenTheyChangeSomething) {
    struct Case {
        int from, to;
        // Null means that the call must have no effect: same order, no callback, no file.
        const char* order;  // of P Q R S = cpuPercent cpuBars temperature gpuPercent
    };
    // The target is the index the item has afterwards. For {0, 2}, P is taken out of P Q R S,
    // which leaves Q R S, and is put in at index 2: Q R P S. Equal indices do nothing, and neither
    // does an index of -1 or of 11, one past the last item.
    const Case cases[] = {
        {0, 2, "cpuBars temperature cpuPercent gpuPercent"},
        {3, 0, "gpuPercent cpuPercent cpuBars temperature"},
        {1, 1, nullptr}, {-1, 0, nullptr}, {0, -1, nullptr}, {0, 11, nullptr}, {11, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "moveItem(" << c.from << ", " << c.to << ")");
        TempHome home;
        Settings settings;
        int saves = 0;
        // onChanged runs once for each save, so the counter tells how often the model tried to
        // save.
        settings.onChanged = [&] { ++saves; };
        settings.moveItem(c.from, c.to);
        std::string first4;
        for (int i = 0; i < 4; ++i) first4 += (i ? " " : "") + itemTypeToString(settings.items[i].type);
        if (c.order) {
            EXPECT_EQ(first4, c.order);
            EXPECT_EQ(saves, 1);
            EXPECT_TRUE(std::filesystem::exists(home.settingsPath()));
        } else {
            EXPECT_EQ(first4, "cpuPercent cpuBars temperature gpuPercent");
            EXPECT_EQ(saves, 0);
            EXPECT_FALSE(std::filesystem::exists(home.settingsPath()));
        }
    }

    TempHome home;
    Settings settings;
    int saves = 0;
    settings.onChanged = [&] { ++saves; };
    // Both ends of the range: 11 is one past the last item and -1 is before the first. Neither may
    // touch the list or cause a save.
    settings.setEnabled(11, true);
    settings.setEnabled(-1, false);
    EXPECT_EQ(saves, 0);
    // Item 6 is swapUsed, on by default, so switching it off is a real change and is saved once.
    settings.setEnabled(6, false);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(settings.items[6].enabled);
}

TEST(SettingsModel, EnsureAllTypesAndEnabledItems) {
    TempHome home;
    Settings settings;
    // Assigning the list directly bypasses the rule that each kind is present; ensureAllTypes()
    // restores it.
    settings.items = {{MenuBarItemType::swapUsed, false}};
    settings.ensureAllTypes();
    // The item already there keeps its place and its off state. The ten missing kinds follow in
    // table order, each with its own default, so diskSpeed and the graphs are added switched off.
    EXPECT_EQ(describe(settings.items),
              "swapUsed:off cpuPercent:on cpuBars:on temperature:on gpuPercent:on networkSpeed:on memoryFree:on "
              "diskSpeed:off cpuGraph:off networkGraph:off memoryGraph:off");

    settings.items = {{MenuBarItemType::memoryFree, true}, {MenuBarItemType::cpuBars, false},
                      {MenuBarItemType::memoryFree, true}};
    // enabledItems() filters and keeps the order, but does not remove duplicates: memoryFree comes
    // out twice here. That each kind occurs once has to be ensured where the list is built.
    EXPECT_EQ(settings.enabledItems(),
              (std::vector<MenuBarItemType>{MenuBarItemType::memoryFree, MenuBarItemType::memoryFree}));
}

TEST(SettingsModel, HexColorStoredThenDefaultThenWhite) {
    TempHome home;
    Settings settings;
    // cpuBars is the one kind without a default colour, so the lookup falls through to white.
    EXPECT_EQ(settings.hexColor(MenuBarItemType::cpuBars), "#FFFFFF");
    EXPECT_EQ(settings.hexColor(MenuBarItemType::temperature), "#D08020");
    EXPECT_EQ(settings.hexColor(MenuBarItemType::networkSpeed), "#4090FF");
    // Ten defaults for eleven kinds; cpuBars has no entry at all, so code that looks up a default
    // has to cope with a missing key.
    EXPECT_EQ(Settings::defaultColors().size(), 10u);
    EXPECT_EQ(Settings::defaultColors().count(MenuBarItemType::cpuBars), 0u);
    int saves = 0;
    settings.onChanged = [&] { ++saves; };
    // The string is stored and returned as given, whether or not it is a colour. Code that draws
    // with it has to handle text it cannot parse.
    settings.setColor(MenuBarItemType::cpuBars, "not a colour");
    EXPECT_EQ(settings.hexColor(MenuBarItemType::cpuBars), "not a colour");
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(Settings::defaultColors().count(MenuBarItemType::cpuPercent)) << "defaults stay untouched";
}

TEST(SettingsSave, ReplacesTheFileALinkPointsToAndKeepsItsPermissions) {
    TempHome home;
    std::filesystem::create_directories(home.configDir());
    const std::string real = home.home() + "/dotfiles/meridot.conf";
    std::filesystem::create_directories(home.home() + "/dotfiles");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before its mode is changed and it is read.
    std::ofstream(real) << "[general]\ntheme=dark\n";
    ::chmod(real.c_str(), 0600);
    // The target is relative and is resolved from the directory of the link: two levels up from
    // .config/Meridot is the home. A save that resolved it from the working directory would miss
    // the real file.
    std::filesystem::create_symlink("../../dotfiles/meridot.conf", home.settingsPath());

    Settings settings;
    EXPECT_EQ(theme_name(settings.theme), "dark");
    settings.setEnabled(0, false);

    EXPECT_TRUE(std::filesystem::is_symlink(home.settingsPath())) << "the link stays a link";
    EXPECT_NE(readFile(real).find("cpuPercent=false"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type
    // that st_mode also holds. Since the file is replaced by a new one, its mode has to be carried
    // over.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // Both directories are searched, as a temporary file could have been left beside the link or
    // beside the real file.
    for (const auto& dir : {home.configDir(), home.home() + "/dotfiles"})
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos) << entry.path();
}

TEST(SettingsSave, AFailedWriteLeavesTheOldFileAndStillNotifies) {
    TempHome home;
    home.writeSettings("[general]\ntheme=light\n");
    Settings settings;
    // A directory where the temporary file would go: the new file cannot be made, even by root.
    std::filesystem::create_directories(home.configDir() + "/.settings.conf.new/blocker");
    int saves = 0;
    settings.onChanged = [&] { ++saves; };
    settings.setEnabled(0, false);
    // onChanged tells that the model changed, not that the disk did, so listeners are called even
    // when the write fails.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(readFile(home.settingsPath()), "[general]\ntheme=light\n");
    EXPECT_FALSE(settings.items[0].enabled) << "the change holds for this run";

    // No directory at all (a file stands where it would be): nothing is written, the callback still runs.
    TempHome blocked;
    // A regular file named .config stands where a directory is needed, so the settings directory
    // below it cannot be created.
    std::ofstream(blocked.home() + "/.config") << "";
    Settings orphan;
    // Adds to the counter that already stands at 1 from the first half, hence the 2 expected
    // below.
    orphan.onChanged = [&] { ++saves; };
    orphan.setColor(MenuBarItemType::swapUsed, "#000000");
    EXPECT_EQ(saves, 2);
}

// A process killed at any moment of a save leaves either the old file or the new one, whole.
TEST(SettingsSave, KillingASaveAtRandomMomentsNeverLeavesAPartialFile) {
    TempHome home;
    Settings settings;
    // Large values make each write span many pages, widening any window a torn write would have.
    const std::string longA(20000, 'A'), longB(30000, 'B');
    settings.colors["padding"] = longA;
    // Puts a complete file in place first. Otherwise a child killed before its first save ended
    // would leave no file, and the existence check in the loop would fail.
    settings.save();
    // The two complete texts are made in memory and are the only contents accepted later. Their
    // paddings differ in letter and in length, so a cut or mixed file equals neither.
    const std::string textA = settings_file::text(settings);
    settings.colors["padding"] = longB;
    const std::string textB = settings_file::text(settings);

    // The fixed seed gives the same delays on each run; where in a save the signal lands still
    // depends on scheduling.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMicros(0, 4000);
    int killedMidway = 0;
    for (int round = 0; round < 150; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child loops until it is killed and so never returns into the test runner. It
            // starts with longB and then alternates, so successive saves have different contents.
            // Its changes to settings stay in its own copy of the memory.
            for (bool b = true;; b = !b) {
                settings.colors["padding"] = b ? longB : longA;
                settings.save();
            }
        }
        ::usleep(static_cast<useconds_t>(delayMicros(random)));
        ::kill(child, SIGKILL);
        // Waiting reaps the child and makes certain that it has ended before the file is examined;
        // otherwise it could still be replacing the file during the checks.
        int status = 0;
        ::waitpid(child, &status, 0);
        // Adds one when the child was ended by a signal. The total of 150 at the end confirms that
        // no child left the loop by exiting.
        killedMidway += WIFSIGNALED(status);

        ASSERT_TRUE(std::filesystem::exists(home.settingsPath())) << "round " << round;
        const std::string text = readFile(home.settingsPath());
        // Prints just the size on failure, since the text itself is over 20000 characters long.
        ASSERT_TRUE(text == textA || text == textB) << "round " << round << ": " << text.size() << " bytes";
    }
    EXPECT_EQ(killedMidway, 150);

    // A temporary file a killed save left behind is taken over, not piled up.
    settings.save();
    // Counts what is in the directory, so that both a leftover temporary file and a missing
    // settings file are noticed.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.configDir())) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), "settings.conf");
    }
    EXPECT_EQ(entries, 1);
}

TEST(SettingsSave, AFailedSaveIsReportedAndTriedAgainAtTheNextChange) {
    TempHome home;
    std::filesystem::create_directories(home.home() + "/.config");
    std::ofstream(home.configDir()) << "";  // a file where the directory belongs: fails for root too
    Settings settings;
    int statuses = 0;
    settings.onSaveStatus = [&] { ++statuses; };
    // Capturing has to start before the change that fails, because the message is written during
    // the save.
    testing::internal::CaptureStderr();
    settings.setEnabled(0, false);
    const std::string said = testing::internal::GetCapturedStderr();
    // ENOTDIR is the error for a path that leads through something that is not a directory, here
    // the regular file made above. saveError has the bare reason, while stderr also names the
    // program and the path.
    EXPECT_EQ(settings.saveError, std::strerror(ENOTDIR));
    EXPECT_EQ(said, "Meridot: settings could not be saved to " + home.settingsPath() + ": " + std::strerror(ENOTDIR) +
                        "\n");
    EXPECT_EQ(statuses, 1);

    // With the obstacle gone the next save can create the directory itself.
    std::filesystem::remove(home.configDir());
    settings.setEnabled(1, false);
    // A successful save clears the earlier error. onSaveStatus runs for it as well, so a notice
    // that is on display can be taken down.
    EXPECT_EQ(settings.saveError, "");
    EXPECT_EQ(statuses, 2);
    EXPECT_NE(readFile(home.settingsPath()).find("cpuPercent=false\ncpuBars=false\n"), std::string::npos)
        << "the next save writes both changes";
}

// Without HOME the settings once went to /tmp/Meridot, where another user could make the directory first,
// plant a file and then swap it for a link to the user's ~/.bashrc.
TEST(SettingsSafety, ADirectoryOthersMayWriteIsNeitherReadNorWritten) {
    TempHome home;
    home.writeSettings(lines({"[general]", "theme=dark", "[colors]", "cpuPercent=$(touch /tmp/owned)"}));
    ::chmod(home.configDir().c_str(), 01777);
    // The complaint is made while the constructor reads, so capturing starts before the model
    // exists. The directory now has mode 01777: anyone may create files in it, and the sticky bit
    // does not make it acceptable.
    testing::internal::CaptureStderr();
    Settings settings;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is not owned by you or is writable by others"),
              std::string::npos);
    EXPECT_EQ(theme_name(settings.theme), "auto") << "the planted file is not read";
    EXPECT_TRUE(settings.colors.empty());
    settings.setEnabled(0, false);
    // The refusal at saving gives the same reason as the one at reading, with the directory in
    // front, and the change stays in memory.
    EXPECT_EQ(settings.saveError, home.configDir() + " is not owned by you or is writable by others");
    EXPECT_EQ(readFile(home.settingsPath()), lines({"[general]", "theme=dark", "[colors]", "cpuPercent=$(touch /tmp/owned)"}));
}

TEST(SettingsSafety, ADirectoryOrLinkOfAnotherUserIsNotUsed) {
    if (::getuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    {
        SCOPED_TRACE("a link that another user put at the settings path is replaced, not followed");
        TempHome home;
        std::filesystem::create_directories(home.configDir());
        const std::string victim = home.home() + "/.bashrc";
        std::ofstream(victim) << "echo hello\n";
        std::filesystem::create_symlink(victim, home.settingsPath());
        // lchown changes the owner of the link itself. chown would follow it and give away the
        // target, so the case would no longer be about a link of another user.
        ASSERT_EQ(::lchown(home.settingsPath().c_str(), 65534, 65534), 0);
        Settings settings;
        settings.setColor(MenuBarItemType::cpuPercent, "#000000");
        EXPECT_EQ(settings.saveError, "");
        EXPECT_EQ(readFile(victim), "echo hello\n");
        // Contrast with a link of the user's own, which is followed and stays a link: here a
        // regular file with the new settings takes its place and the target keeps its text.
        EXPECT_FALSE(std::filesystem::is_symlink(home.settingsPath()));
        EXPECT_NE(readFile(home.settingsPath()).find("cpuPercent=#000000"), std::string::npos);
    }
    {
        SCOPED_TRACE("a settings directory of another user");
        TempHome home;
        home.writeSettings(lines({"[general]", "theme=dark"}));
        ASSERT_EQ(::chown(home.configDir().c_str(), 65534, 65534), 0);
        testing::internal::CaptureStderr();
        Settings settings;
        // The text is not needed, but the call ends the capture; a second capture may not begin
        // while one is active.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(theme_name(settings.theme), "auto");
        settings.setEnabled(0, false);
        // Root may write into a directory whoever owns it, so the refusal has to come from an
        // ownership check and not from the system's permissions.
        EXPECT_FALSE(settings.saveError.empty());
        EXPECT_EQ(readFile(home.settingsPath()), lines({"[general]", "theme=dark"}));
    }
}

TEST(SettingsSafety, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
    const std::string head = lines({"[general]", "theme=dark"});
    // Gives a text of exactly the requested size: the head, a '#', the filler and a line feed. The
    // 2 accounts for the '#' and the line feed. The head has 21 bytes, so 1048576 needs 1048553
    // filler characters. The filler is a comment line and changes no setting. The size must be at
    // least the head plus 2, or the unsigned subtraction wraps round.
    auto padded = [&](std::size_t size) { return head + "#" + std::string(size - head.size() - 2, 'x') + "\n"; };
    struct Case {
        const char* rule;
        std::function<void(const TempHome&)> plant;
        const char* theme;
    };
    // The planted text says dark and the default is auto, so the theme alone tells whether the
    // file was read.
    const Case cases[] = {
        {"exactly 1 MiB is read", [&](const TempHome& h) { h.writeSettings(padded(settings_file::maxBytes)); }, "dark"},
        {"one byte more is not", [&](const TempHome& h) { h.writeSettings(padded(settings_file::maxBytes + 1)); },
         "auto"},
        {"a link to /dev/zero would be read without end",
         [](const TempHome& h) {
             // /dev/zero never reaches an end of file, so its type has to be checked before
             // reading; waiting to see whether the limit is passed would be a different rule.
             std::filesystem::create_directories(h.configDir());
             std::filesystem::create_symlink("/dev/zero", h.settingsPath());
         },
         "auto"},
        {"a directory", [](const TempHome& h) { std::filesystem::create_directories(h.settingsPath()); }, "auto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TempHome home;
        c.plant(home);
        testing::internal::CaptureStderr();
        Settings settings;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(theme_name(settings.theme), c.theme);
    }

    // A FIFO blocked the start until someone wrote to it. Here a writer stands by for two seconds: a
    // reader that waits for it gets "theme=dark", one that never opens the FIFO for reading gets nothing.
    TempHome home;
    std::filesystem::create_directories(home.configDir());
    ASSERT_EQ(::mkfifo(home.settingsPath().c_str(), 0600), 0);
    // The reader may open and close the FIFO between the writer's open and its write: that write
    // then raises SIGPIPE, which must not end the test.
    struct sigaction ignore {}, before {};
    // Ignoring the signal makes such a write fail with an error instead of ending the process. The
    // old action is kept in "before" and set again after the thread has ended.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    // Path and text are copied into the thread. Nothing between here and join() may return early,
    // because destroying a thread that has not been joined ends the program.
    std::thread writer([path = home.settingsPath(), head] {
        for (int tries = 0; tries < 200; ++tries) {
            // Opening a FIFO for writing with O_NONBLOCK fails at once while nobody has it open
            // for reading. That is why the loop tries again: 200 times with 10 milliseconds
            // between, about two seconds.
            int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                (void)!::write(fd, head.data(), head.size());
                ::close(fd);
                return;
            }
            ::usleep(10000);
        }
    });
    testing::internal::CaptureStderr();
    Settings settings;
    const std::string said = testing::internal::GetCapturedStderr();
    // When the model never opens the FIFO for reading, this waits out the remaining tries. It has
    // to come before SIGPIPE gets its old action back, as the thread may still write until then.
    writer.join();
    ::sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ(theme_name(settings.theme), "auto");
    EXPECT_NE(said.find("is not a regular file of at most 1 MiB"), std::string::npos);
}

TEST(SettingsSafety, ThousandsOfItemLinesGiveEachKindOnce) {
    TempHome home;
    std::string text = "[items]\nmemoryFree=false\n";
    // Even numbers give 5000 different unknown keys and odd ones 5000 repeats of cpuPercent.
    // Neither may make the list longer than its eleven kinds, and memoryFree keeps the first place
    // and the off state from its line.
    for (int i = 0; i < 10000; ++i) text += i % 2 ? "cpuPercent=true\n" : "key" + std::to_string(i) + "=true\n";
    home.writeSettings(text);
    Settings settings;
    EXPECT_EQ(describe(settings.items),
              "memoryFree:off cpuPercent:on cpuBars:on temperature:on gpuPercent:on networkSpeed:on swapUsed:on "
              "diskSpeed:off cpuGraph:off networkGraph:off memoryGraph:off");
}

// The next start reads at most settings_file::maxBytes and otherwise runs with the defaults: a save that would
// write more is refused, the change taken back and the reason kept for the page's notice.
TEST(SettingsSave, NeverWritesMoreThanTheNextStartReads) {
    // The two rows sit on either side of the limit: a text of exactly maxBytes is still saved, one
    // byte more is refused.
    const struct {
        std::size_t extra;  // bytes past a text of exactly maxBytes
        bool saved;
    } rows[] = {{0, true}, {1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "maxBytes + " << row.extra);
        TempHome home;
        Settings settings;
        // An empty colour still gets its line "pad=", so the text kept below already includes the
        // key and the line feed.
        settings.colors["pad"] = "";
        settings.save();
        const std::string kept = readFile(home.settingsPath());
        // Since the "pad=" line is already counted, each filler character adds exactly one byte.
        // Filling up the difference gives maxBytes, and extra then decides whether the text is
        // over it.
        const std::size_t padding = settings_file::maxBytes - kept.size() + row.extra;
        int statuses = 0;
        // Set after the first save, so the count covers just the second one. It is 1 in both rows,
        // as a refusal is reported like a success.
        settings.onSaveStatus = [&] { ++statuses; };
        testing::internal::CaptureStderr();
        settings.colors["pad"] = std::string(padding, 'x');
        settings.save();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(statuses, 1);
        Settings reread;
        if (row.saved) {
            EXPECT_EQ(settings.saveError, "");
            EXPECT_EQ(readFile(home.settingsPath()).size(), settings_file::maxBytes);
            EXPECT_EQ(reread.colors["pad"].size(), padding) << "read back at the next start";
        } else {
            // Compared through the translation key, so the check does not depend on the language
            // the tests run in.
            EXPECT_EQ(settings.saveError, L10n::tr("settings.saveTooLarge"));
            EXPECT_NE(said.find(L10n::tr("settings.saveTooLarge")), std::string::npos);
            EXPECT_EQ(readFile(home.settingsPath()), kept) << "nothing written";
            // The model returns to what was last saved. This differs from a write that fails on
            // disk, where the change stays in memory for this run: a text that is too large would
            // fail again at each later save.
            EXPECT_EQ(settings.colors["pad"], "") << "the change is taken back";
            EXPECT_EQ(reread.colors["pad"], "");
        }
    }

    // A file just under the limit that reads fine but is written back longer (every kind listed, the usual
    // keys added): each change is refused, and the file stays as it was, readable at the next start.
    TempHome home;
    const std::string head = lines({"[general]", "theme=dark", "[colors]"});
    // "pad=" and the line feed take 5 of the 20 bytes held back, so the file ends 15 bytes below
    // the limit. A save adds useIcons, autostart and the item list, far more than 15 bytes, and so
    // exceeds it even for a small change.
    home.writeSettings(head + "pad=" + std::string(settings_file::maxBytes - head.size() - 20, 'x') + "\n");
    const std::string original = readFile(home.settingsPath());
    ASSERT_LT(original.size(), settings_file::maxBytes);
    Settings settings;
    ASSERT_EQ(theme_name(settings.theme), "dark");
    testing::internal::CaptureStderr();
    // Turning an item off is a change of one value, yet it is refused because the size of the
    // whole text counts, not that of the change.
    settings.setEnabled(0, false);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.saveError, L10n::tr("settings.saveTooLarge"));
    EXPECT_TRUE(settings.items[0].enabled) << "the change is taken back";
    EXPECT_EQ(readFile(home.settingsPath()), original);
    Settings next;
    EXPECT_EQ(theme_name(next.theme), "dark") << "the next start still reads every setting";
}

TEST(SettingsFile, MergeKeepsTheirEntriesWhereOursDidNotChange) {
    const std::string base = lines({"[general]", "theme=auto", "language=de", "[items]", "cpuPercent=true",
                                    "swapUsed=true", "[colors]", "memoryFree=#111111"});
    // Entries are compared with base to see which side changed them. In the second row both
    // changed theme, so our dark wins; language is missing from ours alone and goes; memoryFree
    // changed only in theirs and becomes #222222. The order of the items counts as a separate
    // change: in the third row our order is combined with their cpuPercent=false, and in the
    // fourth their order is kept with both switches applied. The merged text has sorted sections
    // and keys, but the items keep their order.
    const struct {
        const char* rule;
        std::string ours, theirs, merged;
    } rows[] = {
        {"their edit stays beside our change",
         lines({"[general]", "theme=light", "language=de", "[items]", "cpuPercent=true", "swapUsed=true", "[colors]",
                "memoryFree=#111111"}),
         lines({"[general]", "theme=auto", "language=fr", "[items]", "cpuPercent=true", "swapUsed=true", "[colors]",
                "memoryFree=#111111", "swapUsed=teal"}),
         lines({"[colors]", "memoryFree=#111111", "swapUsed=teal", "[general]", "language=fr", "theme=light", "[items]",
                "cpuPercent=true", "swapUsed=true"})},
        {"the same key changed on both sides: ours wins; a key we left out goes",
         lines({"[general]", "theme=dark", "[items]", "cpuPercent=true", "swapUsed=true", "[colors]",
                "memoryFree=#111111"}),
         lines({"[general]", "theme=light", "language=de", "[items]", "cpuPercent=true", "swapUsed=true", "[colors]",
                "memoryFree=#222222"}),
         lines({"[colors]", "memoryFree=#222222", "[general]", "theme=dark", "[items]", "cpuPercent=true",
                "swapUsed=true"})},
        {"our new order of the items, their switch of one",
         lines({"[general]", "theme=auto", "language=de", "[items]", "swapUsed=true", "cpuPercent=true", "[colors]",
                "memoryFree=#111111"}),
         lines({"[general]", "theme=auto", "language=de", "[items]", "cpuPercent=false", "swapUsed=true", "[colors]",
                "memoryFree=#111111"}),
         lines({"[colors]", "memoryFree=#111111", "[general]", "language=de", "theme=auto", "[items]", "swapUsed=true",
                "cpuPercent=false"})},
        {"each side switched another item; their order stays",
         lines({"[general]", "theme=auto", "language=de", "[items]", "cpuPercent=false", "swapUsed=true", "[colors]",
                "memoryFree=#111111"}),
         lines({"[general]", "theme=auto", "language=de", "[items]", "swapUsed=false", "cpuPercent=true", "[colors]",
                "memoryFree=#111111"}),
         lines({"[colors]", "memoryFree=#111111", "[general]", "language=de", "theme=auto", "[items]", "swapUsed=false",
                "cpuPercent=false"})},
    };
    for (const auto& row : rows) EXPECT_EQ(settings_file::merge(base, row.ours, row.theirs), row.merged) << row.rule;
}

// A hand edit while Meridot runs used to be overwritten by the next save without a word.
TEST(SettingsSave, AHandEditMadeWhileRunningIsReadAgainAndKept) {
    const struct {
        const char* how;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*edit)(const std::string& path, const std::string& text);
    } rows[] = {
        {"written in place", [](const std::string& path, const std::string& text) {
             // Truncating and writing keeps the same inode; the rename in the other row puts a new
             // inode at the path. A change has to be noticed in both cases.
             std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
         }},
        {"a new file renamed over it", [](const std::string& path, const std::string& text) {
             std::ofstream(path + "~", std::ios::binary) << text;
             std::filesystem::rename(path + "~", path);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        TempHome home;
        Settings settings;
        settings.setColor(MenuBarItemType::swapUsed, "#000000");
        std::string text = readFile(home.settingsPath());
        // Replaces the 10 characters of "theme=auto" with as many, so this part of the edit does
        // not alter the size.
        text.replace(text.find("theme=auto"), 10, "theme=dark");
        // The colours are the last section of the written file, so a line appended at the end
        // belongs to them.
        text += "memoryFree=teal\n";
        ::usleep(20000);  // past the file system's time granularity
        row.edit(home.settingsPath(), text);

        // The model still holds the state from before the edit. This save has to notice the newer
        // file, take over its theme and new colour, and then apply the one change made here.
        settings.setEnabled(0, false);
        EXPECT_EQ(settings.saveError, "");
        EXPECT_EQ(theme_name(settings.theme), "dark") << "the model follows the edit";
        Settings reread;
        EXPECT_EQ(theme_name(reread.theme), "dark") << "the user's edit is kept";
        EXPECT_EQ(reread.colors["memoryFree"], "teal");
        EXPECT_EQ(reread.colors["swapUsed"], "#000000");
        EXPECT_FALSE(reread.items[0].enabled) << "and the change applied";
    }

    // The same size and the same inode: only the modification time tells.
    TempHome home;
    Settings settings;
    settings.save();
    std::string text = readFile(home.settingsPath());
    text.replace(text.find("theme=auto"), 10, "theme=dark");
    ::usleep(20000);
    // auto and dark are equally long and the file is rewritten in place, so a check of size and
    // inode alone would see no difference.
    std::ofstream(home.settingsPath(), std::ios::binary | std::ios::trunc) << text;
    settings.setColor(MenuBarItemType::swapUsed, "#000000");
    EXPECT_NE(readFile(home.settingsPath()).find("theme=dark"), std::string::npos);

    // Removed by hand: the change goes onto the defaults, not onto what the file said before.
    home.writeSettings(lines({"[general]", "theme=light"}));
    // A fresh model, so that it has read theme=light and remembers this file before it is removed.
    Settings edited;
    ASSERT_EQ(theme_name(edited.theme), "light");
    std::filesystem::remove(home.settingsPath());
    edited.setEnabled(1, false);
    Settings afterRemoval;
    // Writing out the model as it stood would bring light back. A missing file counts as an edit
    // that took the entries away, so the theme returns to auto while the new change is still
    // saved.
    EXPECT_EQ(theme_name(afterRemoval.theme), "auto");
    EXPECT_FALSE(afterRemoval.items[1].enabled);
}

// The warning levels, the temperature's hide-below level and the notifications switch: their defaults where
// the file says nothing, a level only within the bounds the settings page offers, and nothing written while
// a value is at its default.
TEST(SettingsFile, WarningLevelsHaveDefaultsBoundsAndAreWrittenOnlyWhenChanged) {
    using Levels = std::array<std::optional<int>, 4>;  // CPU, temperature, memory, swap
    // An empty optional means that the level is off. That is the default for the CPU, while the
    // other three start with a number.
    const Levels defaults{std::nullopt, 85, 90, 50};
    struct Case {
        const char* rule;
        std::string text;
        Levels levels;
        std::optional<int> hideBelow;
        bool notifications;
    };
    // A rejected value gives the default and does not turn the level off: memoryWarning=9 lies
    // below the lowest level, 10, and so becomes 90. Only the exact word "off" switches a level
    // off; "OFF" counts as a bad value.
    const Case cases[] = {
        {"none in the file: CPU off, 85 degrees, 90 and 50 %", lines({"[general]", "theme=auto"}), defaults,
         std::nullopt, false},
        {"levels within their bounds",
         lines({"[general]", "cpuWarning=95", "temperatureWarning=70", "memoryWarning=80", "swapWarning=10",
                "temperatureHideBelow=60", "notifications=true"}),
         {95, 70, 80, 10}, 60, true},
        {"off turns a level off", lines({"[general]", "temperatureWarning=off", "swapWarning=off"}),
         {std::nullopt, std::nullopt, 90, std::nullopt}, std::nullopt, false},
        {"out of bounds or not a whole number: the default",
         lines({"[general]", "cpuWarning=101", "temperatureWarning=-5", "memoryWarning=9", "swapWarning=50%",
                "temperatureHideBelow=999"}),
         defaults, std::nullopt, false},
        {"blanks, signs, decimals and other words are no level",
         lines({"[general]", "cpuWarning= 90", "temperatureWarning=+70", "memoryWarning=80.5", "swapWarning=OFF",
                "temperatureHideBelow=", "notifications=yes"}),
         defaults, std::nullopt, false},
        {"the highest and lowest levels are taken",
         lines({"[general]", "cpuWarning=100", "temperatureWarning=120", "memoryWarning=10", "swapWarning=100",
                "temperatureHideBelow=30"}),
         {100, 120, 10, 100}, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TempHome home;
        home.writeSettings(c.text);
        Settings settings;
        EXPECT_EQ(settings.warningLevels, c.levels);
        EXPECT_EQ(settings.temperatureHideBelow, c.hideBelow);
        EXPECT_EQ(settings.notifications, c.notifications);

        // What is read is written as read, and read back the same.
        settings.save();
        // Keys at their default have no line in the saved file, so the reread finds the same
        // values partly from the text and partly from the defaults.
        Settings reread;
        EXPECT_EQ(reread.warningLevels, c.levels);
        EXPECT_EQ(reread.temperatureHideBelow, c.hideBelow);
        EXPECT_EQ(reread.notifications, c.notifications);
    }

    TempHome home;
    Settings settings;
    settings.save();
    const std::string untouched = readFile(home.settingsPath());
    // "Warning" is part of the names of all four level keys, so one search covers them.
    for (const char* key : {"Warning", "temperatureHideBelow", "notifications"})
        EXPECT_EQ(untouched.find(key), std::string::npos) << key << " is left out at its default";
    // Off is not the default for the temperature, so it has to be written as "off". Leaving the
    // line out would bring back 85 at the next start.
    settings.warningLevels[1].reset();
    settings.warningLevels[0] = 80;
    settings.notifications = true;
    settings.save();
    const std::string changed = readFile(home.settingsPath());
    // The line feeds on both sides make the search match a whole line, so 80 cannot match the
    // start of a longer number.
    for (const char* line : {"\ncpuWarning=80\n", "\ntemperatureWarning=off\n", "\nnotifications=true\n"})
        EXPECT_NE(changed.find(line), std::string::npos) << line;
    EXPECT_EQ(changed.find("memoryWarning"), std::string::npos);
}

TEST(SettingsFile, GraphWidthAndTheSquaresGraphHaveDefaultsBoundsAndAreWrittenOnlyWhenChanged) {
    struct Case {
        const char* rule;
        std::string text;
        int width;
        bool squareGraph;
    };
    // Widths from 16 to 200 are taken; 15 and 201 give the default 40 and are not moved to the
    // nearest bound. The square shows the graph only for the exact word "cpuGraph", so "CPUGRAPH"
    // means bars.
    const Case cases[] = {
        {"none in the file: 40 pixels, bars in the square", lines({"[general]", "theme=auto"}), 40, false},
        {"a width within bounds; the square's graph", lines({"[general]", "graphWidth=100", "squareShows=cpuGraph"}),
         100, true},
        {"the bounds themselves", lines({"[general]", "graphWidth=16"}), 16, false},
        {"the highest", lines({"[general]", "graphWidth=200"}), 200, false},
        {"out of bounds: the default", lines({"[general]", "graphWidth=15"}), 40, false},
        {"too wide: the default", lines({"[general]", "graphWidth=201", "squareShows=bars"}), 40, false},
        {"no whole number, or off: the default; another word is the bars",
         lines({"[general]", "graphWidth=off", "graphWidth=50px", "squareShows=CPUGRAPH"}), 40, false},
        {"blanks and signs are no width", lines({"[general]", "graphWidth= 60", "graphWidth=+60"}), 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TempHome home;
        home.writeSettings(c.text);
        Settings settings;
        EXPECT_EQ(settings.graphWidth, c.width);
        EXPECT_EQ(settings.squareCpuGraph, c.squareGraph);
        // Saving and reading again must give the same values, whether they were written out or
        // left out as defaults.
        settings.save();
        Settings reread;
        EXPECT_EQ(reread.graphWidth, c.width);
        EXPECT_EQ(reread.squareCpuGraph, c.squareGraph);
    }

    TempHome home;
    Settings settings;
    // Compares with the colour in the table of kinds, so changing a default colour there does not
    // need a change here.
    for (MenuBarItemType kind : {MenuBarItemType::cpuGraph, MenuBarItemType::networkGraph, MenuBarItemType::memoryGraph})
        EXPECT_EQ(settings.hexColor(kind), std::string(findItemKind(kind)->defaultColor));
    settings.save();
    const std::string untouched = readFile(home.settingsPath());
    for (const char* key : {"graphWidth", "squareShows"})
        EXPECT_EQ(untouched.find(key), std::string::npos) << key << " is left out at its default";
    // These two fields are not saved by the assignment; the save made by moveItem() below writes
    // them along with the new order.
    settings.graphWidth = 120;
    settings.squareCpuGraph = true;
    // Index 9 is valid only while the table keeps its order. The test stops here rather than move
    // another kind and fail in confusing ways later.
    ASSERT_EQ(settings.items[9].type, MenuBarItemType::networkGraph);
    settings.moveItem(9, 0);
    // After the move networkGraph is at index 0, so this switches on the graph and not cpuPercent.
    settings.setEnabled(0, true);
    settings.setColor(MenuBarItemType::networkGraph, "#123456");
    const std::string changed = readFile(home.settingsPath());
    // Including the section header in the item line shows that networkGraph comes first in the
    // list. The last entry is its colour line, which has the same key in another section.
    for (const char* line : {"\ngraphWidth=120\n", "\nsquareShows=cpuGraph\n", "[items]\nnetworkGraph=true\n",
                             "\nnetworkGraph=#123456\n"})
        EXPECT_NE(changed.find(line), std::string::npos) << line;
    Settings reread;
    EXPECT_EQ(reread.graphWidth, 120);
    EXPECT_TRUE(reread.squareCpuGraph);
    // The move shifts the kinds before it down by one and leaves the others in order; the two
    // other graphs stay off.
    EXPECT_EQ(describe(reread.items),
              "networkGraph:on cpuPercent:on cpuBars:on temperature:on gpuPercent:on networkSpeed:on memoryFree:on "
              "swapUsed:on diskSpeed:off cpuGraph:off memoryGraph:off");
    EXPECT_EQ(reread.hexColor(MenuBarItemType::networkGraph), "#123456");
}
