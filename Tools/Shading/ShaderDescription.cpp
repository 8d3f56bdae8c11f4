// Generic shader records from their readable description.
#include "Tools/Shading/ShaderDescription.h"

#include "Engine/Graphics/WiiPipeConfig.h"
#include "Tools/Pack/ByteWriter.h"
#include "Tools/Records/RecordJson.h"
#include "Tools/Shading/StateOpWriter.h"

#include <algorithm>
#include <cstring>

namespace Tools {

namespace {

using json = nlohmann::json;

// Turns a readable shader description into the JSON form of a GenericShader record. For geometry,
// material and renderable, an op struct with its inputs absent is read into JSON, the description
// is merged over it, and the result is written back to bytes under a fresh header. The shader op
// goes through StateOpTableWriter instead, after the geometry, because its channel and stream
// counts are taken from the finished geometry bytes. Errors go to Fail with a dotted path to the
// member at fault. ShaderFlags looks flag names up in this table; a bit without a row can be set
// only by giving the flags as a number.
const struct
{
    const char* name;
    uint32_t flag;
} kShaderFlags[] = {
    {"DIFFUSE", Graphics::WIISHADER_DIFFUSE},
    {"VERTEX_LIT", Graphics::WIISHADER_VERTEX_LIT},
    {"ENV_MAP", Graphics::WIISHADER_ENV_MAP},
    {"BASE_STAGE", Graphics::WIISHADER_BASE_STAGE},
    {"ENV_ADD_KONST", Graphics::WIISHADER_ENV_ADD_KONST},
    {"VERTEX_COLOR", Graphics::WIISHADER_VERTEX_COLOR},
    {"LIGHT_KIT", Graphics::WIISHADER_LIGHT_KIT},
    {"POINT_SPOT", Graphics::WIISHADER_POINT_SPOT},
    {"TEXMTX_INDEX", Graphics::WIISHADER_TEXMTX_INDEX},
    {"GEOMETRY_ONLY", Graphics::WIISHADER_GEOMETRY_ONLY},
    {"UV0_MATRIX", Graphics::WIISHADER_UV0_MATRIX},
    {"UV1_MATRIX", Graphics::WIISHADER_UV1_MATRIX},
    {"UNIT_LOOKUP", Graphics::WIISHADER_UNIT_LOOKUP},
    {"DOUBLE_NO_VTXCOLOR", Graphics::WIISHADER_DOUBLE_NO_VTXCOLOR},
    {"SECOND_LAYER", Graphics::WIISHADER_SECOND_LAYER},
    {"BLEND_MAP", Graphics::WIISHADER_BLEND_MAP},
    {"BLEND_FACTOR", Graphics::WIISHADER_BLEND_FACTOR},
    {"SINGLE_STAGE", Graphics::WIISHADER_SINGLE_STAGE},
    {"BUMP", Graphics::WIISHADER_BUMP},
    {"USES_PIPE", Graphics::WIISHADER_USES_PIPE},
};

// A byte-sized member (uvMapping, materialFlags, a numbered matSource).
uint8_t Byte(const json& value, const std::string& where)
{
    // The range is checked on 64 bits before narrowing: 256 would otherwise become 0 and -1 become
    // 255. Fractions and booleans are rejected too, since neither is an integer in JSON.
    if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > 0xFF)
        Fail(where, "expected a number from 0 to 255, not " + value.dump());
    return value.get<uint8_t>();
}

// A number is taken as it stands, including bits that have no name. An array is the OR of its
// names, so order and repeats do not matter and an empty array gives 0.
uint32_t ShaderFlags(const json& value, const std::string& where)
{
    if (value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() <= 0xFFFFFFFF)
        return value.get<uint32_t>();
    if (!value.is_array())
        Fail(where, "expected a number or an array of flag names");
    uint32_t flags = 0;
    for (const json& name : value)
    {
        // An element that is not a string matches no row, so it is reported as an unknown flag
        // instead of raising a JSON type error.
        const auto* found = std::find_if(std::begin(kShaderFlags), std::end(kShaderFlags), [&](const auto& f) {
            return name.is_string() && name.get<std::string>() == f.name;
        });
        if (found == std::end(kShaderFlags))
            Fail(where, "unknown shader flag " + name.dump());
        flags |= found->flag;
    }
    return flags;
}

// Numbers pass through Byte unchecked against the named sources. Anything else must be one of the
// three names, and the function relies on Fail not returning.
uint8_t MatSource(const json& value, const std::string& where)
{
    if (value.is_number())
        return Byte(value, where);
    const std::string name = value.is_string() ? value.get<std::string>() : "";
    if (name == "3D")
        return World::Wii_ShaderStateOp::MATSOURCE_3D;
    if (name == "screen")
        return World::Wii_ShaderStateOp::MATSOURCE_SCREEN;
    if (name == "shadowCaster")
        return World::Wii_ShaderStateOp::MATSOURCE_SHADOW_CASTER;
    Fail(where, "matSource is \"3D\", \"screen\" or \"shadowCaster\", not " + value.dump());
}

// The name must be one the schema knows, because the result is dereferenced at once.
const Schema::RecordType& OpType(const char* name)
{
    return *Schema::FindRecordType(name);
}

// An op's JSON: its all-absent form with the description's members over it.
template <class Op>
json OpJson(const char* type, const Op& absent, const json& given, const std::string& where)
{
    // ReadRecord works on raw bytes, so `Op` has to be the struct that the record called `type`
    // describes.
    std::vector<uint8_t> bytes(sizeof absent);
    std::memcpy(bytes.data(), &absent, sizeof absent);
    json op = ReadRecord(OpType(type), bytes.data());
    if (!given.is_null() && !given.is_object())
        Fail(where, "expected an object");
    // A null `given`, for a member left out of the description, has no items, and the op stays all
    // absent.
    for (const auto& item : given.items())
    {
        // This has to come before op[key], which would add a missing key as a new null member.
        if (!op.contains(item.key()))
            Fail(where, "unknown key \"" + item.key() + "\"");
        // A fixed array merges element by element: the elements not given stay absent.
        if (item.value().is_array() && op[item.key()].is_array())
        {
            // merge_patch replaces arrays whole, so a plain merge of a "uv" with one entry would
            // drop the absent channels behind it. Here {"uv": [{}, {...}]} leaves uv[0] and uv[2]
            // absent and changes uv[1]. Skip an element with {}, not null, as null would overwrite
            // it.
            json& elements = op[item.key()];
            if (item.value().size() > elements.size())
                Fail(where + "." + item.key(), "more than " + std::to_string(elements.size()) + " elements");
            for (size_t i = 0; i < item.value().size(); ++i)
                elements[i].merge_patch(item.value()[i]);
            continue;
        }
        // Nested objects keep the members the description does not name; a null given for a nested
        // member removes it.
        op[item.key()].merge_patch(item.value());
    }
    return op;
}

// The bytes of an op written from its JSON, with its header.
std::vector<uint8_t> OpBytes(const char* type, World::StateOpTypeEnum opType, const json& op,
                             const std::string& where)
{
    std::vector<uint8_t> bytes;
    try
    {
        bytes = WriteRecord(OpType(type), op);
    }
    catch (const RecordError& e)
    {
        Fail(where, e.what());
    }
    // The header is stamped over the start of the written bytes, so its type and size hold
    // whatever the JSON carried there. The size counts the whole op, header included.
    World::StateOpHeader header = {};
    header.type = opType;
    header.size = uint16_t(bytes.size());
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

// The table becomes a JSON array of numbers, one for each byte: the bytes 1, 2 give {"states": [1,
// 2]}.
json States(const std::vector<uint8_t>& bytes)
{
    return {{"states", json(bytes)}};
}

// The material-shaped op of a settings object ({member: param index}).
std::vector<uint8_t> MaterialTable(const json& settings, uint8_t flags, const std::string& where)
{
    // Wrapping the settings under "mat" lets a description name the settings directly, while
    // `flags` comes only from the argument. Both the material and the renderable table are made
    // here, so both carry the op type STATEOP_WII_MATERIAL.
    World::Wii_MaterialStateOp absent = {};
    absent.mat = NoMaterialSettings();
    absent.flags = flags;
    const json op = OpJson("Wii_MaterialStateOp", absent, json{{"mat", settings.is_null() ? json::object() : settings}},
                           where);
    return OpBytes("Wii_MaterialStateOp", World::STATEOP_WII_MATERIAL, op, where);
}

} // namespace

json GenericShaderRecord(const json& shader, const std::string& where)
{
    static const char* const kMembers[] = {"flags",    "matSource",    "uvMapping",   "material",
                                           "renderable", "materialFlags", "geometry",  "featureFlags",
                                           "shaderFlags", "paramFormats", "params"};
    if (!shader.is_object())
        Fail(where, "expected an object");
    for (const auto& item : shader.items())
    {
        if (std::none_of(std::begin(kMembers), std::end(kMembers), [&](const char* m) { return item.key() == m; }))
            Fail(where, "unknown key \"" + item.key() + "\"");
    }
    // `member` returns references, so the null it gives for a missing key must outlive the calls.
    // It tests contains first because reading a missing key of a const object is undefined.
    const json none;
    auto member = [&](const char* key) -> const json& { return shader.contains(key) ? shader[key] : none; };

    const World::Wii_GeometryStateOp absentGeometry = EmptyGeometryOp();
    const json geometry = OpJson("Wii_GeometryStateOp", absentGeometry, member("geometry"), where + ".geometry");
    const std::vector<uint8_t> geometryBytes =
        OpBytes("Wii_GeometryStateOp", World::STATEOP_WII_GEOMETRY, geometry, where + ".geometry");
    // The counts are read from the written op rather than the JSON, so they agree with the bytes
    // that go into the record.
    World::Wii_GeometryStateOp written;
    std::memcpy(&written, geometryBytes.data(), sizeof written);
    int channels = 0, streams = 0;
    for (const World::ChannelInfo* c : {&written.pos, &written.norm, &written.color, &written.uv[0], &written.uv[1],
                                        &written.uv[2]})
    {
        if (c->ifmt.get() == World::ChannelInfo::kAbsent)
            continue;
        ++channels;
        // Streams follow the highest buffer index, not the number of distinct buffers: pos and
        // norm in buffer 0 with uv[0] in buffer 2 give 3 channels and 3 streams, though buffer 1
        // is unused. With no channel present both counts are 0.
        streams = std::max(streams, c->vindex.get() + 1);
    }

    const uint32_t flags = shader.contains("flags") ? ShaderFlags(shader["flags"], where + ".flags") : 0;
    const uint8_t source = shader.contains("matSource") ? MatSource(shader["matSource"], where + ".matSource")
                                                        : uint8_t(World::Wii_ShaderStateOp::MATSOURCE_3D);
    const uint8_t uvMapping = shader.contains("uvMapping") ? Byte(shader["uvMapping"], where + ".uvMapping") : 0;
    const std::vector<uint8_t> shaderBytes =
        StateOpTableWriter().ShaderOp(flags, source, uint8_t(channels), uint8_t(streams), uvMapping).Table();
    const uint8_t materialFlags =
        shader.contains("materialFlags") ? Byte(shader["materialFlags"], where + ".materialFlags") : 0;

    // Mind the names: the description's "flags" went into the shader op above, while its
    // "shaderFlags" becomes the record's own "flags".
    json record = {
        {"shaderOps", States(shaderBytes)},
        {"materialOps", States(MaterialTable(member("material"), materialFlags, where + ".material"))},
        {"geomOps", States(geometryBytes)},
        {"rendOps", States(MaterialTable(member("renderable"), 0, where + ".renderable"))},
        // The record writer checks these two as it writes them.
        {"featureFlags", shader.contains("featureFlags") ? shader["featureFlags"] : json(0)},
        {"flags", shader.contains("shaderFlags") ? shader["shaderFlags"] : json(0)},
    };
    // These two keys are left out of the record when not given, instead of being filled with a
    // default.
    if (shader.contains("paramFormats"))
        record["shaderParamFormats"] = shader["paramFormats"];
    if (shader.contains("params"))
        record["params"] = shader["params"];
    return record;
}

} // namespace Tools
