#pragma once
// The popup's eight pages: the seven the indicator menu opens and the settings
// page behind the gear. One table gives each its name (the page's name in the
// popup's stack), its title and the size the popup opens at.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "settings/NameTable.h"

enum class Page { cpu, gpu, memoryNetwork, processes, myProcesses, help, about, settings };

struct PageInfo {
    Page value;
    std::string_view name;   // the stack's child name
    std::string_view title;  // shown as is when titleIsKey is false, else a translation key
    bool titleIsKey;
    int width;   // pixels the popup opens at
    int height;  // pixels; -1: the page's natural height
};

/// The pages in the order of the indicator menu, the settings page last; the first is the default.
inline constexpr std::array<PageInfo, 8> pageTable = {{
    {Page::cpu, "cpu", "CPU", false, 420, -1},
    {Page::gpu, "gpu", "GPU", false, 420, -1},
    {Page::memoryNetwork, "memoryNetwork", "tab.memnet", true, 420, -1},
    {Page::processes, "processes", "tab.all.short", true, 720, 550},
    {Page::myProcesses, "myProcesses", "tab.my.short", true, 720, 550},
    {Page::help, "help", "tab.help", true, 420, 500},
    {Page::about, "about", "tab.about", true, 450, -1},
    {Page::settings, "settings", "tab.settings", true, 420, 600},
}};

/// The page's row of pageTable.
constexpr const PageInfo& page_info(Page page) {
    return pageTable[static_cast<std::size_t>(index_in(pageTable, page))];
}
/// The page's name in the stack ("cpu", "myProcesses", …).
constexpr std::string_view page_name(Page page) { return name_in(pageTable, page); }
/// The page named exactly `name`; cpu for any other text.
constexpr Page page_from_name(std::string_view name) { return value_in(pageTable, name); }
/// The page named exactly `name`; nullopt for any other text (a name that came from outside).
constexpr std::optional<Page> page_named(std::string_view name) {
    for (const PageInfo& row : pageTable)
        if (row.name == name) return row.value;
    return std::nullopt;
}
/// Whether the page shows a process table (the all-processes or the my-processes page).
constexpr bool page_shows_processes(Page page) { return page == Page::processes || page == Page::myProcesses; }
/// The page's title in the interface language: the menu entry and the popup's header.
std::string page_title(Page page);
