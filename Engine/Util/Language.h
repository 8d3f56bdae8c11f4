// Languages: the table of supported language strings and their ids, and the
// queries that turn a language string ("en_AU") into an id.
//
// A language id holds the base language in its low 10 bits and the country's
// index within that language in the bits above (0xC09: English, country 3).
#pragma once

#include <cstdint>

enum LanguageID : uint32_t
{
    Neutral = 0,

    Arabic = 0x1,
    Chinese = 0x4,
    Czech = 0x5,
    Danish = 0x6,
    German = 0x7,
    Greek = 0x8,
    English = 0x9,
    Spanish = 0xA,
    Finnish = 0xB,
    French = 0xC,
    Italian = 0x10,
    Japanese = 0x11,
    Korean = 0x12,
    Dutch = 0x13,
    Norwegian = 0x14,
    Polish = 0x15,
    Portuguese = 0x16,
    Russian = 0x19,
    Slovak = 0x1B,
    Swedish = 0x1D,
    Ukrainian = 0x22,

    EnglishUS = 0x409,
    EnglishUK = 0x809,
    EnglishAU = 0xC09,
    EnglishCA = 0x1009,
    ArabicAE = 0x401,
    ChineseTW = 0x404,
    ChineseCN = 0x804,
    ChineseHK = 0xC04,
    ChineseSG = 0x1004,
    CzechCZ = 0x405,
    DanishDK = 0x406,
    DutchNL = 0x413,
    FinnishFI = 0x40B,
    FrenchFR = 0x40C,
    GermanDE = 0x407,
    GermanCH = 0x807,
    GreekGR = 0x408,
    ItalianIT = 0x410,
    JapaneseJP = 0x411,
    KoreanKR = 0x412,
    NorwegianNO = 0x814,
    PolishPL = 0x415,
    PortugueseBZ = 0x416,
    PortuguesePT = 0x816,
    SlovakSK = 0x41B,
    RussianRU = 0x419,
    SpanishMX = 0x80A,
    SpanishES = 0xC0A,
    SwedishSE = 0x41D,
    UkrainianUA = 0x422,
};

// The base language of an id: its low 10 bits.
constexpr uint32_t kLanguageBaseMask = 0x3FF;

struct LanguageTableEntry
{
    const char* primaryLanguage; // two-letter language code, upper case
    const char* subLanguageID;   // two-letter country code, upper case
    const char* language;        // the combined name ("EN_AU")
    short primaryLangID;         // the language's base id
    short regionID;              // the country's index within its language
    LanguageID languageID;
};

constexpr int LanguageArraySize = 31;
extern const LanguageTableEntry LanguageNamesArray[LanguageArraySize];

// The id of a language string: the language code, optionally followed by '_'
// and a country code, both compared case-insensitively. A known language with
// an unknown or missing country gives the language's base id; an unknown
// language (or null) gives 0xFFFF.
unsigned short LangStringToLangID(const char* s);

// True when a and b are the same id or share their base language.
bool IsSubSetOfLanguage(unsigned short a, unsigned short b);
