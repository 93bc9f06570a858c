#include "i18n/L10n.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "i18n/i18n_data.h"

namespace {

int indexOfCode(const std::string& code) {
    for (std::size_t i = 0; i < i18n_data::LANG_COUNT; ++i)
        if (code == i18n_data::LANGS[i].code) return static_cast<int>(i);
    return -1;
}

// The facade's process-wide state. A function-local static, so it is ready
// whenever the first caller arrives, even during static initialisation.
struct State {
    std::string requestedLanguage = "auto";
    std::string currentCode = "en";
    int currentIndex = indexOfCode("en");
    bool currentRtl = false;
};

State& state() {
    static State s;
    return s;
}

// First preferred locale name that maps onto one of our languages, "en" if none.
std::string candidateFromEnvironment() {
    const gchar* const* names = g_get_language_names();
    if (!names) return "en";
    for (; *names; ++names) {
        std::string name = *names;
        if (name.empty() || name == "C") continue;
        name = name.substr(0, name.find('.'));  // codeset
        name = name.substr(0, name.find('@'));  // modifier
        if (indexOfCode(name) >= 0) return name;
        std::size_t underscore = name.find('_');
        if (underscore != std::string::npos) {
            std::string language = name.substr(0, underscore);
            if (indexOfCode(language) >= 0) return language;
        }
    }
    return "en";
}

const char* lookup(const std::string& key) {
    const char* const* begin = i18n_data::KEYS;
    const char* const* end = begin + i18n_data::KEY_COUNT;
    const char* const* it = std::lower_bound(
        begin, end, key.c_str(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    if (it == end || key != *it) return nullptr;
    return i18n_data::LANGS[state().currentIndex].values[it - begin];
}

}  // namespace

void L10n::init() { setLanguage(state().requestedLanguage); }

void L10n::setLanguage(const std::string& code) {
    State& s = state();
    s.requestedLanguage = code.empty() ? "auto" : code;
    std::string candidate =
        s.requestedLanguage == "auto" ? candidateFromEnvironment() : s.requestedLanguage;
    int index = indexOfCode(candidate);
    if (index < 0) {
        candidate = "en";
        index = std::max(0, indexOfCode("en"));
    }
    s.currentIndex = index;
    s.currentCode = candidate;
    s.currentRtl = i18n_data::LANGS[index].rtl;
}

std::string L10n::environmentLanguage() { return candidateFromEnvironment(); }

std::string L10n::currentLanguage() { return state().currentCode; }

std::string L10n::tr(const std::string& key) {
    const char* text = lookup(key);
    return text ? text : key;
}

// The tables are trusted formats: every language carries the English text's
// conversions, which the tables' own test checks.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// The text of `key` with its conversions filled, as long as it comes out (a process name may run to
// kilobytes); `key` itself when unknown.
template <typename... Args>
std::string format(const std::string& key, Args... args) {
    const char* text = lookup(key);
    if (!text) return key;
    const int size = std::snprintf(nullptr, 0, text, args...);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    std::snprintf(out.data(), out.size() + 1, text, args...);
    return out;
}

}  // namespace

std::string L10n::tr(const std::string& key, const char* s) { return format(key, s); }

std::string L10n::tr(const std::string& key, int n) { return format(key, n); }

std::string L10n::tr(const std::string& key, const char* s, int n, const char* t) { return format(key, s, n, t); }

std::string L10n::tr(const std::string& key, const char* s, const char* t) { return format(key, s, t); }

std::string L10n::tr(const std::string& key, const char* s, const char* t, const char* u) {
    return format(key, s, t, u);
}

#pragma GCC diagnostic pop

bool L10n::isRTL() { return state().currentRtl; }

std::vector<L10n::LanguageInfo> L10n::available() {
    std::vector<LanguageInfo> list;
    list.reserve(i18n_data::LANG_COUNT);
    for (const auto& entry : i18n_data::LANGS) list.push_back({entry.code, entry.nativeName, entry.rtl});
    return list;
}
