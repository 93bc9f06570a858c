#pragma once
// Compiled-in translation tables. KEYS is sorted by strcmp (lookup is a
// binary search); every VALUES_xx array is parallel to it.

#include <cstddef>

namespace i18n_data {

inline constexpr std::size_t KEY_COUNT = 132;
inline constexpr std::size_t LANG_COUNT = 22;

extern const char* const KEYS[KEY_COUNT];

struct LangEntry {
    const char* code;        // two-letter code, lower case
    const char* nativeName;  // the language's own name, UTF-8
    bool rtl;                // right-to-left script
    const char* const* values;
};

extern const LangEntry LANGS[LANG_COUNT];

extern const char* const VALUES_ar[KEY_COUNT];
extern const char* const VALUES_cs[KEY_COUNT];
extern const char* const VALUES_da[KEY_COUNT];
extern const char* const VALUES_de[KEY_COUNT];
extern const char* const VALUES_el[KEY_COUNT];
extern const char* const VALUES_en[KEY_COUNT];
extern const char* const VALUES_es[KEY_COUNT];
extern const char* const VALUES_fi[KEY_COUNT];
extern const char* const VALUES_fr[KEY_COUNT];
extern const char* const VALUES_he[KEY_COUNT];
extern const char* const VALUES_hu[KEY_COUNT];
extern const char* const VALUES_it[KEY_COUNT];
extern const char* const VALUES_ja[KEY_COUNT];
extern const char* const VALUES_ko[KEY_COUNT];
extern const char* const VALUES_nl[KEY_COUNT];
extern const char* const VALUES_pl[KEY_COUNT];
extern const char* const VALUES_pt[KEY_COUNT];
extern const char* const VALUES_ro[KEY_COUNT];
extern const char* const VALUES_ru[KEY_COUNT];
extern const char* const VALUES_sv[KEY_COUNT];
extern const char* const VALUES_tr[KEY_COUNT];
extern const char* const VALUES_zh[KEY_COUNT];

}  // namespace i18n_data
