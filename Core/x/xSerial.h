// The save state: one fixed-size buffer cut into client areas, each owned by a
// four-character client tag, written and read bit by bit through an xSerial
// cursor on one area at a time. The buffer is also the payload of the save
// files; a backup copy holds the state of a fresh game.
//
// Bit n of an area is bit n % 32 (0 = least significant) of the 32-bit word
// n / 32 of the area, and the words are stored big-endian, as the console held
// them. Values go in as bytes in big-endian order (the most significant byte
// first), each byte from its bit 0 up, so the buffer is the same on this
// little-endian host as on the console.
#pragma once

#include "Core/x/xOrdArray.h"

#include <cstdint>

// One row of the client size table: a tag and the bytes of its area. A row with
// tag 0 ends the table.
struct st_SERIAL_PERCID_SIZE
{
    uint32_t idtag;
    int needsize;
};

// One client area.
struct st_SERIAL_CLIENTINFO
{
    uint32_t idtag;   // 0 while the area is free
    uint8_t* membuf;  // the area's first byte in the buffer
    int trueoff;      // its byte offset in the buffer
    int actsize;      // bytes (a multiple of 4)
};

struct st_XSERIAL_DATA_PRIV
{
    int flg_info;
    uint8_t* bitbuf;  // the save-state buffer
    int buf_bytcnt;   // its size in bytes
    st_SERIAL_CLIENTINFO* cltbuf;  // every area, table rows first
    st_SERIAL_CLIENTINFO* cltnext; // the next free area
    int cltcount;                  // areas in cltbuf
    st_XORDEREDARRAY cltlist;      // the areas in use, ordered by tag (unsigned)
};

// Bytes of every area that a tag outside the size table gets.
constexpr int kSerialFreeAreaSize = 1024;

// A cursor on one client area. Writing and reading start at the area's first
// bit; a write past the area's end is dropped and a read past it gives 0 bits,
// both setting `warned`.
class xSerial
{
public:
    xSerial() = default;

    // Opens the tag's area (giving it the lowest free area on its first use) and
    // puts the cursor at its start. Without a free area, or before
    // xSerialStartup, the cursor has no area: writes are dropped and reads give
    // 0 bits, each setting `warned`.
    void setClient(uint32_t tag) { prepare(tag); }
    void prepare(uint32_t tag);

    // One bit at the cursor; rdbit gives 0 past the area's end without advancing.
    void wrbit(int bit);
    int rdbit();

    // count > 0: count elements of elemSize bytes, each byte from bit 0 up to
    // bit 7; an element of 2 or 4 bytes is a number and goes most significant
    // byte first (as the console's memory held it), others in memory order.
    // count < 0: -count bits of the successive 32-bit words of data, each from
    // bit 0 up. count 0: nothing.
    void Write(const void* data, int elemSize, int count);
    // The mirror of Write: elements of 2 or 4 bytes come back as numbers in the
    // host's order (so a float written with Write(float) reads back whole with
    // Read(data, 4, 1)); only the bits read are set or cleared.
    void Read(void* data, int elemSize, int count);

    // Numbers go in as their big-endian bytes, as the console's memory held them.
    void Write_b1(int bit); // bit 0 of the value
    void Write(char value);
    void Write(unsigned short value);
    void Write(int value);
    void Write(long long value);
    void Write(float value); // the 32 bits of the float
    void Write(const char* data, int n);
    void Write(const unsigned long long* data, int n);

    int Read_b1(int* bit); // sets or clears bit 0 only; returns the bit
    void Read(char* value);
    void Read(unsigned short* value);
    void Read(int* value);
    void Read(long long* value);
    // The console read a float back as its four bytes in memory order; here those
    // bytes are big-endian, and this turns them into the float.
    void Read(float* value);
    void Read(char* data, int n);
    void Read(unsigned long long* data, int n);

    uint32_t idtag = 0;
    int baseoff = 0;                          // the area's byte offset
    st_SERIAL_CLIENTINFO* ctxtdata = nullptr; // the area; null without one
    int warned = 0;                           // a read or write ran past the area
    int curele = 0;                           // current 32-bit word of the area
    int bitidx = 0;                           // bit 0..31 in that word
    int bittally = 0;                         // bits read or written so far
};

// Counted start: the first call (or the first after every start was ended)
// takes the buffer, its backup and `count` areas from the current memory level
// (tag eMemMgrTag_Serializer): the table's rows (up to its end row) get areas of
// their sizes rounded up to a multiple of 4, in table order, and the remaining
// count - rows areas are free areas of kSerialFreeAreaSize bytes. False,
// reported, when the table has more rows than count or memory is short.
bool xSerialStartup(int count, const st_SERIAL_PERCID_SIZE* table);
// Lowers the start count; the memory goes with its level.
void xSerialShutdown();

// For every area in use, in tag order, a cursor at its start is given to `cb`;
// a result of 0 stops the walk.
void xSerialTraverse(int (*cb)(uint32_t tag, xSerial* serial));

void xSerialWipeMainBuffer();
// Buffer to backup, and backup to buffer.
void xSerialSetBackUpBuffer();
void xSerialLoadBackUpBuffer();

// The save-state buffer and its size in bytes (null and 0 before start-up).
uint8_t* xSerialBuffer();
int xSerialBufferSize();
// The area of a tag in use, or null.
const st_SERIAL_CLIENTINFO* xSerialFindClient(uint32_t tag);

// Set while the save service works on the buffer.
extern bool g_bufferLock;
