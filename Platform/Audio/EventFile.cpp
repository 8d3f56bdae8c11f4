// Checks of the layer's project and bank files before anything reads them in
// place: every table, index, range and string lies inside the file.
#include "Platform/Audio/EventFile.h"

#include <cmath>
#include <cstring>

namespace Audio {

namespace {

// Turns a byte offset into a typed pointer and tests nothing itself, so a caller must first know
// that the offset is in range and aligned for T.
template <class T>
const T* At(const uint8_t* data, uint32_t offset)
{
    return reinterpret_cast<const T*>(data + offset);
}

// A table of `count` records of T at `offset` lies inside [0, size) and is
// aligned for T.
template <class T>
bool TableFits(uint32_t offset, uint32_t count, size_t size)
{
    // The offset is compared with the size first so that the subtraction below cannot wrap. An
    // offset equal to the size is accepted, but only an empty table fits there.
    if (offset % alignof(T) != 0 || offset > size)
        return false;
    // The product needs 64 bits: 0x04000000 records of 64 bytes come to 2^32, which would wrap to
    // 0 in 32 bits and seem to fit.
    return uint64_t(count) * sizeof(T) <= size - offset;
}

// A string reference names a NUL-terminated string inside the table.
bool StringFits(const uint8_t* strings, uint32_t tableSize, uint32_t ref)
{
    // Testing `ref` first keeps the length given to memchr above zero and the search inside the
    // table. A reference to a NUL byte is accepted as an empty string.
    return ref < tableSize && std::memchr(strings + ref, 0, tableSize - ref) != nullptr;
}

bool Finite(float v)
{
    return std::isfinite(v);
}

} // namespace

// Only for a project that CheckProjectFile has passed, since neither the header nor `ref` is
// tested here. The result points into the project's own bytes and is good only while they stay in
// place.
const char* ProjectString(const uint8_t* project, uint32_t ref)
{
    const auto* header = At<ProjectHeader>(project, 0);
    return reinterpret_cast<const char*>(project + header->stringsOffset.get() + ref);
}

// Works from the outside in: header, string table, bounds of every table, then the records. Each
// stage relies on the ones before it, so a new check belongs after those that make its reads
// possible. The first failure ends the check.
const char* CheckProjectFile(const uint8_t* data, size_t size)
{
    if (!data || size < sizeof(ProjectHeader) || reinterpret_cast<uintptr_t>(data) % 4 != 0)
        return "shorter than a project header";
    const auto& h = *At<ProjectHeader>(data, 0);
    if (h.magic.get() != kProjectMagic)
        return "not a project file (no \"QXEV\")";
    if (h.version.get() != kFileVersion)
        return "a project version this layer does not read";
    // memchr has to come first: strlen would run past the eight bytes of a name that has no NUL.
    if (std::memchr(h.name, 0, sizeof h.name) == nullptr || std::strlen(h.name) == 0 ||
        std::strlen(h.name) > kMaxProjectName)
        return "the project name is empty or longer than 5 characters";
    const uint32_t stringsOffset = h.stringsOffset.get(), stringsSize = h.stringsSize.get();
    // The order matters: the range and the zero size are ruled out before the last byte is read.
    // With offset 96 and size 4 that byte is 99, so the file needs at least 100 bytes.
    if (stringsOffset > size || stringsSize > size - stringsOffset || stringsSize == 0 ||
        data[stringsOffset + stringsSize - 1] != 0)
        return "the string table lies outside the file or does not end its last string";
    const uint8_t* strings = data + stringsOffset;
    const auto str = [&](uint32_t ref) { return StringFits(strings, stringsSize, ref); };

    const uint32_t groups = h.groupCount.get(), events = h.eventCount.get(), categories = h.categoryCount.get(),
                   parameters = h.parameterCount.get(), properties = h.propertyCount.get(),
                   banks = h.bankCount.get(), cues = h.cueCount.get();
    // All tables are bounded before any record is read, because the loops below look across
    // tables, as events do into groups.
    if (!TableFits<GroupRecord>(h.groupsOffset.get(), groups, size) ||
        !TableFits<EventRecord>(h.eventsOffset.get(), events, size) ||
        !TableFits<CategoryRecord>(h.categoriesOffset.get(), categories, size) ||
        !TableFits<ParameterRecord>(h.parametersOffset.get(), parameters, size) ||
        !TableFits<PropertyRecord>(h.propertiesOffset.get(), properties, size) ||
        !TableFits<be<uint32_t>>(h.banksOffset.get(), banks, size) ||
        !TableFits<CueRecord>(h.cuesOffset.get(), cues, size))
        return "a table lies outside the file";
    if (h.topGroupCount.get() > groups)
        return "more top groups than groups";

    const auto* groupTable = At<GroupRecord>(data, h.groupsOffset.get());
    for (uint32_t g = 0; g < groups; ++g)
    {
        const GroupRecord& r = groupTable[g];
        if (!str(r.name.get()))
            return "a group's name lies outside the string table";
        const int32_t parent = r.parent.get();
        const bool top = g < h.topGroupCount.get();
        // Top groups must have parent -1 and the others a lower index than their own. For group 3
        // below the top, parents 0 to 2 pass, while 3 itself or 5 fails, which rules out cycles.
        if (top != (parent == -1) || (!top && (parent < 0 || uint32_t(parent) >= g)))
            return "a group's parent is not a group before it (or a top group has one)";
        const uint32_t first = r.firstGroup.get(), count = r.groupCount.get();
        // Subtracting avoids the overflow that `first + count` could have: with 10 groups, first 8
        // and count 3 fail because 8 > 7. A group without sub-groups may hold any `first` up to
        // the group count.
        if (count > groups || first > groups - count || (count && first <= g))
            return "a group's sub-groups lie outside the groups or before it";
        for (uint32_t c = first; c < first + count; ++c)
        {
            if (groupTable[c].parent.get() != int32_t(g))
                return "a sub-group does not name its group as parent";
        }
        if (r.eventCount.get() > events || r.firstEvent.get() > events - r.eventCount.get())
            return "a group's events lie outside the events";
    }
    // Each group's chain of parents (each before its child, so the walk ends)
    // is at most kMaxGroupDepth long.
    for (uint32_t g = 0; g < groups; ++g)
    {
        int depth = 1;
        for (int32_t p = groupTable[g].parent.get(); p != -1; p = groupTable[p].parent.get())
        {
            // A top group counts as 1, so a chain of eight groups passes and a ninth fails.
            if (++depth > kMaxGroupDepth)
                return "groups are nested deeper than the layer goes";
        }
    }

    const auto* eventTable = At<EventRecord>(data, h.eventsOffset.get());
    for (uint32_t e = 0; e < events; ++e)
    {
        const EventRecord& r = eventTable[e];
        const uint32_t group = r.group.get();
        if (!str(r.name.get()) || group >= groups)
            return "an event's name or group lies outside the file";
        const GroupRecord& owner = groupTable[group];
        // The first comparison keeps the subtraction from wrapping. For firstEvent 4 and
        // eventCount 3, events 4 to 6 pass and event 7 fails, as 7 - 4 is not below 3.
        if (e < owner.firstEvent.get() || e - owner.firstEvent.get() >= owner.eventCount.get())
            return "an event lies outside the events of its group";
        if (r.category.get() >= categories || r.bank.get() >= banks)
            return "an event's category or bank is not one of the project's";
        // The mode is compared whole, not as bits, so a value with both set (0x18) is refused.
        if (r.mode.get() != EVENT_MODE_2D && r.mode.get() != EVENT_MODE_3D)
            return "an event's mode is neither 2D nor 3D";
        // Finite is needed beside the comparisons because a NaN makes each of them false and would
        // pass. Equal distances are allowed, a pitch of 0 is not, and 2D events must meet the
        // distance rules too.
        if (!Finite(r.volume.get()) || r.volume.get() < 0.0f || !Finite(r.pitch.get()) || r.pitch.get() <= 0.0f ||
            !Finite(r.minDistance.get()) || !Finite(r.maxDistance.get()) || r.minDistance.get() < 0.0f ||
            r.maxDistance.get() < r.minDistance.get())
            return "an event's volume, pitch or distances are out of range";
        if (r.parameterCount.get() > parameters || r.firstParameter.get() > parameters - r.parameterCount.get() ||
            r.propertyCount.get() > properties || r.firstProperty.get() > properties - r.propertyCount.get())
            return "an event's parameters or properties lie outside their tables";
    }
    const auto* categoryTable = At<CategoryRecord>(data, h.categoriesOffset.get());
    for (uint32_t c = 0; c < categories; ++c)
    {
        const CategoryRecord& r = categoryTable[c];
        // The parent is a name, not an index, so only its text is tested here, not whether such a
        // category exists. kNoParent has to be let through before it is tried as a string
        // reference.
        if (!str(r.name.get()) || (r.parent.get() != kNoParent && !str(r.parent.get())))
            return "a category's name or parent lies outside the string table";
        if (!Finite(r.volume.get()) || r.volume.get() < 0.0f)
            return "a category's volume is out of range";
    }
    const auto* parameterTable = At<ParameterRecord>(data, h.parametersOffset.get());
    for (uint32_t p = 0; p < parameters; ++p)
    {
        const ParameterRecord& r = parameterTable[p];
        // The effects are numbered from 0 without gaps, so one comparison with the highest covers
        // them; a new effect must move this bound.
        if (!str(r.name.get()) || !Finite(r.minimum.get()) || !Finite(r.maximum.get()) ||
            !Finite(r.initial.get()) || r.maximum.get() < r.minimum.get() || r.effect.get() > PARAMETER_EFFECT_PITCH)
            return "a parameter's name, range or effect is out of range";
    }
    const auto* propertyTable = At<PropertyRecord>(data, h.propertiesOffset.get());
    for (uint32_t p = 0; p < properties; ++p)
    {
        const PropertyRecord& r = propertyTable[p];
        // `value` is a string reference only for the string type; for the other two it is a plain
        // number and is not tested against the table.
        if (!str(r.name.get()) || r.type.get() > PROPERTY_TYPE_STRING ||
            (r.type.get() == PROPERTY_TYPE_STRING && !str(r.value.get())))
            return "a property's name, type or text lies outside the file";
    }
    const auto* bankTable = At<be<uint32_t>>(data, h.banksOffset.get());
    for (uint32_t b = 0; b < banks; ++b)
    {
        if (!str(bankTable[b].get()))
            return "a bank's name lies outside the string table";
    }
    const auto* cueTable = At<CueRecord>(data, h.cuesOffset.get());
    for (uint32_t c = 0; c < cues; ++c)
    {
        if (!str(cueTable[c].name.get()) || cueTable[c].event.get() >= events)
            return "a cue's name or event lies outside the file";
    }
    return nullptr;
}

// `size` is how many bytes can be read at `data`, `fileSize` the length of the whole bank. Header
// and sample table must lie within the first, sample data only within the second, so a bank can be
// checked without its samples in memory.
const char* CheckBankFile(const uint8_t* data, size_t size, size_t fileSize)
{
    if (!data || size < sizeof(BankHeader) || reinterpret_cast<uintptr_t>(data) % 4 != 0 || size > fileSize)
        return "shorter than a bank header";
    const auto& h = *At<BankHeader>(data, 0);
    if (h.magic.get() != kBankMagic)
        return "not a bank file (no \"QXSB\")";
    if (h.version.get() != kFileVersion)
        return "a bank version this layer does not read";
    if (!TableFits<SampleRecord>(h.samplesOffset.get(), h.sampleCount.get(), size))
        return "the sample table lies outside the bank";
    const auto* samples = At<SampleRecord>(data, h.samplesOffset.get());
    for (uint32_t s = 0; s < h.sampleCount.get(); ++s)
    {
        const SampleRecord& r = samples[s];
        const uint32_t channels = r.channels.get(), frames = r.frames.get();
        if (r.format.get() != SAMPLE_FORMAT_PCM16 || channels < 1 || channels > kMaxChannels || r.rate.get() == 0 ||
            r.rate.get() > kMaxSampleRate || frames == 0)
            return "a sample's format, channels or rate is not one this layer plays";
        // The size must match exactly: 1000 frames of two channels need 4000 bytes. The product is
        // taken in 64 bits so that a huge frame count cannot wrap to a small size.
        if (uint64_t(frames) * channels * 2 != r.dataSize.get() || r.dataOffset.get() % 32 != 0 ||
            r.dataOffset.get() > fileSize || r.dataSize.get() > fileSize - r.dataOffset.get())
            return "a sample's data lies outside the bank or does not match its frames";
        // The loop must hold at least one frame, and this applies to every sample. A loop over the
        // whole sample runs from 0 to `frames`, as the end is exclusive.
        if (r.loopStart.get() >= r.loopEnd.get() || r.loopEnd.get() > frames)
            return "a sample's loop lies outside its frames";
    }
    return nullptr;
}

} // namespace Audio
