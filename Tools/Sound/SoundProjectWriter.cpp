// Writing event projects and sample banks.
#include "Tools/Sound/SoundProjectWriter.h"

#include "Platform/Audio/EventFile.h"
#include "Platform/Audio/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace Tools {

namespace {

using namespace Audio;

// The string table: offset 0 is the empty string; each text is stored once.
class Strings
{
public:
    // The single zero at offset 0 is the empty string, so the first real text starts at offset 1
    // and a returned 0 is unambiguous.
    Strings() { bytes.push_back(0); }
    // Returns the byte offset of the text, appending it with a terminating zero on first use. With
    // a new table, "music" gets 1 and fills bytes 1 to 6, "loop" then gets 7, and a second "music"
    // gets 1 again.
    uint32_t Add(const std::string& text)
    {
        if (text.empty())
            return 0;
        if (const auto found = at.find(text); found != at.end())
            return found->second;
        const auto offset = uint32_t(bytes.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        at.emplace(text, offset);
        return offset;
    }
    // Grows with each new text, so it may be copied out only after the last Add; offsets already
    // handed out stay valid because nothing is removed or moved.
    Bytes bytes;

private:
    std::map<std::string, uint32_t> at;
};

// The groups in the order the file keeps them: the top groups first, then
// each group's sub-groups together, after it (breadth first).
struct FlatGroup
{
    // Points into the caller's group vectors, which must stay unchanged while the flat list is in
    // use.
    const SoundGroupSpec* spec;
    // Index into the flat list, or -1 for a top group.
    int32_t parent;
    std::string path; // names from the top, joined by "/"
    // Flatten sets firstGroup; firstEvent stays 0 until WriteSoundProject reaches the group while
    // collecting events.
    uint32_t firstGroup = 0;
    uint32_t firstEvent = 0;
    int depth = 1;
};

// Uses the growing list as its own work queue. For top groups A (children A1, A2) and B (child B1)
// the result is A, B, A1, A2, B1, with firstGroup 2 for A and 4 for B. A1 gets 5, one past the
// end, because it has no children.
std::vector<FlatGroup> Flatten(const std::vector<SoundGroupSpec>& top, const std::string& where)
{
    std::vector<FlatGroup> flat;
    for (const SoundGroupSpec& g : top)
        flat.push_back({&g, -1, g.name});
    for (size_t i = 0; i < flat.size(); ++i)
    {
        // The children are appended next, so the current size is the index of the first one.
        flat[i].firstGroup = uint32_t(flat.size());
        // A copy, not a reference: the push_back below can reallocate the vector while the
        // parent's path and depth are still being read.
        const FlatGroup parent = flat[i];
        for (const SoundGroupSpec& child : parent.spec->groups)
        {
            if (parent.depth + 1 > kMaxGroupDepth)
                Fail(where, "group \"" + parent.path + "\" nests groups deeper than " +
                                std::to_string(kMaxGroupDepth) + " levels");
            flat.push_back({&child, int32_t(i), parent.path + "/" + child.name, 0, 0, parent.depth + 1});
        }
    }
    return flat;
}

// Pads to a multiple of 4, then stores the table's start in the given header field. An empty table
// still gets an offset, that of the point where it would begin. The header in the output does not
// change here; the caller writes it again at the end.
template <class T>
void AppendTable(ByteWriter& out, const std::vector<T>& records, be<uint32_t>& offset)
{
    out.Align(4);
    offset = uint32_t(out.Size());
    for (const T& r : records)
        out.Append(r);
}

} // namespace

// Turns names into indices and string offsets while collecting one record vector per table, then
// lays the tables out behind the header. Table order matters: a group, event, category or bank is
// referred to by its position, so each record vector must keep the order of the list its indices
// were taken from.
Bytes WriteSoundProject(const SoundProjectSpec& project, const std::string& where)
{
    if (project.name.empty() || project.name.size() > kMaxProjectName)
        Fail(where, "a project's name has 1 to " + std::to_string(kMaxProjectName) + " characters (\"" +
                        project.name + "\")");
    // Must come before bankIndex is used, which answers 0 for an empty name and so relies on a
    // first bank being there.
    if (project.banks.empty())
        Fail(where, "a project needs a bank");
    Strings strings;
    // Position of the named bank in project.banks; the bank table is written in the same order, so
    // the index holds in the file too.
    const auto bankIndex = [&](const std::string& name, const std::string& at) -> uint32_t {
        if (name.empty())
            return 0;
        for (size_t b = 0; b < project.banks.size(); ++b)
        {
            if (project.banks[b].name == name)
                return uint32_t(b);
        }
        Fail(at, "no bank \"" + name + "\" in the project");
    };

    // Categories: those given, "master" added first when missing.
    std::vector<SoundCategorySpec> categories = project.categories;
    // This insertion shifts the given categories by one, so it has to precede any index lookup. A
    // project listing only "SFX" ends with "master" at 0 and "SFX" at 1.
    if (std::none_of(categories.begin(), categories.end(), [](const auto& c) { return c.name == "master"; }))
        categories.insert(categories.begin(), SoundCategorySpec{"master", "", 1.0f});
    const auto categoryIndex = [&](const std::string& name, const std::string& at) -> uint32_t {
        for (size_t c = 0; c < categories.size(); ++c)
        {
            if (categories[c].name == name)
                return uint32_t(c);
        }
        Fail(at, "no category \"" + name + "\" in the project");
    };
    std::vector<CategoryRecord> categoryRecords;
    for (const SoundCategorySpec& c : categories)
    {
        if (c.name.empty() || c.name.size() >= 32)
            Fail(where, "a category's name has 1 to 31 characters");
        // Called only for its check that the parent exists; the record keeps the parent as a name,
        // not as this index. The whole list is searched, so a parent may be listed after its
        // child.
        if (!c.parent.empty())
            categoryIndex(c.parent, where + ".categories." + c.name);
        CategoryRecord r{};
        r.name = strings.Add(c.name);
        // "master" is written as a root even if its description gives a parent.
        r.parent = c.parent.empty() || c.name == "master" ? kNoParent : strings.Add(c.parent);
        r.volume = c.volume;
        categoryRecords.push_back(r);
    }

    std::vector<FlatGroup> flat = Flatten(project.groups, where);
    std::vector<GroupRecord> groups;
    std::vector<EventRecord> events;
    std::vector<ParameterRecord> parameters;
    std::vector<PropertyRecord> properties;
    std::map<std::string, uint32_t> eventsByPath;
    // Events are collected in flat group order, so those of one group are contiguous and a first
    // index with a count describes them.
    for (size_t i = 0; i < flat.size(); ++i)
    {
        FlatGroup& g = flat[i];
        // Taken before the group's own events are added. If the groups before it hold 3 events
        // together, its first event is number 3.
        g.firstEvent = uint32_t(events.size());
        for (const SoundEventSpec& e : g.spec->events)
        {
            const std::string at = where + "." + g.path + "/" + e.name;
            const uint32_t bank = bankIndex(e.bank, at);
            const auto& samples = project.banks[bank].samples;
            // Sample names are looked up only within the event's bank, so two banks may use the
            // same name for different samples.
            const auto sample = std::find_if(samples.begin(), samples.end(),
                                             [&](const SoundSampleSpec& s) { return s.name == e.sample; });
            if (sample == samples.end())
                Fail(at, "no sample \"" + e.sample + "\" in bank \"" + project.banks[bank].name + "\"");
            if (e.is3D && sample->channels != 1)
                Fail(at, "a 3D event plays a mono sample");
            // The comparisons are written as negated conditions so that a NaN, for which every
            // ordered comparison is false, is refused as well. Equal minimum and maximum distances
            // are accepted.
            if (!(e.volume >= 0.0f) || !(e.pitch > 0.0f) || !(e.minDistance >= 0.0f) ||
                !(e.maxDistance >= e.minDistance) || !std::isfinite(e.maxDistance) || !std::isfinite(e.pitch))
                Fail(at, "volume, pitch or distances out of range");
            EventRecord r{};
            r.name = strings.Add(e.name);
            // The group table is built from the same flat list, so this position is also the
            // group's index in the file.
            r.group = uint32_t(i);
            r.category = categoryIndex(e.category, at);
            r.bank = bank;
            r.sample = uint32_t(sample - samples.begin());
            r.flags = (e.loop ? EVENT_FLAG_LOOP : 0u) | (e.streamed ? EVENT_FLAG_STREAMED : 0u);
            r.mode = e.is3D ? EVENT_MODE_3D : EVENT_MODE_2D;
            r.maxPlaybacks = e.maxPlaybacks;
            r.volume = e.volume;
            r.pitch = e.pitch;
            r.minDistance = e.minDistance;
            r.maxDistance = e.maxDistance;
            // Parameters of all events share one table; the current size is where this event's run
            // begins, and the loop below appends exactly parameterCount records.
            r.firstParameter = uint32_t(parameters.size());
            r.parameterCount = uint32_t(e.parameters.size());
            for (const SoundParameterSpec& p : e.parameters)
            {
                // A minimum equal to the maximum passes; a NaN in either bound fails the negated
                // comparison.
                if (!(p.maximum >= p.minimum) || !std::isfinite(p.initial))
                    Fail(at, "parameter \"" + p.name + "\" has no range");
                ParameterRecord pr{};
                pr.name = strings.Add(p.name);
                pr.minimum = p.minimum;
                pr.maximum = p.maximum;
                pr.initial = p.initial;
                pr.flags = p.keyOff ? PARAMETER_FLAG_KEYOFF : 0u;
                pr.effect = p.effect;
                parameters.push_back(pr);
            }
            // Same scheme as the parameters: a run in a shared table, in the key order of the
            // std::map.
            r.firstProperty = uint32_t(properties.size());
            r.propertyCount = uint32_t(e.properties.size());
            for (const auto& [name, value] : e.properties)
            {
                PropertyRecord pr{};
                pr.name = strings.Add(name);
                // The value field is 32 bits wide whatever the type, so type tells a reader how to
                // take it. An integer keeps its two's complement bits: -1 is stored as 0xFFFFFFFF.
                if (const auto* i32 = std::get_if<int32_t>(&value))
                {
                    pr.type = PROPERTY_TYPE_INT;
                    pr.value = uint32_t(*i32);
                }
                else if (const auto* f = std::get_if<float>(&value))
                {
                    pr.type = PROPERTY_TYPE_FLOAT;
                    // Keeps the float's bit pattern instead of converting the number: 1.0f is
                    // stored as 0x3F800000, where a plain cast would store 1.
                    pr.value = std::bit_cast<uint32_t>(*f);
                }
                else
                {
                    pr.type = PROPERTY_TYPE_STRING;
                    // A text is stored as its offset in the string table.
                    pr.value = strings.Add(std::get<std::string>(value));
                }
                properties.push_back(pr);
            }
            // The index has to be taken before the push_back below. Cues look events up by this
            // key, such as "music/level".
            eventsByPath[g.path + "/" + e.name] = uint32_t(events.size());
            events.push_back(r);
        }
    }
    for (const FlatGroup& g : flat)
    {
        GroupRecord r{};
        r.name = strings.Add(g.spec->name);
        r.parent = g.parent;
        // Without sub-groups, the value from Flatten may point past the end of the table, so 0 is
        // written with a count of 0.
        r.firstGroup = g.spec->groups.empty() ? 0 : g.firstGroup;
        r.groupCount = uint32_t(g.spec->groups.size());
        r.firstEvent = g.firstEvent;
        r.eventCount = uint32_t(g.spec->events.size());
        groups.push_back(r);
    }
    std::vector<CueRecord> cues;
    for (const SoundCueSpec& c : project.cues)
    {
        // Cues are resolved after all groups have been walked, since a cue may name an event of
        // any of them.
        const auto found = eventsByPath.find(c.event);
        if (found == eventsByPath.end())
            Fail(where, "cue \"" + c.name + "\" names no event \"" + c.event + "\"");
        CueRecord r{};
        r.id = c.id;
        r.name = strings.Add(c.name);
        r.event = found->second;
        cues.push_back(r);
    }
    std::vector<be<uint32_t>> banks;
    for (const SoundBankSpec& b : project.banks)
    {
        be<uint32_t> ref{};
        ref = strings.Add(b.name);
        banks.push_back(ref);
    }

    // Value-initialised to zeros, so the bytes of name behind the copied characters stay zero; the
    // length check at the top of the function bounds the copy.
    ProjectHeader header{};
    header.magic = kProjectMagic;
    header.version = kFileVersion;
    std::memcpy(header.name, project.name.data(), project.name.size());
    header.topGroupCount = uint32_t(project.groups.size());
    header.groupCount = uint32_t(groups.size());
    header.eventCount = uint32_t(events.size());
    header.categoryCount = uint32_t(categoryRecords.size());
    header.parameterCount = uint32_t(parameters.size());
    header.propertyCount = uint32_t(properties.size());
    header.bankCount = uint32_t(banks.size());
    header.cueCount = uint32_t(cues.size());
    ByteWriter out;
    // Holds the header's place at offset 0. The table offsets are not known yet; the completed
    // header overwrites these bytes once everything is laid out.
    out.Append(header);
    AppendTable(out, groups, header.groupsOffset);
    AppendTable(out, events, header.eventsOffset);
    AppendTable(out, categoryRecords, header.categoriesOffset);
    AppendTable(out, parameters, header.parametersOffset);
    AppendTable(out, properties, header.propertiesOffset);
    AppendTable(out, banks, header.banksOffset);
    AppendTable(out, cues, header.cuesOffset);
    // The string table goes last and no text may be added from here on, because its size and bytes
    // are fixed now while the records already hold offsets into it.
    header.stringsOffset = uint32_t(out.Size());
    header.stringsSize = uint32_t(strings.bytes.size());
    out.Append(strings.bytes.data(), strings.bytes.size());
    out.Align(32);
    // Replaces the first copy of the header, now with all offsets filled in. It must happen before
    // the check below, which reads the finished bytes.
    out.Put(0, header);
    // A null result means the file is accepted; otherwise the text says what is wrong and is
    // passed on in the error.
    if (const char* fault = CheckProjectFile(out.bytes.data(), out.Size()))
        Fail(where, std::string("the project written is refused: ") + fault);
    return out.bytes;
}

// Lays out the header, a table with one record per sample, then the sample data, each sample
// starting on a 32-byte boundary. The table is reserved first and filled record by record, as a
// sample's data offset is known only when the data before it has been written.
Bytes WriteSoundBank(const SoundBankSpec& bank, const std::string& where)
{
    if (bank.samples.empty())
        Fail(where, "bank \"" + bank.name + "\" holds no sample");
    ByteWriter out;
    BankHeader header{};
    header.magic = kBankMagic;
    header.version = kFileVersion;
    header.sampleCount = uint32_t(bank.samples.size());
    // The table must directly follow the header for this offset to be true, so nothing may be
    // appended between the two.
    header.samplesOffset = uint32_t(sizeof(BankHeader));
    out.Append(header);
    const size_t table = out.AppendZeros(bank.samples.size() * sizeof(SampleRecord));
    for (size_t i = 0; i < bank.samples.size(); ++i)
    {
        const SoundSampleSpec& s = bank.samples[i];
        const std::string at = where + "." + s.name;
        if (s.channels < 1 || s.channels > int(kMaxChannels) || s.rate <= 0 || s.rate > int(kMaxSampleRate))
            Fail(at, "a sample has one or two channels and a rate up to 192 kHz");
        // The channel check above has to come first, since it rules out a division by zero.
        const uint32_t frames = uint32_t(s.pcm.size() / size_t(s.channels));
        // For two channels, 5 values would give 2 frames with one value left over and are refused.
        if (frames == 0 || s.pcm.size() % size_t(s.channels) != 0)
            Fail(at, "a sample needs whole frames, at least one");
        // loopEnd is exclusive: 0 becomes the frame count, and a given end may equal it. For 1000
        // frames, 0 to 1000 is the longest loop and 999 to 1000 the shortest at the end; an equal
        // start and end is refused.
        const uint32_t loopEnd = s.loopEnd ? s.loopEnd : frames;
        if (s.loopStart >= loopEnd || loopEnd > frames)
            Fail(at, "the loop lies outside the sample's frames");
        out.Align(32);
        SampleRecord r{};
        r.format = SAMPLE_FORMAT_PCM16;
        r.channels = uint32_t(s.channels);
        r.rate = uint32_t(s.rate);
        r.frames = frames;
        // Taken after the alignment, so it is the position where the loop below puts the first
        // byte.
        r.dataOffset = uint32_t(ToStored32(int64_t(out.Size()), "sample data offset"));
        // Two bytes per value, multiplied in 64 bits so that the doubling cannot wrap before
        // ToStored32 gets the size.
        r.dataSize = uint32_t(ToStored32(int64_t(s.pcm.size()) * 2, "sample data size"));
        r.loopStart = s.loopStart;
        r.loopEnd = loopEnd;
        for (int16_t v : s.pcm)
        {
            // Written byte by byte, so the result does not depend on the host's byte order: -2 is
            // 0xFFFE and becomes FE FF.
            const uint8_t le[2] = {uint8_t(v), uint8_t(uint16_t(v) >> 8)}; // little-endian, as in a WAV file
            out.Append(le, 2);
        }
        out.Put(table + i * sizeof(SampleRecord), r);
    }
    out.Align(32);
    if (const char* fault = CheckBankFile(out.bytes.data(), out.Size(), out.Size()))
        Fail(where, std::string("the bank written is refused: ") + fault);
    return out.bytes;
}

Bytes WriteSoundBankAsset(const std::string& bankName, const std::string& where)
{
    // This finds the first dot, and the test below requires it to be the one of the extension, so
    // "a.b.fdp" fails: its first dot is at 1, not at 3.
    const size_t dot = bankName.find('.');
    // The length test must stay first: for a name under 4 characters, size() - 4 would wrap around
    // and compare would throw its own exception. The shortest accepted name is "a.fdp".
    if (bankName.size() < 5 || bankName.compare(bankName.size() - 4, 4, ".fdp") != 0 || dot == 0 ||
        dot > kMaxProjectName || dot != bankName.size() - 4)
        Fail(where, "a bank is named by its project (1 to 5 characters) and \".fdp\" (\"" + bankName + "\")");
    // Four zero bytes, the name and its terminating zero.
    Bytes out(4 + bankName.size() + 1, 0);
    std::copy(bankName.begin(), bankName.end(), out.begin() + 4);
    return out;
}

// A chord of one frequency, which therefore gets the whole amplitude.
SoundSampleSpec ToneSample(const std::string& name, double frequency, double seconds, double amplitude, int rate)
{
    return ChordSample(name, {frequency}, seconds, amplitude, rate);
}

SoundSampleSpec ChordSample(const std::string& name, const std::vector<double>& frequencies, double seconds,
                            double amplitude, int rate)
{
    SoundSampleSpec s;
    s.name = name;
    s.rate = rate;
    // At least one frame, however short the duration, since WriteSoundBank refuses a sample
    // without frames.
    const int frames = std::max(1, int(std::lround(seconds * rate)));
    // rate / 200 frames are 5 ms, 240 at 48 kHz. A sample too short for two full ramps gets half
    // its length for each, so they do not overlap.
    const int ramp = std::min(frames / 2, rate / 200);
    // Dividing by the count keeps the sum of the sines within the amplitude even when their peaks
    // coincide. An empty list gives silence and avoids a division by zero.
    const double each = frequencies.empty() ? 0.0 : amplitude / double(frequencies.size());
    s.pcm.resize(size_t(frames));
    for (int k = 0; k < frames; ++k)
    {
        double v = 0.0;
        for (double frequency : frequencies)
            v += each * std::sin(2.0 * std::numbers::pi * frequency * k / rate);
        // The smallest of the three is the gain: it rises from 0 at the first frame and falls to 0
        // at the last. With a ramp of 240, frame 120 has a gain of 0.5. A ramp of 0, as for a
        // single frame, is skipped because it would divide by zero.
        if (ramp > 0)
            v *= std::min({1.0, double(k) / ramp, double(frames - 1 - k) / ramp});
        // Scaling by 32767 after the clamp keeps both ends within int16_t; -32768 is not produced.
        s.pcm[size_t(k)] = int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
    return s;
}

namespace {

using Json = nlohmann::ordered_json;

// Has to run before the readers below are used on an object. They treat an absent key as a
// default, so a misspelt key, or a value that is no object, would otherwise pass unnoticed.
void Keys(const Json& object, const std::string& where, std::initializer_list<const char*> allowed)
{
    if (!object.is_object())
        Fail(where, "expected an object");
    for (const auto& item : object.items())
    {
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* k) { return item.key() == k; }))
            Fail(where, "unknown key \"" + item.key() + "\"");
    }
}

// The fallback is for an absent key only; a key that is present with another type, null included,
// is an error. Num, Flag and List follow the same rule.
std::string Str(const Json& j, const char* key, const std::string& where, const std::string& fallback = {})
{
    if (!j.contains(key))
        return fallback;
    if (!j[key].is_string())
        Fail(where + "." + key, "expected a string");
    return j[key].get<std::string>();
}

double Num(const Json& j, const char* key, const std::string& where, double fallback)
{
    if (!j.contains(key))
        return fallback;
    if (!j[key].is_number())
        Fail(where + "." + key, "expected a number");
    return j[key].get<double>();
}

bool Flag(const Json& j, const char* key, const std::string& where)
{
    if (!j.contains(key))
        return false;
    if (!j[key].is_boolean())
        Fail(where + "." + key, "expected true or false");
    return j[key].get<bool>();
}

// Returns a reference into j, so j must outlive the result. For an absent key it refers to one
// static empty array, which lets callers loop without a special case.
const Json& List(const Json& j, const char* key, const std::string& where)
{
    static const Json empty = Json::array();
    if (!j.contains(key))
        return empty;
    if (!j[key].is_array())
        Fail(where + "." + key, "expected an array");
    return j[key];
}

SoundSampleSpec Sample(const Json& j, const std::filesystem::path& sourceDir, const std::string& where)
{
    Keys(j, where, {"name", "file", "tone", "loop"});
    SoundSampleSpec s;
    // Equal answers mean that both keys are given or neither is; both cases are refused.
    if (j.contains("file") == j.contains("tone"))
        Fail(where, "a sample comes from one of \"file\" (a WAV file) and \"tone\"");
    if (j.contains("file"))
    {
        const std::string file = Str(j, "file", where);
        std::ifstream in(sourceDir / file, std::ios::binary);
        if (!in)
            Fail(where + ".file", "cannot read \"" + file + "\"");
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        WavData wav;
        std::string error;
        if (!ReadWav(bytes.data(), bytes.size(), wav, error))
            Fail(where + ".file", file + ": " + error);
        s.channels = wav.channels;
        s.rate = wav.rate;
        s.pcm = std::move(wav.samples);
    }
    else
    {
        const Json& tone = j["tone"];
        const std::string at = where + ".tone";
        Keys(tone, at, {"frequency", "frequencies", "seconds", "amplitude", "rate"});
        if (tone.contains("frequency") && tone.contains("frequencies"))
            Fail(at, "a tone has one \"frequency\" or a chord of \"frequencies\"");
        std::vector<double> frequencies;
        if (tone.contains("frequencies"))
        {
            const Json& chord = tone["frequencies"];
            if (!chord.is_array() || chord.empty() || chord.size() > 8)
                Fail(at + ".frequencies", "expected 1 to 8 frequencies");
            // An entry that is no number becomes 0, which the check for positive frequencies below
            // then refuses.
            for (const Json& f : chord)
                frequencies.push_back(f.is_number() ? f.get<double>() : 0.0);
        }
        else
            frequencies.push_back(Num(tone, "frequency", at, 440.0));
        const double seconds = Num(tone, "seconds", at, 1.0), amplitude = Num(tone, "amplitude", at, 0.5),
                     rate = Num(tone, "rate", at, 48000.0);
        const bool positive =
            std::all_of(frequencies.begin(), frequencies.end(), [](double f) { return f > 0.0; });
        // Negated ranges again, so a NaN fails too. The rate is checked before it is converted to
        // int, and the limit on seconds bounds the memory ChordSample allocates.
        if (!positive || !(seconds > 0.0 && seconds <= 600.0) || !(amplitude >= 0.0 && amplitude <= 1.0) ||
            !(rate >= 1000.0 && rate <= kMaxSampleRate))
            Fail(at, "a tone has a positive frequency, up to 600 s, an amplitude of 0 to 1 and a rate of 1 to 192 kHz");
        s = ChordSample("", frequencies, seconds, amplitude, int(rate));
    }
    // Name and loop are set after the branches, because the tone branch assigns a whole new sample
    // to s and would discard them.
    s.name = Str(j, "name", where);
    if (j.contains("loop"))
    {
        const Json& loop = j["loop"];
        // Only the form is checked here: negative and fractional numbers are refused. Whether the
        // loop lies inside the sample is tested by WriteSoundBank.
        if (!loop.is_array() || loop.size() != 2 || !loop[0].is_number_unsigned() || !loop[1].is_number_unsigned())
            Fail(where + ".loop", "expected [start, end] in frames");
        s.loopStart = loop[0].get<uint32_t>();
        s.loopEnd = loop[1].get<uint32_t>();
    }
    return s;
}

SoundEventSpec Event(const Json& j, const std::string& where)
{
    Keys(j, where, {"name", "bank", "sample", "category", "mode", "loop", "streamed", "maxPlaybacks", "volume",
                    "pitch", "minDistance", "maxDistance", "parameters", "properties"});
    SoundEventSpec e;
    e.name = Str(j, "name", where);
    e.bank = Str(j, "bank", where);
    // Without a "sample" key the event plays the sample that has its own name.
    e.sample = Str(j, "sample", where, e.name);
    // WriteSoundProject adds only "master" by itself, so a project with events that rely on this
    // default has to list an "SFX" category.
    e.category = Str(j, "category", where, "SFX");
    const std::string mode = Str(j, "mode", where, "2D");
    if (mode != "2D" && mode != "3D")
        Fail(where + ".mode", "\"2D\" or \"3D\"");
    e.is3D = mode == "3D";
    e.loop = Flag(j, "loop", where);
    e.streamed = Flag(j, "streamed", where);
    e.maxPlaybacks = int32_t(Num(j, "maxPlaybacks", where, 1));
    e.volume = float(Num(j, "volume", where, 1.0));
    e.pitch = float(Num(j, "pitch", where, 1.0));
    e.minDistance = float(Num(j, "minDistance", where, 1.0));
    e.maxDistance = float(Num(j, "maxDistance", where, 10.0));
    const Json& parameters = List(j, "parameters", where);
    for (size_t p = 0; p < parameters.size(); ++p)
    {
        const std::string at = where + ".parameters[" + std::to_string(p) + "]";
        const Json& pj = parameters[p];
        Keys(pj, at, {"name", "min", "max", "initial", "keyOff", "effect"});
        SoundParameterSpec spec;
        spec.name = Str(pj, "name", at);
        spec.minimum = float(Num(pj, "min", at, 0.0));
        spec.maximum = float(Num(pj, "max", at, 1.0));
        // Falls back to the minimum just read, not to 0, so that the start value lies in the
        // range: a parameter from 5 to 10 starts at 5. The minimum must therefore be read first.
        spec.initial = float(Num(pj, "initial", at, spec.minimum));
        spec.keyOff = Flag(pj, "keyOff", at);
        // "none" leaves the effect at the 0 that the spec starts with; other unknown words are
        // refused.
        const std::string effect = Str(pj, "effect", at, "none");
        if (effect == "volume")
            spec.effect = PARAMETER_EFFECT_VOLUME;
        else if (effect == "pitch")
            spec.effect = PARAMETER_EFFECT_PITCH;
        else if (effect != "none")
            Fail(at + ".effect", "\"none\", \"volume\" or \"pitch\"");
        e.parameters.push_back(spec);
    }
    if (j.contains("properties"))
    {
        const Json& props = j["properties"];
        if (!props.is_object())
            Fail(where + ".properties", "expected an object");
        for (const auto& item : props.items())
        {
            const Json& v = item.value();
            if (v.is_string())
                e.properties[item.key()] = v.get<std::string>();
            else if (v.is_number_integer())
                e.properties[item.key()] = int32_t(v.get<int64_t>());
            else if (v.is_number())
                e.properties[item.key()] = v.get<float>();
            else
                Fail(where + ".properties." + item.key(), "a property is a number or a text");
        }
    }
    return e;
}

// Reads a group and, by recursion, its sub-groups; `where` grows with each step, so an error names
// the exact place, such as ".groups[0].groups[2]".
SoundGroupSpec Group(const Json& j, const std::string& where, int depth)
{
    Keys(j, where, {"name", "events", "groups"});
    // Tested before the sub-groups are read, which bounds the recursion. Top groups come in with
    // depth 1, the same count Flatten uses.
    if (depth > kMaxGroupDepth)
        Fail(where, "groups nest deeper than " + std::to_string(kMaxGroupDepth) + " levels");
    SoundGroupSpec g;
    g.name = Str(j, "name", where);
    const Json& events = List(j, "events", where);
    for (size_t e = 0; e < events.size(); ++e)
        g.events.push_back(Event(events[e], where + ".events[" + std::to_string(e) + "]"));
    const Json& groups = List(j, "groups", where);
    for (size_t s = 0; s < groups.size(); ++s)
        g.groups.push_back(Group(groups[s], where + ".groups[" + std::to_string(s) + "]", depth + 1));
    return g;
}

} // namespace

// Checks the form of the description and loads or generates all samples, but does not resolve
// names. Whether an event's bank, sample and category or a cue's event exist is found out by
// WriteSoundProject.
SoundProjectSpec SoundProjectFromJson(const Json& json, const std::filesystem::path& sourceDir,
                                      const std::string& where)
{
    Keys(json, where, {"name", "language", "banks", "categories", "groups", "cues"});
    SoundProjectSpec p;
    p.name = Str(json, "name", where);
    const Json& banks = List(json, "banks", where);
    for (size_t b = 0; b < banks.size(); ++b)
    {
        const std::string at = where + ".banks[" + std::to_string(b) + "]";
        Keys(banks[b], at, {"name", "samples"});
        SoundBankSpec bank;
        bank.name = Str(banks[b], "name", at);
        // Separators are refused so that the name cannot lead into another directory.
        if (bank.name.empty() || bank.name.find_first_of("/\\") != std::string::npos)
            Fail(at + ".name", "a bank's name is a plain file name");
        const Json& samples = List(banks[b], "samples", at);
        for (size_t s = 0; s < samples.size(); ++s)
            bank.samples.push_back(Sample(samples[s], sourceDir, at + ".samples[" + std::to_string(s) + "]"));
        p.banks.push_back(std::move(bank));
    }
    const Json& categories = List(json, "categories", where);
    for (size_t c = 0; c < categories.size(); ++c)
    {
        const std::string at = where + ".categories[" + std::to_string(c) + "]";
        Keys(categories[c], at, {"name", "parent", "volume"});
        p.categories.push_back({Str(categories[c], "name", at), Str(categories[c], "parent", at),
                                float(Num(categories[c], "volume", at, 1.0))});
    }
    const Json& groups = List(json, "groups", where);
    for (size_t g = 0; g < groups.size(); ++g)
        p.groups.push_back(Group(groups[g], where + ".groups[" + std::to_string(g) + "]", 1));
    const Json& cues = List(json, "cues", where);
    for (size_t c = 0; c < cues.size(); ++c)
    {
        const std::string at = where + ".cues[" + std::to_string(c) + "]";
        Keys(cues[c], at, {"id", "name", "event"});
        // The id passes through a double, which holds every 32-bit integer exactly, so no digits
        // are lost.
        p.cues.push_back({uint32_t(Num(cues[c], "id", at, 0)), Str(cues[c], "name", at), Str(cues[c], "event", at)});
    }
    return p;
}

} // namespace Tools
