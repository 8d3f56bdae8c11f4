// The older engine's text utilities: tokenisers, case-folding comparisons,
// (pointer, length) string views and number parsers. The name hash is in
// Core/x/xStrHash.h.
#pragma once

#include "Core/x/xStrHash.h"

#include <cstddef>
#include <cstdint>

// A slice of text: not necessarily terminated; scans also stop at a terminator.
struct substr
{
    const char* text;
    uint32_t size; // characters
};

// --- Tokenisers ---------------------------------------------------------------
// A delimiter string stands for the set of its bytes; the terminator is always
// in the set.

// Splits str in place: skips leading delimiters, ends the token at the next
// delimiter (overwritten by a terminator) and leaves *save after it. A null str
// continues from *save. Returns the token, or null when only delimiters remain.
char* xStrTok(char* str, const char* delims, char** save);

// The number of tokens of str; str is not modified. When longest is not null it
// receives the length of the longest token.
int xStrTokCount(const char* str, const char* delims, int* longest = nullptr);

// Room that xStrTokBuffer needs in its buffer besides the token's characters:
// the resume pointer and the token's terminator.
constexpr size_t xStrTokBufferOverhead = sizeof(const char*) + 1;

// Reentrant tokeniser that never writes to str. The buffer holds the resume
// pointer in its first bytes, then a copy of the token, which is returned (null
// when no token is left). A null str continues from the stored pointer. A token
// longer than the buffer's room is cut to fit; the next call still resumes
// after the whole token.
char* xStrTokBuffer(const char* str, const char* delims, void* buffer, size_t bufferSize);

// --- Comparisons and case -----------------------------------------------------

// Compares with 'a'..'z' taken as 'A'..'Z': 0 when equal, -1 when a sorts first
// (a prefix sorts first), 1 otherwise.
int xStricmp(const char* a, const char* b);

// In place, ASCII letters only; return s.
char* xStrupr(char* s);
char* xStrlwr(char* s);

// Compares n bytes with bit 0x20 set on every byte that has bit 0x40 (letters
// compare as lower case); returns the difference of the first differing folded
// bytes (unsigned), else 0.
int imemcmp(const void* a, const void* b, size_t n);

// imemcmp over the shorter slice; on equal prefixes the shorter slice sorts
// first (-1); equal slices give 0.
int icompare(const substr& a, const substr& b);

// --- Slices -------------------------------------------------------------------
// White space here is exactly tab, line feed and space.

// Advances text over leading white space (stopping at other characters, a
// terminator or after size characters) and shortens size to match; returns text.
const char* skip_ws(const char*& text, uint32_t& size);

// Shortens size while the slice's last character is white space; returns size.
uint32_t rskip_ws(const char*& text, uint32_t& size);

// The first c within the slice (stopping at a terminator); null when absent or
// when s.text is null.
const char* find_char(const substr& s, char c);

// The first character of s (stopping at a terminator) that is one of the
// characters of set (its size characters, stopping at its terminator); null
// when either text is null or nothing matches.
const char* find_char(const substr& s, const substr& set);

// A hexadecimal number: a leading "0x" (either case) is skipped, then at most 8
// digits of the slice are read, stopping at the first other character. digits
// receives the number of digits read. A null text gives 0 and leaves digits.
uint32_t atox(const substr& s, uint32_t& digits);

// --- Numbers ------------------------------------------------------------------

float xStrParseFloat(const char* s);

// Parses up to max floats of a list such as "(1.5, -2)" into out; returns how
// many. Separators " \t()+,:;[]{}" are skipped before each number; a '-' makes
// it negative (blanks may follow it). A number is a run of digits, '.', 'E',
// 'e' and 'f' converted as atof would (an exponent's sign is not part of it:
// "1e-5" gives 1 and -5). A run without a digit or any other character ends the
// list. The text is not modified.
int xStrParseFloatList(float* out, const char* s, int max);
