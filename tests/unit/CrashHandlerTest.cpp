#include "crash/CrashHandler.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "MetricsTestSupport.h"
#include "SettingsTestSupport.h"

using settings_test::readFile;

namespace {

// Whatever follows the last newline becomes a line of its own, so text ending in a newline yields
// a final empty string: "a\n" gives "a" and "". The report test counts on that when it indexes
// from the end.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    out.push_back(text.substr(start));
    return out;
}

// Goes through a real descriptor because write_report takes one, and reads the file back before
// the temporary directory leaves scope.
std::string written(int signal, const crash::ReportContext& context) {
    metrics_test::TempTree dir;
    const std::string path = dir.root() + "/report.txt";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    crash::write_report(fd, signal, context);
    ::close(fd);
    return readFile(path);
}

std::string percentDecoded(const std::string& text) {
    char* decoded = g_uri_unescape_string(text.c_str(), nullptr);
    // GLib returns null for a malformed escape; the marker turns that into a readable mismatch,
    // since a std::string must not be built from null.
    std::string out = decoded ? decoded : "<invalid>";
    g_free(decoded);
    return out;
}

void writeScript(const std::string& path, const std::string& text) {
    // The stream has to be closed before the script is run, as Linux refuses to execute a file
    // still open for writing. The temporary closes at the end of this statement.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0755);
}

}  // namespace

TEST(CrashHandler, SignalTexts) {
    EXPECT_STREQ(crash::signal_text(SIGILL), "SIGILL (Illegal instruction)");
    EXPECT_STREQ(crash::signal_text(SIGTRAP), "SIGTRAP (fatal GLib error)");
    EXPECT_STREQ(crash::signal_text(SIGABRT), "SIGABRT (Abort)");
    EXPECT_STREQ(crash::signal_text(SIGBUS), "SIGBUS (Bus error)");
    EXPECT_STREQ(crash::signal_text(SIGFPE), "SIGFPE (Floating point exception)");
    EXPECT_STREQ(crash::signal_text(SIGSEGV), "SIGSEGV (Segmentation fault)");
    // A signal outside the table gives an empty text and not null, which EXPECT_STREQ tells apart.
    EXPECT_STREQ(crash::signal_text(SIGTERM), "");
}

TEST(CrashHandler, GermanWhenAnyOfTheLanguageVariablesBeginsWithDe) {
    struct Case {
        const char *lang, *lcAll, *language;
        bool german;
    };
    // Null stands for an unset variable and must be accepted in each position. Matching is by
    // lower-case prefix: "d" is too short, and "fr:de" begins with French.
    const Case cases[] = {
        {"de_DE.UTF-8", nullptr, nullptr, true},
        {"en_US.UTF-8", nullptr, "de", true},
        {"en_US.UTF-8", "de_CH.UTF-8", nullptr, true},
        {"fr_FR.UTF-8", nullptr, nullptr, false},
        {nullptr, nullptr, nullptr, false},
        {"", "", "", false},
        {"d", nullptr, "fr:de", false},  // only the start of a value counts
        {"DE_de", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang ? c.lang : "-") + " " + (c.lcAll ? c.lcAll : "-") + " " +
                     (c.language ? c.language : "-"));
        EXPECT_EQ(crash::prefers_german(c.lang, c.lcAll, c.language), c.german);
    }
}

TEST(CrashHandler, TimeIsUtcAndEmptyWhenItCannotBeConverted) {
    char text[32];
    crash::format_time(1797506553, text);
    EXPECT_STREQ(text, "2026-12-17 11:22:33 UTC");
    crash::format_time(0, text);
    EXPECT_STREQ(text, "1970-01-01 00:00:00 UTC");
    // The buffer still holds the 1970 text from the call before, so an empty result proves that a
    // failed conversion clears it.
    crash::format_time(LLONG_MAX, text);  // past any struct tm year
    EXPECT_STREQ(text, "");
}

TEST(CrashHandler, ReportLinesInOrder) {
    struct utsname system;
    ASSERT_EQ(::uname(&system), 0);
    const std::string systemLine =
        std::string("System: ") + system.sysname + " " + system.release + " " + system.machine;

    struct Case {
        crash::ReportContext context;
        const char* desktop;
        const char* snap;
    };
    // Null and empty differ: a null desktop prints "unknown" and a null snap version "no", while
    // empty strings print as they are and leave "Desktop:  (unknown)" with two spaces, and "(v)".
    const Case cases[] = {
        {{"2026-12-17 11:22:33 UTC", "GNOME", "wayland", nullptr}, "Desktop: GNOME (wayland)", "Snap: no"},
        {{"2026-12-17 11:22:33 UTC", nullptr, "wayland", "1.2"}, "Desktop: unknown (wayland)", "Snap: yes (v1.2)"},
        // Set but empty contributes nothing.
        {{"2026-12-17 11:22:33 UTC", "", nullptr, ""}, "Desktop:  (unknown)", "Snap: yes (v)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        const std::string text = written(SIGSEGV, c.context);
        const auto got = lines(text);
        // Ends the test before a short report is indexed out of range, and keeps the unsigned
        // subtraction below from wrapping.
        ASSERT_GT(got.size(), 12u);
        EXPECT_EQ(got[0], "=== Meridot Crash Report ===");
        EXPECT_EQ(got[1], "Version: 1.10");
        EXPECT_EQ(got[2], "Signal: SIGSEGV (Segmentation fault) (11)");
        EXPECT_EQ(got[3], "Time: 2026-12-17 11:22:33 UTC");
        EXPECT_EQ(got[4], systemLine);
        EXPECT_EQ(got[5], c.desktop);
        EXPECT_EQ(got[6], c.snap);
        EXPECT_EQ(got[7], "");
        EXPECT_EQ(got[8], "Backtrace:");
        // The frames, at most 32, then an empty line and the end mark.
        ASSERT_GE(got.size(), 13u);
        EXPECT_EQ(got[got.size() - 1], "");
        EXPECT_EQ(got[got.size() - 2], "=== End Report ===");
        EXPECT_EQ(got[got.size() - 3], "");
        // Nine lines stand before the frames, indexes 0 to 8, and three after them: the blank
        // line, the end mark and the empty rest. Thirteen lines therefore mean one frame.
        const std::size_t frames = got.size() - 3 - 9;
        EXPECT_GE(frames, 1u);
        EXPECT_LE(frames, 32u);
    }
}

// The mail step's script with stand-ins for zenity (prints a prepared text,
// ends with a prepared status) and xdg-open (records its argument).
TEST(CrashHandler, MailScriptAppendsExactlyWhatWasTypedAndSendsOnlyOnAccept) {
    struct Case {
        const char* typed;
        int status;
        bool sent;
    };
    const Case cases[] = {
        {"It said \"boom\" & 'bang' $HOME `id` $(id) 100% \\n ü\n\n", 0, true},  // trailing newlines kept
        {"", 0, true},
        {"whatever", 1, false},  // cancel, or the window closed
        {"", 5, false},          // zenity failed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        metrics_test::TempTree dir;
        const std::string root = dir.root();
        // The directory's own name carries quotes and a substitution.
        const std::string reportDir = root + "/it's \"x\" $(touch pwned) `touch pwned`";
        ASSERT_EQ(::mkdir(reportDir.c_str(), 0700), 0);
        const std::string report = reportDir + "/Meridot_crash.txt";
        // The two bytes are not valid UTF-8, so any step that converts the text instead of copying
        // it would alter them.
        const std::string original = "=== Meridot Crash Report ===\nbytes \xff\xfe stay bytes\n";
        std::ofstream(report) << original;
        std::ofstream(root + "/typed") << c.typed;
        // Records one argument per line and then the display variables. The form without a colon
        // prints "unset" only for a variable that does not exist, so one that was set but empty
        // would show as a blank line.
        writeScript(root + "/zenity",
                    "#!/bin/sh\nprintf '%s\\n' \"$@\" \"$DISPLAY\" \"${WAYLAND_DISPLAY-unset}\" \"$XAUTHORITY\" "
                    "> \"$TEST_DIR/zenity-args\"\ncat \"$TEST_DIR/typed\"\nexit " +
                        std::to_string(c.status) + "\n");
        // Without a call to xdg-open no uri file appears, which is how a cancelled dialog is
        // recognised.
        writeScript(root + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$TEST_DIR/uri\"\n");

        const std::string path = "PATH=" + root + ":/usr/bin:/bin";
        const std::string testDir = "TEST_DIR=" + root;
        // With bash -c, the word after the script becomes $0, so the report path is $1 and the
        // rest follow in order. The order here has to match the script's.
        const char* argv[] = {"/bin/bash", "-c", crash::mail_script, "meridot-crash", report.c_str(),
                              "Title \"$(id)\"", "Send", "Don't send", "Meridot Crash: SIGSEGV (x) - now",
                              "crash@example.org", "DISPLAY=:77", "", "XAUTHORITY=/x y/'z'", nullptr};
        // This is the child's whole environment; no display variable of the test session can leak
        // in and hide a missing assignment.
        const char* envp[] = {path.c_str(), testDir.c_str(), "LANG=C.UTF-8", nullptr};
        int status = -1;
        GError* error = nullptr;
        ASSERT_TRUE(g_spawn_sync(root.c_str(), const_cast<char**>(argv), const_cast<char**>(envp), G_SPAWN_DEFAULT,
                                 nullptr, nullptr, nullptr, nullptr, &status, &error));
        EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "the script always ends with status 0";

        EXPECT_EQ(readFile(root + "/zenity-args"),
                  "--text-info\n--editable\n--width=500\n--height=250\n--title=Title \"$(id)\"\n"
                  "--ok-label=Send\n--cancel-label=Don't send\n"
                  // The display variables as handed over; an empty one is left unset.
                  ":77\nunset\n/x y/'z'\n");
        EXPECT_FALSE(std::ifstream(root + "/pwned").good());
        // Accepting with nothing typed still adds the heading; a cancelled or failed dialog leaves
        // the report byte for byte as it was.
        const std::string expected = c.sent ? original + "\nUser description:\n" + c.typed : original;
        EXPECT_EQ(readFile(report), expected);
        if (!c.sent) {
            EXPECT_FALSE(std::ifstream(root + "/uri").good());
            continue;
        }
        const std::string uri = readFile(root + "/uri");
        const std::string prefix = "mailto:crash@example.org?subject=";
        ASSERT_EQ(uri.compare(0, prefix.size(), prefix), 0) << uri;
        const std::size_t body = uri.find("&body=");
        ASSERT_NE(body, std::string::npos);
        EXPECT_EQ(uri.substr(prefix.size(), body - prefix.size()), "Meridot%20Crash%3A%20SIGSEGV%20%28x%29%20-%20now");
        // The 6 is the length of "&body=". A raw ampersand, quote or newline in the body would cut
        // or break the address, so only plain characters and percent escapes may remain.
        EXPECT_EQ(uri.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-~/%",
                                        body + 6),
                  std::string::npos);
        // Decoding has to give back the whole report with the description, including the invalid
        // bytes and the trailing newlines.
        EXPECT_EQ(percentDecoded(uri.substr(body + 6)), expected);
    }
}
