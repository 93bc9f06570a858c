/*
 * Takes a page's title from pageTable, translating keys like "tab.help" but not "CPU".
 */
#include "ui/Page.h"

#include "i18n/L10n.h"

std::string page_title(Page page) {
    const PageInfo& info = page_info(page);
    return info.titleIsKey ? L10n::tr(std::string(info.title)) : std::string(info.title);
}
