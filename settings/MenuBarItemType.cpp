/*
 * Converts between a kind of panel item, its settings key and its display name by linear search in
 * menuBarItemKinds; the string conversions build on the two finders and turn their nullptr into a
 * fallback value.
 */
#include "settings/MenuBarItemType.h"

#include "i18n/L10n.h"

const MenuBarItemKind* findItemKind(MenuBarItemType type) {
    for (const MenuBarItemKind& kind : menuBarItemKinds)
        if (kind.type == type) return &kind;
    return nullptr;
}

std::string itemTypeToString(MenuBarItemType type) {
    const MenuBarItemKind* kind = findItemKind(type);
    return kind ? std::string(kind->key) : "unknown";
}

const MenuBarItemKind* findItemKindByKey(std::string_view key) {
    for (const MenuBarItemKind& kind : menuBarItemKinds)
        if (kind.key == key) return &kind;
    return nullptr;
}

MenuBarItemType stringToItemType(std::string_view key) {
    const MenuBarItemKind* kind = findItemKindByKey(key);
    return kind ? kind->type : MenuBarItemType::cpuPercent;
}

std::string itemTypeDisplayName(MenuBarItemType type) {
    const MenuBarItemKind* kind = findItemKind(type);
    if (!kind) return "?";
    // Looked up at each call, not stored, so the name follows the language in use at that moment.
    if (kind->nameIsKey) return L10n::tr(std::string(kind->name));
    return std::string(kind->name);
}
