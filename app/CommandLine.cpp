/*
 * Turns the program's arguments into a CommandLine, checking page names against the page table
 * that also feeds the error and help texts. Parsing stops at the first faulty --show and leaves
 * the reason in error, so a caller has to look at error before it uses show.
 */
#include "app/CommandLine.h"

namespace {

// "cpu, gpu, processes, …": the names --show takes, from the page table.
std::string page_names() {
    std::string names;
    for (const PageInfo& row : pageTable) {
        if (!names.empty()) names += ", ";
        names += row.name;
    }
    return names;
}

}  // namespace

CommandLine CommandLine::parse(const std::vector<std::string_view>& args) {
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            continue;
        }
        std::string_view name;
        if (arg == "--show") {
            // The next argument is taken as the name whatever it looks like, so "--show --help"
            // reports a page called "--help" and does not set help.
            if (i + 1 == args.size()) {
                line.error = "--show needs the name of a page: " + page_names();
                return line;
            }
            name = args[++i];
        } else if (arg.substr(0, 7) == "--show=") {
            // The prefix "--show=" is 7 characters long; with nothing after it the name is empty
            // and goes through the same lookup.
            name = arg.substr(7);
        } else {
            continue;  // the toolkit's, or nothing of anyone's
        }
        line.show = page_named(name);
        if (!line.show) {
            line.error = "no page \"" + std::string(name) + "\"; the pages are " + page_names();
            return line;
        }
    }
    return line;
}

std::string CommandLine::usage() {
    return "Usage: Meridot [--show PAGE] [GTK options]\n"
           "\n"
           "A system monitor for the panel. Only one runs per user; a start while one\n"
           "runs opens the popup of the running one, on its CPU page, and ends.\n"
           "\n"
           "  --show PAGE  open the popup on PAGE: " + page_names() + "\n"
           "               (in the running Meridot, or in this one once it runs)\n"
           "  -h, --help   print this text and end\n";
}
