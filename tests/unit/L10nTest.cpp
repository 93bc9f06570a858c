/*
 * Checks the translation tables as plain data, then the lookup that serves them. The table tests
 * walk KEYS and LANGS directly and hold each language against the English texts, while the others
 * choose a language with setLanguage and read back what L10n answers. The chosen language is state
 * of the whole program, so the tests that change it leave "en" behind for those that follow.
 */
#include "i18n/L10n.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "i18n/i18n_data.h"

namespace {

// The printf conversions of a text, in order ("%%" is a literal percent).
std::vector<std::string> conversions(const char* text) {
    std::vector<std::string> found;
    // Takes each '%' with the character after it, so "Kill %s (pid %d)" gives {"%s", "%d"}. The
    // order is kept because the comparison with English depends on it.
    for (const char* p = std::strchr(text, '%'); p; p = std::strchr(p, '%')) {
        if (p[1] == '%') {
            // Steps over both signs, or the second one would be taken for the start of a
            // conversion.
            p += 2;
            continue;
        }
        if (p[1] == 's' || p[1] == 'd') found.emplace_back(p, 2);
        else if (p[1] != '\0') found.emplace_back(p, 2);  // anything else is a stray conversion
        // After a '%' that ends the text only one step is left; two would jump over the
        // terminator.
        p += p[1] ? 2 : 1;
    }
    return found;
}

bool validUtf8(const char* s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        // The lead byte tells how many bytes follow: 110xxxxx one, 1110xxxx two, 11110xxx three.
        // For C3 A9, C3 >> 5 is 6, so one byte follows, and A9 >> 6 is 2 as it must be. A text cut
        // inside a character fails at its terminator, since 0 >> 6 is 0, and nothing behind it is
        // read.
        int extra = *p < 0x80 ? 0 : (*p >> 5) == 6 ? 1 : (*p >> 4) == 14 ? 2 : (*p >> 3) == 30 ? 3 : -1;
        if (extra < 0) return false;
        ++p;
        for (int i = 0; i < extra; ++i, ++p)
            if ((*p >> 6) != 2) return false;
    }
    return true;
}

// Sets the locale variables for one case and restores "auto" afterwards.
class Environment {
public:
    using Vars = std::vector<std::pair<const char*, const char*>>;
    explicit Environment(const Vars& vars) {
        // All four are cleared first, so the locale of the machine running the tests cannot decide
        // a case.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
        for (auto& [name, value] : vars) ::setenv(name, value, 1);
    }
    // Leaves the four variables unset, not at the values they had before, and the language at
    // "en".
    ~Environment() {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
        L10n::setLanguage("en");
    }
};

}  // namespace

// A strict "less" between neighbours proves both at once: two equal keys would compare as 0 and
// fail.
TEST(TranslationTables, KeysAreSortedAndUnique) {
    for (std::size_t i = 1; i < i18n_data::KEY_COUNT; ++i)
        EXPECT_LT(std::strcmp(i18n_data::KEYS[i - 1], i18n_data::KEYS[i]), 0) << i18n_data::KEYS[i];
}

TEST(TranslationTables, EveryLanguageHasEveryTextWithTheEnglishConversions) {
    // Found by its code, since its place among the languages shifts when one that sorts before it
    // is added.
    const i18n_data::LangEntry* english = nullptr;
    for (const auto& lang : i18n_data::LANGS)
        if (std::string(lang.code) == "en") english = &lang;
    ASSERT_NE(english, nullptr);
    for (const auto& lang : i18n_data::LANGS) {
        for (std::size_t k = 0; k < i18n_data::KEY_COUNT; ++k) {
            const char* text = lang.values[k];
            const char* key = i18n_data::KEYS[k];
            // Ends the test on a null text, because the checks below would read through it.
            ASSERT_NE(text, nullptr) << lang.code << " " << key;
            EXPECT_STRNE(text, "") << lang.code << " " << key;
            EXPECT_TRUE(validUtf8(text)) << lang.code << " " << key;
            if (std::string(key) == "header.cpu") continue;  // a column header, never a format
            // Callers pass one list of arguments whatever the language, so a "%d" where English
            // has "%s" would be given the wrong argument.
            EXPECT_EQ(conversions(text), conversions(english->values[k])) << lang.code << " " << key;
        }
    }
}

TEST(TranslationTables, LanguagesAreInCodeOrderWithTheirScriptDirection) {
    for (std::size_t i = 1; i < i18n_data::LANG_COUNT; ++i)
        EXPECT_LT(std::strcmp(i18n_data::LANGS[i - 1].code, i18n_data::LANGS[i].code), 0);
    for (const auto& lang : i18n_data::LANGS) {
        bool rightToLeft = std::string(lang.code) == "ar" || std::string(lang.code) == "he";
        EXPECT_EQ(lang.rtl, rightToLeft) << lang.code;
    }
    auto list = L10n::available();
    // A new language needs this count raised, and the codes below changed if it sorts before "ar"
    // or after "zh".
    ASSERT_EQ(list.size(), 22u);
    EXPECT_EQ(list.front().code, "ar");
    EXPECT_TRUE(list.front().rtl);
    EXPECT_EQ(list.front().nativeName, "العربية");
    EXPECT_EQ(list.back().code, "zh");
}

TEST(L10nEnvironment, AutoFollowsTheLocaleVariables) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> vars;
        const char* expected;
    };
    const Case cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, "de"},                        // codeset cut, region fallback
        {{{"LANG", "pt_BR.UTF-8"}}, "pt"},
        {{{"LANG", "zh_CN.UTF-8"}}, "zh"},
        {{{"LANG", "sr_RS@latin"}}, "en"},                        // not one of ours
        {{{"LANG", "C"}}, "en"},
        {{{"LANG", "POSIX"}}, "en"},
        {{{"LANG", "ca_ES@valencia"}, {"LANGUAGE", "xx:fr"}}, "fr"},  // first usable name wins
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, "ja"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "it_IT.UTF-8"}}, "it"},  // LC_ALL over LANG
        {{{"LC_ALL", "ru_RU.KOI8-R"}, {"LANGUAGE", "sv"}}, "sv"},       // LANGUAGE first
        {{{"LANG", "fr_CA@euro"}}, "fr"},                          // modifier cut
        {{{"LANG", "en_GB.UTF-8"}}, "en"},
    };
    for (const auto& c : cases) {
        Environment env(c.vars);
        // Asked for anew in each case, once that case's variables are in place.
        L10n::setLanguage("auto");
        EXPECT_EQ(L10n::currentLanguage(), c.expected) << c.vars.front().second;
    }
}

TEST(L10nEnvironment, ExplicitCodesAreTakenAsTheyStand) {
    // French in the environment tells two outcomes apart: "de_DE" is not cut to "de" and ends at
    // "en", while "auto" follows LANG to "fr".
    Environment env(Environment::Vars{{"LANG", "fr_FR.UTF-8"}});
    const std::pair<const char*, const char*> cases[] = {
        {"de", "de"}, {"de_DE", "en"}, {"DE", "en"}, {"xx", "en"}, {"", "fr"}, {"auto", "fr"},
    };
    for (auto [requested, expected] : cases) {
        L10n::setLanguage(requested);
        EXPECT_EQ(L10n::currentLanguage(), expected) << requested;
    }
}

TEST(L10nLookup, TranslatesAndFormats) {
    L10n::setLanguage("en");
    EXPECT_EQ(L10n::tr("cpu.unknown"), "Unknown CPU");
    EXPECT_EQ(L10n::tr("cores.suffix", 8), "8 Cores");
    EXPECT_EQ(L10n::tr("confirm.kill", "firefox", 4242, "guest"), "Kill firefox (pid 4242, user guest)?");
    EXPECT_EQ(L10n::tr("history.tooltip", "42%", "14:03:20"), "42% at 14:03:20");
    EXPECT_EQ(L10n::tr("history.figures", "1%", "2%", "3%"), "now 1%, highest 2%, average 3%");
    // An unknown key comes back as its own text, and arguments given with it are ignored.
    EXPECT_EQ(L10n::tr("no.such.key"), "no.such.key");
    EXPECT_EQ(L10n::tr("no.such.key", 3), "no.such.key");
    EXPECT_EQ(L10n::tr("about.disclaimer.title"), "Disclaimer");  // first key
    EXPECT_EQ(L10n::tr("yes"), "Yes");                            // last key

    // A program may give itself a name of kilobytes: the text is never cut, so the pid after it stays.
    const std::string longName(5000, 'x');
    EXPECT_EQ(L10n::tr("confirm.kill", longName.c_str(), 4242, "guest"), "Kill " + longName + " (pid 4242, user guest)?");
    EXPECT_EQ(L10n::tr("settings.saveFailed", longName.c_str()), "Settings could not be saved: " + longName);

    L10n::setLanguage("de");
    EXPECT_EQ(L10n::tr("quit"), "Beenden");
    // The arguments keep their order of name, pid and reason, which the German text has to follow.
    EXPECT_EQ(L10n::tr("signal.failed.terminate", "worker", 77, "Die Operation ist nicht erlaubt"),
              "worker (PID 77) konnte nicht beendet werden: Die Operation ist nicht erlaubt");
    L10n::setLanguage("en");
}

TEST(L10nLookup, ScriptDirection) {
    const std::pair<const char*, bool> cases[] = {
        {"he", true}, {"ar", true}, {"ja", false}, {"fr", false}, {"en", false},
    };
    for (auto [code, rtl] : cases) {
        L10n::setLanguage(code);
        EXPECT_EQ(L10n::isRTL(), rtl) << code;
    }
    L10n::setLanguage("en");
}
