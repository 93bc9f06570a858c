#pragma once
// Interface language: chosen from the environment at start-up, then from the
// user's setting, and fixed for the rest of the run.

#include <string>
#include <vector>

class L10n {
public:
    struct LanguageInfo {
        std::string code;
        std::string nativeName;
        bool rtl = false;
    };

    /// Applies the requested language ("auto" at start-up: the environment decides).
    static void init();
    /// Makes `code` ("" = "auto") the requested language and selects the one in effect; unknown codes give English.
    static void setLanguage(const std::string& code);
    /// The code the environment asks for, which "auto" selects: the first of its languages we have, else "en".
    static std::string environmentLanguage();
    /// The code of the language in effect, e.g. "de".
    static std::string currentLanguage();
    /// The text of `key`, or `key` itself when it is not in the tables.
    static std::string tr(const std::string& key);
    /// The text of `key` formatted with one %s argument, however long; `key` itself when unknown.
    static std::string tr(const std::string& key, const char* s);
    /// The text of `key` formatted with one %d argument; `key` itself when unknown.
    static std::string tr(const std::string& key, int n);
    /// The text of `key` formatted with %s, %d then %s (a process's name, its pid and its user), however
    /// long; `key` itself when unknown.
    static std::string tr(const std::string& key, const char* s, int n, const char* t);
    /// The text of `key` formatted with two or three %s arguments in order; `key` itself when unknown.
    static std::string tr(const std::string& key, const char* s, const char* t);
    static std::string tr(const std::string& key, const char* s, const char* t, const char* u);
    /// Whether the language in effect is written right to left.
    static bool isRTL();
    /// All languages in table order (ascending code); no entry for the automatic choice.
    static std::vector<LanguageInfo> available();
};
