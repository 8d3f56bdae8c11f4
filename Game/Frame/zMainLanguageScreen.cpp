// The game's language choice and the language-selection screen.
#include "Game/Frame/zMainLanguageScreen.h"

#include "Core/x/xIni.h"
#include "Core/x/xST.h"
#include "Game/Frame/zGame.h"
#include "Game/Services/zGameServices.h"
#include "Game/Frame/zGlobals.h"
#include "Platform/OS/OS.h"
#include "Platform/SC/SC.h"
#include "Core/x/xRegion.h"

#include <cstdio>
#include <cstring>

namespace zMainLanguageScreenNS {

// Keeps the build's languages and picks the one the game runs in. zMainLanguageSelectionINI fills
// the shared state from the configuration and has to run before zMainSetLanguage, which turns the
// console's language number into a code and stores either that or the default. When
// zMainSetLanguage returns false no code has been stored, and the selection screen's setup, step
// and cleanup functions take over, handing the work to the game's user interface.
char gDefaultLanguage[kLanguageCodeSize] = {};
bool isNorthAmericanRegion = false;
char gLanguages[kMaxLanguages][kLanguageCodeSize] = {};
int gLanguageCount = 0;
char gConsoleLanguage[kLanguageCodeSize] = {};

} // namespace zMainLanguageScreenNS

namespace zLangNS = zMainLanguageScreenNS;

namespace {

// Only English differs between the two columns: number 1 gives EN_UK outside North America and
// EN_US in it.
struct ConsoleLanguageMapping
{
    uint8_t langCode; // the console's language number (SCGetLanguage)
    const char* langName;   // the code outside North America
    const char* naLangName; // the code in North America
};

// Searched in this order (the two Chinese rows stand with 8 before 7).
constexpr ConsoleLanguageMapping gConsoleLanguageTable[] = {
    {0, "JA_JP", "JA_JP"}, {1, "EN_UK", "EN_US"}, {2, "DE_DE", "DE_DE"}, {3, "FR_FR", "FR_FR"},
    {4, "ES_ES", "ES_ES"}, {5, "IT_IT", "IT_IT"}, {6, "NL_NL", "NL_NL"}, {8, "ZH_TW", "ZH_TW"},
    {7, "ZH_CN", "ZH_CN"}, {9, "KO_KR", "KO_KR"},
};

// Copies a configured code; false, reported, for one longer than 7 characters.
bool LanguageCopyCode(char (&to)[kLanguageCodeSize], const char* code, const char* key)
{
    // A code needs room for its terminator, so 7 characters fit and 8 do not. On failure the
    // destination keeps its old text, which callers must allow for.
    if (std::strlen(code) >= kLanguageCodeSize)
    {
        OSReport("qx09.ini: the %s \"%s\" is longer than %d characters; it is left out\n", key, code,
                 kLanguageCodeSize - 1);
        return false;
    }
    std::snprintf(to, sizeof to, "%s", code);
    return true;
}

} // namespace

bool IsNorthAmericanRegion(const char* code)
{
    // The comparison is exact and case-sensitive; an empty code is not North American.
    for (const char* na : {"EN_US", "EN_CA", "FR_CA", "ES_MX"})
    {
        if (std::strcmp(code, na) == 0)
            return true;
    }
    return false;
}

void zMainLanguageSelectionINI(xIniFile* ini)
{
    const char* region = ini ? xIniGetString(ini, "DefaultRegion", "") : "";
    // A rejected code leaves the buffer as it was, so it is emptied here; otherwise the default of
    // an earlier read would survive.
    if (!LanguageCopyCode(zLangNS::gDefaultLanguage, region, "DefaultRegion"))
        zLangNS::gDefaultLanguage[0] = '\0';
    xRegionSetDiscLanguage(zLangNS::gDefaultLanguage);
    zLangNS::isNorthAmericanRegion = IsNorthAmericanRegion(zLangNS::gDefaultLanguage);

    zLangNS::gLanguageCount = 0;
    // The lookup itself moves index on to the next match and makes it negative when there are no
    // more, so the loop has no increment of its own. A null ini skips it and leaves the list
    // empty.
    for (int index = 0; ini && index >= 0;)
    {
        const char* code = xIniGetString(ini, "LanguageSetting", "", index);
        if (index < 0)
            break;
        // This comes before the capacity and length checks, so a code the list leaves out still
        // reaches the disc's regions.
        xRegionSetDiscLanguage(code);
        if (zLangNS::gLanguageCount == kMaxLanguages)
        {
            OSReport("qx09.ini: more than %d LanguageSetting lines; \"%s\" is left out\n", kMaxLanguages, code);
            continue;
        }
        // The count grows only after a good copy, so the next line reuses the slot of a rejected
        // code.
        if (LanguageCopyCode(zLangNS::gLanguages[zLangNS::gLanguageCount], code, "LanguageSetting"))
            ++zLangNS::gLanguageCount;
    }
}

bool AllOurLanguagesAreSupported()
{
    for (int i = 0; i < zLangNS::gLanguageCount; ++i)
    {
        // The column is chosen for each code, not from the default region. EN_US is found in the
        // North American column of row 1; FR_CA also looks there, finds only FR_FR and makes the
        // result false.
        const bool northAmerican = IsNorthAmericanRegion(zLangNS::gLanguages[i]);
        bool found = false;
        for (const ConsoleLanguageMapping& row : gConsoleLanguageTable)
        {
            if (std::strcmp(zLangNS::gLanguages[i], northAmerican ? row.naLangName : row.langName) == 0)
                found = true;
        }
        if (!found)
            return false;
    }
    return true;
}

bool ConsoleIsSetToOneOfOurLanguages()
{
    for (int i = 0; i < zLangNS::gLanguageCount; ++i)
    {
        if (std::strcmp(zLangNS::gConsoleLanguage, zLangNS::gLanguages[i]) == 0)
            return true;
    }
    return false;
}

bool zMainSetLanguage()
{
    // A number without a row leaves gConsoleLanguage as it was, which is empty after a reset.
    const uint8_t console = SCGetLanguage();
    for (const ConsoleLanguageMapping& row : gConsoleLanguageTable)
    {
        if (row.langCode == console)
        {
            std::snprintf(zLangNS::gConsoleLanguage, sizeof zLangNS::gConsoleLanguage, "%s",
                          zLangNS::isNorthAmericanRegion ? row.naLangName : row.langName);
            break;
        }
    }
    // With a single language, or with the boot menu off, the console's setting is ignored and the
    // default is used.
    if (zLangNS::gLanguageCount > 1 && globals.showMenuOnBoot)
    {
        if (!AllOurLanguagesAreSupported())
            return false;
        // With EN_UK and DE_DE configured and EN_UK as default, console number 2 gives DE_DE,
        // while 3 gives FR_FR, which is not configured, and falls back to EN_UK.
        xSTSetLocalizationCode(ConsoleIsSetToOneOfOurLanguages() ? zLangNS::gConsoleLanguage : zLangNS::gDefaultLanguage);
        return true;
    }
    xSTSetLocalizationCode(zLangNS::gDefaultLanguage);
    return true;
}

bool zMainLanguageSelectionSetup()
{
    const uint64_t asset = zGameAssetUID("mnls_reference");
    if (!asset || !g_game.ui->LanguageScreenSetup(asset))
        return false;
    // The pause type changes only once the screen has started, so a failed setup leaves it alone.
    g_game.ui->SetPauseType(PAUSE_MAINMENU);
    return true;
}

bool zMainLanguageSelectionStep()
{
    // Input is read first so that the screen's step works with this frame's buttons.
    g_game.players->InputUpdate();
    return g_game.ui->LanguageScreenStep();
}

void zMainLanguageSelectionCleanup()
{
    g_game.ui->LanguageScreenCleanup();
}

void zMainLanguageSelectionReset()
{
    zLangNS::gDefaultLanguage[0] = '\0';
    zLangNS::isNorthAmericanRegion = false;
    // The texts in gLanguages may stay, since readers stop at the count.
    zLangNS::gLanguageCount = 0;
    zLangNS::gConsoleLanguage[0] = '\0';
}
