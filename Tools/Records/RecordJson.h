// Stored records to and from JSON: the tools' readable form of every registered
// record type.
//
// A record is a JSON object with one member per field, named as the record's
// field list names it (missing members are zero). Numbers are JSON numbers
// (bools true/false); an enumeration that declares its names also takes a
// member's name, and is read back by name; uids are numbers, "0x..." strings, or names that the
// caller's resolver turns into uids; text is a string; a reference is the JSON of
// its target (an array for counted references, null for none); the arrays that
// follow a record are arrays too; a nested blob or a block is the JSON of its
// record; an offset to undescribed bytes is the stored offset as a number (null
// for 0); a fixed array is an array; `baseType` is a type name or a key; an event
// is {"event": display name or id, "params": record or null}, or for a
// behaviour-tree leaf {"type": type name (its xStrHash is the key) or key,
// "params": ...}, where the parameter record's type is its "record" member or,
// when absent, the record registered under the event's id or type key. A union is its selector and the one variant the selector
// names. Count and size fields that belong to an array or a nested blob are not
// members, nor is a second copy of a count: the writer sets them, and checks
// arrays whose count is a field of its own against it.
#pragma once

#include "Schema/RecordType.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tools {

// Builds a JSON value while a record's fields are walked: each value goes into the
// innermost open container, under its field name in an object or appended to an
// array. The caller owns the outermost value.
class JsonBuilder
{
public:
    void Push(nlohmann::json* container) { stack_.push_back(container); }
    void Pop() { stack_.pop_back(); }
    void Put(const char* name, nlohmann::json value);
    // Puts `empty` (an object or array) and makes it the innermost container.
    void Open(const char* name, nlohmann::json empty);

private:
    std::vector<nlohmann::json*> stack_;
};

// Turns an asset name into its uid; throws for an unknown name.
using UidResolver = std::function<uint64_t(const std::string& name)>;

struct RecordError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The blob of one record: the record at offset 0, the arrays that follow it, then
// everything it refers to, each part on its own alignment (nested blobs and blocks
// on 16 bytes). Throws RecordError for a value that does
// not fit the record.
std::vector<uint8_t> WriteRecord(const Schema::RecordType& type, const nlohmann::json& value,
                                 const UidResolver& resolveUid = {});

// The JSON of a fixed record (read in place, references followed). Uids are
// "0x..." strings, baseType the type name of its index.
nlohmann::json ReadRecord(const Schema::RecordType& type, void* record);

} // namespace Tools
