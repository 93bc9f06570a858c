// Meridot's own options among the toolkit's: --show with a page of the page table, --help.

#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace {

// Compares the page and the presence of an error in every row, so a refused name must also leave
// no page chosen. Options that are not Meridot's pass without an error, because the toolkit
// handles its own.
TEST(CommandLineTest, ShowTakesOnlyAPageOfTheTable) {
    struct Row {
        // Views are enough here, as the string literals live as long as the program.
        std::vector<std::string_view> args;
        std::optional<Page> show;
        bool error;
        const char* rule;
    };
    const Row rows[] = {
        {{}, std::nullopt, false, "no options: no page"},
        {{"--show", "processes"}, Page::processes, false, "a page by its name"},
        {{"--show", "memoryNetwork"}, Page::memoryNetwork, false, "the memory and network page"},
        {{"--show=myProcesses"}, Page::myProcesses, false, "the joined form"},
        {{"--display", ":1", "--show", "settings"}, Page::settings, false, "beside the toolkit's options"},
        {{"--show", "cpu", "--show", "about"}, Page::about, false, "the later wins"},
        {{"--show", "Processes"}, std::nullopt, true, "names are exact"},
        {{"--show", "../cpu"}, std::nullopt, true, "nothing but a name"},
        {{"--show="}, std::nullopt, true, "an empty name"},
        {{"--show"}, std::nullopt, true, "no name at all"},
        {{"--shows", "cpu"}, std::nullopt, false, "another option is not ours"},
    };
    for (const Row& r : rows) {
        const CommandLine line = CommandLine::parse(r.args);
        EXPECT_EQ(line.show, r.show) << r.rule;
        // Only whether there is an error is compared; its wording is printed when a row fails.
        EXPECT_EQ(!line.error.empty(), r.error) << r.rule << ": " << line.error;
    }
    // A wrong name is answered with the names there are.
    EXPECT_NE(CommandLine::parse({"--show", "memory"}).error.find("cpu, gpu, memoryNetwork, processes"), std::string::npos);
}

// Help is recognised in both spellings, and also after a complete --show option, so parsing goes
// on past the page name.
TEST(CommandLineTest, HelpNamesEveryPage) {
    EXPECT_TRUE(CommandLine::parse({"-h"}).help);
    EXPECT_TRUE(CommandLine::parse({"--show", "gpu", "--help"}).help);
    const std::string usage = CommandLine::usage();
    // Walks the page table itself, so a page added there but left out of the usage text fails
    // without any change here.
    for (const PageInfo& row : pageTable) EXPECT_NE(usage.find(std::string(row.name)), std::string::npos) << row.name;
}

}  // namespace
