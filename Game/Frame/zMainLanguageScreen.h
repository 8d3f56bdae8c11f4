// The game's language: the default language and the build's languages from
// "qx09.ini", the choice between them from the console's language, and the
// language-selection screen that asks the player when the console cannot tell
// all of the build's languages apart. The choice is stored as the localisation
// code (xSTSetLocalizationCode), which names string tables, localised packs,
// movie sound tracks and sound banks.
#pragma once

struct xIniFile;

constexpr int kLanguageCodeSize = 8; // a code of at most 7 characters
constexpr int kMaxLanguages = 16;

namespace zMainLanguageScreenNS {

extern char gDefaultLanguage[kLanguageCodeSize]; // "DefaultRegion", empty when absent
extern bool isNorthAmericanRegion;
extern char gLanguages[kMaxLanguages][kLanguageCodeSize]; // one per "LanguageSetting", in file order
extern int gLanguageCount;
extern char gConsoleLanguage[kLanguageCodeSize]; // empty until known

} // namespace zMainLanguageScreenNS

using zMainLanguageScreenNS::gConsoleLanguage;
using zMainLanguageScreenNS::gDefaultLanguage;

// "EN_US", "EN_CA", "FR_CA" and "ES_MX".
bool IsNorthAmericanRegion(const char* code);
// Reads "DefaultRegion" and every "LanguageSetting" (each also a language of the
// disc's regions). A code longer than 7 characters, and lines beyond 16, are
// left out with a report.
void zMainLanguageSelectionINI(xIniFile* ini);
// Every configured language has a row in the console's language table.
bool AllOurLanguagesAreSupported();
bool ConsoleIsSetToOneOfOurLanguages();
// Picks the language; false when the player has to choose it.
bool zMainSetLanguage();
// The selection screen: true when it could be started (its asset
// "mnls_reference" exists and the user interface can show it); one frame of
// it, true once it has stopped; its removal.
bool zMainLanguageSelectionSetup();
bool zMainLanguageSelectionStep();
void zMainLanguageSelectionCleanup();
// Forgets the configuration (a new run in the same process).
void zMainLanguageSelectionReset();
