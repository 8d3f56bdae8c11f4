// UTF-8 to UTF-16.
#include "Platform/ENC/ENC.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Decodes one code point at s (advancing it); malformed sequences, overlong
// forms and surrogates give U+FFFD and skip one byte.
uint32_t Decode(const unsigned char*& s)
{
    const unsigned char lead = *s++;
    if (lead < 0x80)
        return lead;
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
        return kReplacement;
    const unsigned char* p = s;
    for (int i = 0; i < extra; ++i, ++p)
    {
        if ((*p & 0xC0) != 0x80)
            return kReplacement;
        cp = (cp << 6) | (*p & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    s = p;
    return cp;
}

} // namespace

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
