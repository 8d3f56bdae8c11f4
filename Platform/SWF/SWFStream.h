// Reading the bytes of a SWF file: little-endian integers, bit fields, fixed
// point numbers and strings, each checked against the end of what is being read
// (a tag body, or the file). A read past the end returns 0 and marks the stream
// failed; the reader tests Ok() after each record it takes, so a short tag is
// refused instead of read beyond.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace SWF {

class Stream
{
public:
    Stream() = default;
    Stream(const uint8_t* data, size_t size) : data(data), size(size) {}

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int16_t S16() { return int16_t(U16()); }
    // An unsigned or signed bit field of n bits (0-32), most significant bit first.
    uint32_t UB(unsigned n);
    int32_t SB(unsigned n);
    // A signed 16.16 fixed-point bit field of n bits.
    float FB(unsigned n) { return float(SB(n)) / 65536.0f; }
    // An 8.8 fixed-point number (signed).
    float Fixed8() { return float(S16()) / 256.0f; }
    // Drops the rest of a partly read byte.
    void Align() { bitCount = 0; }
    // A NUL-terminated string; fails when no NUL lies before the end.
    std::string String();
    // Skips n bytes; fails (skipping nothing) when fewer remain.
    bool Skip(size_t n);
    // The next n bytes as a stream of their own; this stream moves past them.
    // Fails (an empty stream) when fewer remain.
    Stream Sub(size_t n);
    // Points at the next n bytes and moves past them; null when fewer remain.
    const uint8_t* Bytes(size_t n);

    size_t Position() const { return pos; }
    size_t Remaining() const { return size - pos; }
    bool AtEnd() const { return pos >= size; }
    bool Ok() const { return !failed; }
    void Fail() { failed = true; }

private:
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    uint32_t bitBuffer = 0;
    unsigned bitCount = 0; // bits of bitBuffer not read yet
    bool failed = false;
};

} // namespace SWF
