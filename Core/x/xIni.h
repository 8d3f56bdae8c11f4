// The older engine's ini files ("qx09.ini"): lines of "key = value" under
// optional "[section]" lines, "#" starting a comment. Parsing keeps pointers
// into the caller's text, which it modifies; lookups ignore sections and case.
#pragma once

struct xIniValue
{
    char* tok; // key
    char* val; // value, possibly empty
};

struct xIniSection
{
    char* sec; // name
    int first; // index of its first value in Values
    int count; // values that follow it
};

struct xIniFile
{
    int NumValues;
    int NumSections;
    xIniValue* Values;     // every value in file order, whatever its section
    xIniSection* Sections;
    char name[256];        // not filled by the parser
    char pathname[256];    // not filled by the parser
};

// Parses len bytes of text at buf (which need not be terminated). The result
// and its arrays are one global-heap block (tag eMemMgrTag_IO) that the caller
// frees with xIniFree; keys and values point into buf, which must outlive it.
// Null when the heap refuses the block.
xIniFile* xIniParse(char* buf, int len);
void xIniFree(xIniFile* ini);

// Skips leading spaces and tabs, cuts trailing ones with a terminator; returns
// the first non-blank character.
char* TrimWhitespace(char* s);

// Index of the first value at or after start whose key equals key (xStricmp),
// or -1.
int xIniGetIndex(xIniFile* ini, const char* key, int start = 0);

int xIniGetInt(xIniFile* ini, const char* key, int def);
float xIniGetFloat(xIniFile* ini, const char* key, float def);
const char* xIniGetString(xIniFile* ini, const char* key, const char* def);
// Walks a repeated key: searches from index; on a match sets index past it and
// returns the value, otherwise sets index to -1 and returns def.
const char* xIniGetString(xIniFile* ini, const char* key, const char* def, int& index);

// The section named name (xStricmp), or null.
xIniSection* xIniGetSection(xIniFile* ini, const char* name);
