#pragma once
// Meridot's own options: --show PAGE (the popup on that page, in the running
// instance or in this one once it runs) and --help. Everything else is left to
// the toolkit (--display …), which ignores what it does not know.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Page.h"

class CommandLine {
public:
    bool help = false;         // --help or -h
    std::optional<Page> show;  // --show PAGE or --show=PAGE
    std::string error;         // what is wrong with the options ("" when nothing is)

    /// The options among `args` (the program's name left out); a later --show wins over an earlier one.
    static CommandLine parse(const std::vector<std::string_view>& args);
    /// The text --help prints, the page names included.
    static std::string usage();
};
