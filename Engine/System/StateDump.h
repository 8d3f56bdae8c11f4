// The state dump: a JSON summary of the engine's registries written after a run
// (host option --dump-state=FILE), for tests and diagnosis. Each registry adds a
// section that writes one JSON value under its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace System {

// A small streaming JSON writer: commas and nesting are handled here, so a
// section only says what it writes.
class JsonWriter
{
public:
    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    void Key(const char* key);
    void String(const char* text);
    void Int(int64_t value);
    // The shortest text that reads back as the same single-precision number;
    // null for a value JSON cannot hold (infinite or not a number).
    void Float(float value);
    void Hex(uint64_t value); // a string "0x..." so 64-bit ids survive JSON readers
    void Bool(bool value);
    void Null();

    const std::string& Text() const { return text_; }

private:
    void Open(char c);
    void Close(char c);
    void BeforeValue();
    void Quote(const char* text);

    std::string text_;
    std::vector<bool> first_{true}; // per open container: nothing written in it yet
    bool afterKey_ = false;
};

class StateDumpSection
{
public:
    using WriteFn = void (*)(JsonWriter&);
    StateDumpSection(const char* name, WriteFn write);

    const char* name;
    WriteFn write;
    StateDumpSection* next;
};

// The JSON text of every section, one member each, sorted by name.
std::string BuildStateDump();
// Writes the dump to `path`; reports and returns false when the file cannot be written.
bool WriteStateDump(const char* path);

} // namespace System
