// Writing the audio layer's files (Platform/Audio/EventFile.h): event
// projects (".fev") and sample banks (".bnk"), from a description of groups,
// events, categories, parameters, properties and cues, and samples made from
// WAV files or tones.
#pragma once

#include "Tools/Pack/ByteWriter.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace Tools {

struct SoundSampleSpec
{
    std::string name;
    int channels = 1;
    int rate = 48000;
    std::vector<int16_t> pcm; // interleaved frames
    // The loop, in frames; loopEnd 0 means the whole sample.
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
};

struct SoundBankSpec
{
    std::string name; // the bank file's name ("OBJTs.bnk")
    std::vector<SoundSampleSpec> samples;
};

struct SoundParameterSpec
{
    std::string name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float initial = 0.0f;
    bool keyOff = false;
    uint32_t effect = 0; // PARAMETER_EFFECT_*
};

struct SoundEventSpec
{
    std::string name;
    std::string bank;   // empty: the project's first bank
    std::string sample; // a sample's name in the bank
    std::string category = "SFX";
    bool is3D = false;
    bool loop = false;
    bool streamed = false;
    int32_t maxPlaybacks = 1;
    float volume = 1.0f;
    float pitch = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 10.0f;
    std::vector<SoundParameterSpec> parameters;
    // User properties by name: an integer, a float or a text.
    std::map<std::string, std::variant<int32_t, float, std::string>> properties;
};

struct SoundGroupSpec
{
    std::string name;
    std::vector<SoundEventSpec> events;
    std::vector<SoundGroupSpec> groups;
};

struct SoundCategorySpec
{
    std::string name;
    std::string parent; // empty: below "master"
    float volume = 1.0f;
};

struct SoundCueSpec
{
    uint32_t id = 0;
    std::string name;
    std::string event; // the event's path of group names and its name ("music/level")
};

struct SoundProjectSpec
{
    std::string name; // at most 5 characters
    std::vector<SoundBankSpec> banks;
    std::vector<SoundCategorySpec> categories;
    std::vector<SoundGroupSpec> groups; // the top groups
    std::vector<SoundCueSpec> cues;
};

// The project file. Throws naming `where` for what the layer would refuse (a
// name too long, an event naming a bank, sample or category the project does
// not have, a 3D event of a stereo sample, groups nested deeper than the layer
// goes, a cue naming no event).
Bytes WriteSoundProject(const SoundProjectSpec& project, const std::string& where);
// A bank file. Throws for an empty bank, a sample without frames or with a
// loop outside them, or more than the file form holds.
Bytes WriteSoundBank(const SoundBankSpec& bank, const std::string& where);

// A sound-bank asset (entity type 36): a 4-byte header of zeros, then the
// bank's name ("OBJTs.fdp": a project name of 1 to 5 characters and ".fdp")
// and its NUL. Throws for a name of another form.
Bytes WriteSoundBankAsset(const std::string& bankName, const std::string& where);

// A sample of `seconds` of a sine tone (with 5 ms ramps at both ends, so that
// it starts and ends without a click).
SoundSampleSpec ToneSample(const std::string& name, double frequency, double seconds, double amplitude, int rate);
// The same with several sine tones sounding together, each at amplitude / n.
SoundSampleSpec ChordSample(const std::string& name, const std::vector<double>& frequencies, double seconds,
                            double amplitude, int rate);

// A project from its readable description (Tools/README.md, "Sound projects");
// WAV files are found from `sourceDir`.
SoundProjectSpec SoundProjectFromJson(const nlohmann::ordered_json& json, const std::filesystem::path& sourceDir,
                                      const std::string& where);

} // namespace Tools
