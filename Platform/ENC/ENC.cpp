// UTF-8 to UTF-16.
#include "Platform/ENC/ENC.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Decodes one code point at s (advancing it); malformed sequences, overlong
// forms and surrogates give U+FFFD and skip one byte.
uint32_t Decode(const unsigned char*& s)
{
    uint32_t cp = kReplacement;
    const int length = ENCDecodeUtf8(reinterpret_cast<const char*>(s), &cp);
    s += length > 0 ? length : 1;
    return length > 0 ? cp : kReplacement;
}

} // namespace

int ENCDecodeUtf8(const char* text, uint32_t* codePoint)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = *s;
    if (lead == 0)
        return 0;
    if (lead < 0x80)
    {
        *codePoint = lead;
        return 1;
    }
    int extra;
    uint32_t cp;
    uint32_t min;
    if ((lead & 0xE0) == 0xC0)
        extra = 1, cp = lead & 0x1F, min = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        extra = 2, cp = lead & 0x0F, min = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        extra = 3, cp = lead & 0x07, min = 0x10000;
    else
        return 0;
    // A continuation byte is never NUL, so the scan stops at the text's end.
    for (int i = 1; i <= extra; ++i)
    {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *codePoint = cp;
    return extra + 1;
}

int ENCConvertStringUtf8ToUtf16(uint16_t* dst, int capacity, const char* src)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
    int written = 0;
    while (s && *s)
    {
        const uint32_t cp = Decode(s);
        if (cp < 0x10000)
        {
            if (written + 1 > capacity)
                break;
            dst[written++] = static_cast<uint16_t>(cp);
        }
        else
        {
            if (written + 2 > capacity)
                break;
            dst[written++] = static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10));
            dst[written++] = static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return written;
}
