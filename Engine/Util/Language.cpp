// The language table and its queries.
#include "Engine/Util/Language.h"

#include <cstring>

// Turns language strings into numeric ids by scanning one constant table, and compares ids by base
// language. LangStringToLangID splits its input at the first '_' and matches both halves against
// the table's codes through SameCode; IsSubSetOfLanguage works on the ids alone. Each row keeps
// languageID equal to regionID * 1024 + primaryLangID, as in 3 * 1024 + 9 = 0xC09 for EN_AU. Rows
// with the same language code share one primaryLangID, which the fallback to a base id depends on.
const LanguageTableEntry LanguageNamesArray[LanguageArraySize] = {
    {"US", "US", "US", 0, 0, Neutral},
    {"EN", "US", "EN_US", English, 1, EnglishUS},
    {"EN", "AU", "EN_AU", English, 3, EnglishAU},
    {"EN", "CA", "EN_CA", English, 4, EnglishCA},
    {"EN", "UK", "EN_UK", English, 2, EnglishUK},
    {"AR", "AE", "AR_AE", Arabic, 1, ArabicAE},
    {"ZH", "HK", "ZH_HK", Chinese, 3, ChineseHK},
    {"ZH", "CN", "ZH_CN", Chinese, 2, ChineseCN},
    {"ZH", "SG", "ZH_SG", Chinese, 4, ChineseSG},
    {"ZH", "TW", "ZH_TW", Chinese, 1, ChineseTW},
    {"CS", "CZ", "CS_CZ", Czech, 1, CzechCZ},
    {"DA", "DK", "DA_DK", Danish, 1, DanishDK},
    {"NL", "NL", "NL_NL", Dutch, 1, DutchNL},
    {"FI", "FI", "FI_FI", Finnish, 1, FinnishFI},
    {"FR", "FR", "FR_FR", French, 1, FrenchFR},
    {"DE", "DE", "DE_DE", German, 1, GermanDE},
    {"DE", "CH", "DE_CH", German, 2, GermanCH},
    {"GR", "GR", "GR_GR", Greek, 1, GreekGR},
    {"IT", "IT", "IT_IT", Italian, 1, ItalianIT},
    {"JA", "JP", "JA_JP", Japanese, 1, JapaneseJP},
    {"KO", "KR", "KO_KR", Korean, 1, KoreanKR},
    {"NO", "NO", "NO_NO", Norwegian, 2, NorwegianNO},
    {"PL", "PL", "PL_PL", Polish, 1, PolishPL},
    {"PT", "BZ", "PT_BZ", Portuguese, 1, PortugueseBZ},
    {"PT", "PT", "PT_PT", Portuguese, 2, PortuguesePT},
    {"SK", "SK", "SK_SK", Slovak, 1, SlovakSK},
    {"RU", "RU", "RU_RU", Russian, 1, RussianRU},
    {"ES", "MX", "ES_MX", Spanish, 2, SpanishMX},
    {"ES", "ES", "ES_ES", Spanish, 3, SpanishES},
    {"SV", "SE", "SV_SE", Swedish, 1, SwedishSE},
    {"UK", "UA", "UK_UA", Ukrainian, 1, UkrainianUA},
};

namespace {

// Longest language string looked at; a '_' further on is not seen.
constexpr size_t kLangStringMax = 63;

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
}

// The first two of the `available` characters at text against a two-letter code.
bool SameCode(const char* text, size_t available, const char* code)
{
    // Only the text is raised to upper case, so the table's codes must be upper case already.
    // Characters past the second are ignored: "english" matches "EN".
    return available >= 2 && AsciiUpper(text[0]) == code[0] && AsciiUpper(text[1]) == code[1];
}

} // namespace

unsigned short LangStringToLangID(const char* s)
{
    if (!s)
        return 0xFFFF;

    const size_t length = strnlen(s, kLangStringMax);
    const char* country = nullptr;
    size_t countryLength = 0;
    if (length >= 3)
    {
        const void* underscore = memchr(s, '_', length);
        if (underscore)
        {
            country = static_cast<const char*>(underscore) + 1;
            // For "en_AU" this is 5 - 3 = 2; for "en_" it is 0, which SameCode rejects before
            // reading a character.
            countryLength = length - static_cast<size_t>(country - s);
        }
    }

    const LanguageTableEntry* language = nullptr;
    for (const LanguageTableEntry& row : LanguageNamesArray)
    {
        if (!SameCode(s, length, row.primaryLanguage))
            continue;
        if (country && SameCode(country, countryLength, row.subLanguageID))
            return static_cast<unsigned short>(row.languageID);
        // The scan goes on because a later row may hold the country. "en_ZZ" ends with the EN_UK
        // row remembered and returns its base id, 9.
        language = &row;
    }
    return language ? static_cast<unsigned short>(language->primaryLangID) : 0xFFFF;
}

bool IsSubSetOfLanguage(unsigned short a, unsigned short b)
{
    // The order of the arguments does not matter: 0x409 and 0xC09 both mask to 9, so either way
    // round gives true.
    return a == b || (a & kLanguageBaseMask) == (b & kLanguageBaseMask);
}
