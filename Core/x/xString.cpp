// The older engine's text utilities.
#include "Core/x/xString.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A delimiter string as a 256-bit set of byte values, the terminator included.
class DelimiterSet
{
public:
    explicit DelimiterSet(const char* delims)
    {
        // With the terminator in the set, NextDelimiter stops at the end of the text without a
        // test of its own. A null delims leaves it as the sole member, making the whole text one
        // token.
        Add(0);
        for (const char* d = delims; d && *d; ++d)
            Add(static_cast<unsigned char>(*d));
    }

    bool Has(char c) const
    {
        // The conversion to unsigned keeps bytes from 0x80 up from becoming negative indices. A
        // comma, 44, is bit 12 of word 1.
        const unsigned char b = static_cast<unsigned char>(c);
        return (bits_[b >> 5] >> (b & 31)) & 1u;
    }

private:
    void Add(unsigned char b) { bits_[b >> 5] |= 1u << (b & 31); }

    uint32_t bits_[8] = {};
};

// Skips delimiters; a token then runs from the result to NextDelimiter.
const char* SkipDelimiters(const char* s, const DelimiterSet& set)
{
    // The terminator counts as a delimiter, so without the *s test this loop would run past the
    // end of the text.
    while (*s && set.Has(*s))
        ++s;
    return s;
}

const char* NextDelimiter(const char* s, const DelimiterSet& set)
{
    while (!set.Has(*s))
        ++s;
    return s;
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

bool IsWhite(char c)
{
    return c == '\t' || c == '\n' || c == ' ';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

char* xStrTok(char* str, const char* delims, char** save)
{
    if (!str)
        str = save ? *save : nullptr;
    if (!str)
        return nullptr;

    const DelimiterSet set(delims);
    char* token = const_cast<char*>(SkipDelimiters(str, set));
    if (!*token)
    {
        // Saving the position of the terminator makes further calls with a null str return null
        // again.
        if (save)
            *save = token;
        return nullptr;
    }
    char* end = const_cast<char*>(NextDelimiter(token, set));
    // Only a real delimiter is overwritten and stepped over. At the terminator, end stays put, so
    // the next call starts on an empty text and not beyond it.
    if (*end)
        *end++ = '\0';
    if (save)
        *save = end;
    return token;
}

int xStrTokCount(const char* str, const char* delims, int* longest)
{
    const DelimiterSet set(delims);
    int count = 0;
    int maxLength = 0;
    // A null str is counted as an empty text, giving 0 tokens and a longest length of 0.
    for (const char* s = str ? SkipDelimiters(str, set) : ""; *s; s = SkipDelimiters(s, set))
    {
        const char* end = NextDelimiter(s, set);
        const int length = static_cast<int>(end - s);
        if (length > maxLength)
            maxLength = length;
        ++count;
        s = end;
    }
    if (longest)
        *longest = maxLength;
    return count;
}

char* xStrTokBuffer(const char* str, const char* delims, void* buffer, size_t bufferSize)
{
    if (!buffer || bufferSize < xStrTokBufferOverhead)
        return nullptr;
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    // A null str is valid only after an earlier call has filled the buffer, because its first
    // bytes are read as a pointer. memcpy allows a buffer that is not aligned for one.
    if (!str)
        memcpy(&str, bytes, sizeof str);
    if (!str)
        return nullptr;

    const DelimiterSet set(delims);
    const char* token = SkipDelimiters(str, set);
    const char* end = NextDelimiter(token, set);
    const char* resume = *end ? end + 1 : end;
    // The resume pointer is stored before the test for a token, so an exhausted text stays
    // exhausted on later calls.
    memcpy(bytes, &resume, sizeof resume);
    if (token == end)
        return nullptr;

    char* out = reinterpret_cast<char*>(bytes + sizeof resume);
    size_t length = static_cast<size_t>(end - token);
    // With 8-byte pointers the overhead is 9, so a 12-byte buffer keeps 3 characters of a token.
    // Room may be 0, which returns an empty string rather than null.
    const size_t room = bufferSize - xStrTokBufferOverhead;
    if (length > room)
        length = room;
    memcpy(out, token, length);
    out[length] = '\0';
    return out;
}

int xStricmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        // Comparing as unsigned sorts bytes from 0x80 up after ASCII. Folding to upper case puts
        // '_' (0x5F) after the letters, while imemcmp, folding to lower case, puts it before them.
        const unsigned char ca = static_cast<unsigned char>(AsciiUpper(*a));
        const unsigned char cb = static_cast<unsigned char>(AsciiUpper(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

char* xStrupr(char* s)
{
    for (char* p = s; p && *p; ++p)
        *p = AsciiUpper(*p);
    return s;
}

char* xStrlwr(char* s)
{
    for (char* p = s; p && *p; ++p)
        *p = AsciiLower(*p);
    return s;
}

int imemcmp(const void* a, const void* b, size_t n)
{
    const unsigned char* pa = static_cast<const unsigned char*>(a);
    const unsigned char* pb = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i)
    {
        // The fold reaches beyond letters: '[' (0x5B) equals '{' (0x7B) here, but not in xStricmp.
        // A zero byte does not end the comparison, so both blocks must have n readable bytes.
        const int ca = (pa[i] & 0x40) ? (pa[i] | 0x20) : pa[i];
        const int cb = (pb[i] & 0x40) ? (pb[i] | 0x20) : pb[i];
        if (ca != cb)
            return ca - cb;
    }
    return 0;
}

int icompare(const substr& a, const substr& b)
{
    const int c = imemcmp(a.text, b.text, a.size < b.size ? a.size : b.size);
    if (c != 0)
        return c;
    if (a.size == b.size)
        return 0;
    return a.size < b.size ? -1 : 1;
}

const char* skip_ws(const char*& text, uint32_t& size)
{
    if (!text)
        return text;
    while (size > 0 && *text && IsWhite(*text))
    {
        ++text;
        --size;
    }
    return text;
}

uint32_t rskip_ws(const char*& text, uint32_t& size)
{
    if (!text)
        return size = 0;
    // Working from the end, this does not look for a terminator, so size must not exceed the
    // readable text.
    while (size > 0 && IsWhite(text[size - 1]))
        --size;
    return size;
}

const char* find_char(const substr& s, char c)
{
    if (!s.text)
        return nullptr;
    // The terminator ends the scan before it is compared, so searching for '\0' gives null.
    for (uint32_t i = 0; i < s.size && s.text[i]; ++i)
    {
        if (s.text[i] == c)
            return s.text + i;
    }
    return nullptr;
}

const char* find_char(const substr& s, const substr& set)
{
    if (!s.text || !set.text)
        return nullptr;
    // The length is cut at the set's terminator, so bytes after it never match.
    const size_t setSize = strnlen(set.text, set.size);
    for (uint32_t i = 0; i < s.size && s.text[i]; ++i)
    {
        if (memchr(set.text, s.text[i], setSize))
            return s.text + i;
    }
    return nullptr;
}

uint32_t atox(const substr& s, uint32_t& digits)
{
    if (!s.text)
        return 0;
    const char* p = s.text;
    uint32_t size = s.size;
    // The prefix is not counted in digits: "0x1F" gives 31 with 2 digits, and "0x" alone gives 0
    // with 0 digits.
    if (size >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        p += 2;
        size -= 2;
    }
    // Eight digits fill the 32 bits, so the shift below never pushes out a digit already read.
    const uint32_t limit = size < 8 ? size : 8;
    uint32_t value = 0;
    uint32_t n = 0;
    for (int d; n < limit && (d = HexDigit(p[n])) >= 0; ++n)
        value = value << 4 | static_cast<uint32_t>(d);
    digits = n;
    return value;
}

float xStrParseFloat(const char* s)
{
    return static_cast<float>(atof(s));
}

namespace {

bool IsListSeparator(char c)
{
    // strchr also finds the terminator of its own string, so without the test of c the list parser
    // would skip past the end of its text.
    return c && strchr(" \t()+,:;[]{}", c);
}

// The 'f' lets a suffixed number such as "1.5f" pass as one run; atof then ignores the suffix.
bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e' || c == 'f';
}

// atof of exactly the characters [begin, end).
double ParseRun(const char* begin, const char* end)
{
    // The run is copied so that atof cannot read on into the text after it. Up to 63 characters
    // fit the local array; longer runs use a heap string.
    const size_t length = static_cast<size_t>(end - begin);
    char local[64];
    if (length < sizeof local)
    {
        memcpy(local, begin, length);
        local[length] = '\0';
        return atof(local);
    }
    return atof(std::string(begin, length).c_str());
}

} // namespace

int xStrParseFloatList(float* out, const char* s, int max)
{
    int count = 0;
    if (!s || !out)
        return 0;
    while (count < max)
    {
        // For "(1.5, -2)" the bracket is skipped and 1.5 stored, then the comma and blank are
        // skipped and -2 stored. The closing bracket is skipped too, and the empty run at the
        // terminator ends the list with 2.
        while (IsListSeparator(*s))
            ++s;
        bool negative = false;
        // One sign is taken per number, so "--1" ends the list at the second '-'.
        if (*s == '-')
        {
            negative = true;
            ++s;
            while (*s == ' ' || *s == '\t')
                ++s;
        }
        const char* begin = s;
        bool hasDigit = false;
        for (; IsNumberChar(*s); ++s)
            hasDigit = hasDigit || (*s >= '0' && *s <= '9');
        // Runs such as "." or "e" would convert to 0; they end the list here, and the numbers
        // already stored still count.
        if (!hasDigit)
            break;
        const double value = ParseRun(begin, s);
        out[count++] = static_cast<float>(negative ? -value : value);
    }
    return count;
}
