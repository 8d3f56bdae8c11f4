// Checked reads of SWF bytes and bit fields.
#include "Platform/SWF/SWFStream.h"

#include <cstring>

namespace SWF {

// Whole-byte reads drop any bits left over from UB, so they start at the next unread byte.
uint8_t Stream::U8()
{
    bitCount = 0;
    if (pos >= size)
    {
        failed = true;
        return 0;
    }
    return data[pos++];
}

uint16_t Stream::U16()
{
    bitCount = 0;
    // Subtracting cannot wrap, because no read moves pos beyond size.
    if (size - pos < 2)
    {
        failed = true;
        // Moving to the end makes later byte reads fail too, instead of decoding the leftover
        // byte.
        pos = size;
        return 0;
    }
    const uint16_t v = uint16_t(data[pos] | data[pos + 1] << 8);
    pos += 2;
    return v;
}

uint32_t Stream::U32()
{
    bitCount = 0;
    if (size - pos < 4)
    {
        failed = true;
        pos = size;
        return 0;
    }
    // Each byte is widened first; shifted left by 24 as a plain int, a high byte would reach the
    // sign bit.
    const uint32_t v = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 | uint32_t(data[pos + 2]) << 16 |
                       uint32_t(data[pos + 3]) << 24;
    pos += 4;
    return v;
}

uint32_t Stream::UB(unsigned n)
{
    if (n > 32)
    {
        failed = true;
        return 0;
    }
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        // Leftover bits carry over between calls: on byte 0xB1, UB(5) gives 22 and then UB(3)
        // gives 1.
        if (bitCount == 0)
        {
            if (pos >= size)
            {
                failed = true;
                return 0;
            }
            bitBuffer = data[pos++];
            bitCount = 8;
        }
        --bitCount;
        v = v << 1 | ((bitBuffer >> bitCount) & 1);
    }
    return uint32_t(v);
}

int32_t Stream::SB(unsigned n)
{
    const uint32_t v = UB(n);
    // Zero bits would make the shift below invalid, and 32 bits already hold their sign.
    if (n == 0 || n >= 32)
        return int32_t(v);
    // Sign-extend from bit n - 1.
    const uint32_t sign = 1u << (n - 1);
    // With n = 5, v = 30 becomes 14 after the xor, then -2.
    return int32_t((v ^ sign) - sign);
}

std::string Stream::String()
{
    bitCount = 0;
    const void* end = pos < size ? std::memchr(data + pos, 0, size - pos) : nullptr;
    if (!end)
    {
        failed = true;
        pos = size;
        return {};
    }
    const size_t length = size_t(static_cast<const uint8_t*>(end) - (data + pos));
    std::string text(reinterpret_cast<const char*>(data + pos), length);
    // The extra one steps over the NUL.
    pos += length + 1;
    return text;
}

bool Stream::Skip(size_t n)
{
    bitCount = 0;
    if (n > size - pos)
    {
        failed = true;
        return false;
    }
    pos += n;
    return true;
}

Stream Stream::Sub(size_t n)
{
    // The sub-stream points into the same bytes, which must outlive it; a short read fails both
    // streams.
    const uint8_t* start = Bytes(n);
    Stream sub;
    if (start)
        sub = Stream(start, n);
    else
        sub.failed = true;
    return sub;
}

const uint8_t* Stream::Bytes(size_t n)
{
    bitCount = 0;
    if (n > size - pos)
    {
        failed = true;
        return nullptr;
    }
    const uint8_t* start = data + pos;
    pos += n;
    return start;
}

} // namespace SWF
