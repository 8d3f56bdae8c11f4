// The save-state buffer and its bit cursor.
#include "Core/x/xSerial.h"

#include "Core/x/xMemMgr.h"
#include "Core/x/xUtil.h"
#include "Platform/OS/OS.h"

#include <bit>
#include <cstring>

bool g_bufferLock = false;

namespace {

// Each area's membuf points into bitbuf, so whole-buffer operations such as a wipe or a restore
// change what every open cursor reads, with no pointer to refresh.
st_XSERIAL_DATA_PRIV g_xserdata{};
uint8_t* g_initbitbuf = nullptr; // the backup: the state of a fresh game
int g_serinit = 0;

// Compares instead of subtracting: tags are unsigned, and 0x80000000 less 0, taken as an int,
// would be negative and sort the larger tag first.
int xSER_ord_compare(const void* a, const void* b)
{
    const uint32_t ta = static_cast<const st_SERIAL_CLIENTINFO*>(a)->idtag;
    const uint32_t tb = static_cast<const st_SERIAL_CLIENTINFO*>(b)->idtag;
    return ta < tb ? -1 : ta > tb ? 1 : 0;
}

// The key is a tag.
int xSER_ord_test(const void* key, const void* b)
{
    const uint32_t ta = *static_cast<const uint32_t*>(key);
    const uint32_t tb = static_cast<const st_SERIAL_CLIENTINFO*>(b)->idtag;
    return ta < tb ? -1 : ta > tb ? 1 : 0;
}

st_SERIAL_CLIENTINFO* FindClient(uint32_t tag)
{
    const int i = XOrdLookup(&g_xserdata.cltlist, &tag, xSER_ord_test);
    return i < 0 ? nullptr : static_cast<st_SERIAL_CLIENTINFO*>(g_xserdata.cltlist.list[i]);
}

// The byte of the buffer that holds bit `bitidx` of the big-endian word `curele`
// of an area: bits 24..31 are in the word's first byte, 0..7 in its last.
uint8_t& BitByte(const st_SERIAL_CLIENTINFO* area, int curele, int bitidx)
{
    // For curele 2 and bitidx 10 this is byte 2 * 4 + 3 - 1 = 10; bitidx 31 of the same word is in
    // byte 8.
    return area->membuf[curele * 4 + 3 - (bitidx >> 3)];
}

} // namespace

// --- Start-up --------------------------------------------------------------------

bool xSerialStartup(int count, const st_SERIAL_PERCID_SIZE* table)
{
    // A nested start returns before looking at count or table, so the sizes of the first start
    // stand.
    if (g_serinit++ > 0)
        return true;

    int rows = 0;
    int bytes = 0;
    for (; table && table[rows].idtag != 0; ++rows)
        bytes += (table[rows].needsize + 3) & ~3;
    // Must come before the sizes are used: count - rows would be negative below. The start count
    // goes back to 0 because it was already raised, and a later call must be able to try again.
    if (rows > count)
    {
        OSReport("xSerialStartup: the size table has %d clients for %d areas\n", rows, count);
        g_serinit = 0;
        return false;
    }
    bytes += (count - rows) * kSerialFreeAreaSize;

    st_XSERIAL_DATA_PRIV& d = g_xserdata;
    d = {};
    XOrdInit(&d.cltlist, count, eMemMgrTag_Serializer, 0);
    d.cltbuf = static_cast<st_SERIAL_CLIENTINFO*>(
        xMemAlloc(Memory::GlobalHeap, static_cast<unsigned int>(count * sizeof(st_SERIAL_CLIENTINFO)), 0,
                  eMemMgrTag_Serializer));
    d.bitbuf = static_cast<uint8_t*>(xMemAlloc(Memory::GlobalHeap, static_cast<unsigned int>(bytes), 0,
                                               eMemMgrTag_Serializer));
    g_initbitbuf = static_cast<uint8_t*>(xMemAlloc(Memory::GlobalHeap, static_cast<unsigned int>(bytes), 0,
                                                   eMemMgrTag_Serializer));
    if (d.cltlist.max < count || !d.cltbuf || !d.bitbuf || !g_initbitbuf)
    {
        OSReport("xSerialStartup: no memory for the save state (%d bytes)\n", bytes);
        d = {};
        g_initbitbuf = nullptr;
        g_serinit = 0;
        return false;
    }
    d.buf_bytcnt = bytes;
    d.cltcount = count;

    // Areas lie end to end. With needsize 5 and 12 the sizes become 8 and 12, the offsets 0 and 8,
    // and the first free area starts at 20. Rounding keeps each area on whole 32-bit words, which
    // BitByte needs.
    int offset = 0;
    for (int i = 0; i < count; ++i)
    {
        st_SERIAL_CLIENTINFO& area = d.cltbuf[i];
        area.idtag = i < rows ? table[i].idtag : 0;
        area.actsize = i < rows ? (table[i].needsize + 3) & ~3 : kSerialFreeAreaSize;
        area.trueoff = offset;
        area.membuf = d.bitbuf + offset;
        offset += area.actsize;
        if (i < rows)
            XOrdInsert(&d.cltlist, &area, xSER_ord_compare);
    }
    // Splits cltbuf in two: areas before cltnext have a tag and are in cltlist, those from it on
    // are free. It only moves forward after this, so a tag keeps its area until the next real
    // start.
    d.cltnext = d.cltbuf + rows;
    return true;
}

void xSerialShutdown()
{
    // The pointers stay set; the other functions go by the count and act as if nothing were there
    // once it is 0.
    if (g_serinit > 0)
        --g_serinit;
}

uint8_t* xSerialBuffer()
{
    return g_serinit > 0 ? g_xserdata.bitbuf : nullptr;
}

int xSerialBufferSize()
{
    return g_serinit > 0 ? g_xserdata.buf_bytcnt : 0;
}

const st_SERIAL_CLIENTINFO* xSerialFindClient(uint32_t tag)
{
    return g_serinit > 0 ? FindClient(tag) : nullptr;
}

// Clears contents only: tags keep their areas and open cursors keep their positions.
void xSerialWipeMainBuffer()
{
    if (g_serinit > 0)
        std::memset(g_xserdata.bitbuf, 0, static_cast<size_t>(g_xserdata.buf_bytcnt));
}

// Copies the free areas too, so a tag that first takes one later gets back, on a restore, what
// that area held at this moment.
void xSerialSetBackUpBuffer()
{
    if (g_serinit > 0)
        std::memcpy(g_initbitbuf, g_xserdata.bitbuf, static_cast<size_t>(g_xserdata.buf_bytcnt));
}

void xSerialLoadBackUpBuffer()
{
    if (g_serinit > 0)
        std::memcpy(g_xserdata.bitbuf, g_initbitbuf, static_cast<size_t>(g_xserdata.buf_bytcnt));
}

void xSerialTraverse(int (*cb)(uint32_t tag, xSerial* serial))
{
    if (g_serinit <= 0)
        return;
    // The callback may open new tags, which insert into the ordered list: walk
    // the tags by value, not by position.
    for (int i = 0; i < g_xserdata.cltlist.cnt; ++i)
    {
        const uint32_t tag = static_cast<st_SERIAL_CLIENTINFO*>(g_xserdata.cltlist.list[i])->idtag;
        xSerial serial;
        serial.setClient(tag);
        if (!cb(tag, &serial))
            return;
        // If the callback at index 2 opens a tag that sorts earlier, the current tag moves to 3;
        // finding it again lets the loop go on at 4 instead of visiting it twice. New tags that
        // sort later are still visited.
        i = XOrdLookup(&g_xserdata.cltlist, &tag, xSER_ord_test);
    }
}

// --- The cursor --------------------------------------------------------------------

void xSerial::prepare(uint32_t tag)
{
    // The cursor is reset before anything can return early, so a failed open leaves ctxtdata null,
    // which wrbit and rdbit test. Opening clears no bits of the area.
    idtag = tag;
    warned = 0;
    curele = 0;
    bitidx = 0;
    bittally = 0;
    ctxtdata = nullptr;
    baseoff = 0;
    if (g_serinit <= 0)
        return;

    st_XSERIAL_DATA_PRIV& d = g_xserdata;
    st_SERIAL_CLIENTINFO* area = FindClient(tag);
    if (!area)
    {
        // The design has a fixed number of areas: a tag beyond them gets none
        // rather than an area past the buffer's end.
        if (d.cltnext >= d.cltbuf + d.cltcount)
        {
            OSReport("xSerial: no free area for the client '%s' (all %d in use); its state is not kept\n",
                     xUtil_idtag2string(tag, 0), d.cltcount);
            return;
        }
        area = d.cltnext++;
        // The tag must be set before the insert, since the comparison reads it from the area.
        area->idtag = tag;
        XOrdInsert(&d.cltlist, area, xSER_ord_compare);
    }
    ctxtdata = area;
    baseoff = area->trueoff;
}

void xSerial::wrbit(int bit)
{
    // Tested for each bit, so a value that straddles the end is stored in part. A 4-byte area
    // takes 32 bits; the 33rd is refused, the cursor stays, and warned remains set until the next
    // prepare.
    if (!ctxtdata || bittally + 1 > 8 * ctxtdata->actsize)
    {
        warned = 1;
        return;
    }
    uint8_t& byte = BitByte(ctxtdata, curele, bitidx);
    const uint8_t mask = static_cast<uint8_t>(1u << (bitidx & 7));
    // Zeros are written as well as ones, so old contents need no wipe first.
    byte = static_cast<uint8_t>(bit ? byte | mask : byte & ~mask);
    if (++bitidx == 32)
    {
        bitidx = 0;
        ++curele;
    }
    ++bittally;
}

int xSerial::rdbit()
{
    if (!ctxtdata || bittally + 1 > 8 * ctxtdata->actsize)
    {
        warned = 1;
        return 0;
    }
    const int bit = (BitByte(ctxtdata, curele, bitidx) >> (bitidx & 7)) & 1;
    if (++bitidx == 32)
    {
        bitidx = 0;
        ++curele;
    }
    ++bittally;
    return bit;
}

namespace {

// The memory index of the i-th byte of the stream in an array of elements: an
// element of 2 or 4 bytes is a number and goes most significant byte first, as
// the console's memory held it; other elements go byte by byte.
int xSerialElementByte(int i, int elemSize)
{
    if ((elemSize != 2 && elemSize != 4) || std::endian::native == std::endian::big)
        return i;
    // Mirrors the index within its element: for 4-byte elements i = 0, 1, 2, 3 gives 3, 2, 1, 0,
    // and i = 5 gives 6.
    return i - i % elemSize + (elemSize - 1 - i % elemSize);
}

} // namespace

void xSerial::Write(const void* data, int elemSize, int count)
{
    if (count > 0)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        const int n = elemSize * count;
        for (int i = 0; i < n; ++i)
        {
            const uint8_t byte = bytes[xSerialElementByte(i, elemSize)];
            for (int b = 0; b < 8; ++b)
                wrbit((byte >> b) & 1);
        }
    }
    else if (count < 0)
    {
        const auto* words = static_cast<const uint32_t*>(data);
        // A count of -40 takes all of words[0] and bits 0 to 7 of words[1]; elemSize plays no
        // part.
        for (int i = 0; i < -count; ++i)
            wrbit((words[i / 32] >> (i % 32)) & 1);
    }
}

void xSerial::Read(void* data, int elemSize, int count)
{
    if (count > 0)
    {
        auto* bytes = static_cast<uint8_t*>(data);
        const int n = elemSize * count;
        for (int i = 0; i < n; ++i)
        {
            uint8_t& byte = bytes[xSerialElementByte(i, elemSize)];
            for (int b = 0; b < 8; ++b)
            {
                const uint8_t mask = static_cast<uint8_t>(1u << b);
                byte = static_cast<uint8_t>(rdbit() ? byte | mask : byte & ~mask);
            }
        }
    }
    else if (count < 0)
    {
        auto* words = static_cast<uint32_t*>(data);
        for (int i = 0; i < -count; ++i)
        {
            const uint32_t mask = 1u << (i % 32);
            words[i / 32] = rdbit() ? words[i / 32] | mask : words[i / 32] & ~mask;
        }
    }
}

namespace {

// A number's bytes in big-endian order, and back.
template <typename T>
void xSerialToBig(T value, uint8_t (&out)[sizeof(T)])
{
    uint64_t bits = 0;
    // Copies the bit pattern, so a float is not converted. On a little-endian host the value lands
    // in the low bits: the 16-bit 0x1234 gives 0x12, 0x34.
    std::memcpy(&bits, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * (sizeof(T) - 1 - i)));
}

template <typename T>
T xSerialFromBig(const uint8_t (&in)[sizeof(T)])
{
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        bits = bits << 8 | in[i];
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

template <typename T>
void xSerialWriteBig(xSerial& s, T value)
{
    uint8_t bytes[sizeof(T)];
    xSerialToBig(value, bytes);
    // Element size 1, because the bytes are already in order and a size of 4 would reverse them
    // again. At a word's start, 0x12345678 sends 0x12 first, into bits 0 to 7, so the buffer bytes
    // read 78 56 34 12.
    s.Write(bytes, 1, sizeof(T));
}

// Reads into the value's bytes as they stand, so that bits past the area's end
// come back as 0 and the rest as written.
template <typename T>
void xSerialReadBig(xSerial& s, T* value)
{
    uint8_t bytes[sizeof(T)];
    // Fills the bytes first because Read changes them one bit at a time and would otherwise start
    // from unset memory.
    xSerialToBig(*value, bytes);
    s.Read(bytes, 1, sizeof(T));
    *value = xSerialFromBig<T>(bytes);
}

} // namespace

void xSerial::Write_b1(int bit)
{
    // A count of -1 selects the bit form, so only bit 0 counts: a value of 2 writes 0.
    Write(&bit, 4, -1);
}

void xSerial::Write(char value)
{
    Write(&value, 1, 1);
}

void xSerial::Write(unsigned short value)
{
    xSerialWriteBig(*this, value);
}

void xSerial::Write(int value)
{
    xSerialWriteBig(*this, value);
}

void xSerial::Write(long long value)
{
    xSerialWriteBig(*this, value);
}

void xSerial::Write(float value)
{
    xSerialWriteBig(*this, value);
}

void xSerial::Write(const char* data, int n)
{
    // n must not be negative, or the call would turn into the bit form and take data as 32-bit
    // words.
    Write(data, 1, n);
}

void xSerial::Write(const unsigned long long* data, int n)
{
    // Goes value by value because the general Write leaves 8-byte elements in memory order.
    for (int i = 0; i < n; ++i)
        xSerialWriteBig(*this, data[i]);
}

int xSerial::Read_b1(int* bit)
{
    Read(bit, 4, -1);
    // Masked because the other bits keep the caller's values: with 6 in *bit and a 1 read, *bit
    // becomes 7 and the result is 1.
    return *bit & 1;
}

void xSerial::Read(char* value)
{
    Read(value, 1, 1);
}

void xSerial::Read(unsigned short* value)
{
    xSerialReadBig(*this, value);
}

void xSerial::Read(int* value)
{
    xSerialReadBig(*this, value);
}

void xSerial::Read(long long* value)
{
    xSerialReadBig(*this, value);
}

void xSerial::Read(float* value)
{
    xSerialReadBig(*this, value);
}

void xSerial::Read(char* data, int n)
{
    Read(data, 1, n);
}

void xSerial::Read(unsigned long long* data, int n)
{
    // Must match the array Write value for value; past the area's end the remaining values come
    // back as 0.
    for (int i = 0; i < n; ++i)
        xSerialReadBig(*this, &data[i]);
}
