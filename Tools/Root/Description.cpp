// Reading a game root description and building its files.
#include "Tools/Root/Description.h"

#include "Core/x/xStrHash.h"
#include "Engine/Graphics/LightKit.h"
#include "Engine/System/Game.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/Language.h"
#include "Engine/Util/RTTIDTable.h"
#include "Platform/GX/TexDecode.h"
#include "Schema/RecordType.h"
#include "Tools/HBM/HomeMenuLayoutWriter.h"
#include "Tools/Ini/IniWriter.h"
#include "Tools/Mesh/MeshWriter.h"
#include "Tools/Nav/WallNetWriter.h"
#include "Tools/Pack/ByteWriter.h"
#include "Tools/Pack/DirectoryWriter.h"
#include "Tools/Physics/CollisionMeshDescription.h"
#include "Tools/Records/CurveWriter.h"
#include "Tools/Records/GlyphFontWriter.h"
#include "Tools/Records/ModelParamsWriter.h"
#include "Tools/Records/ScaleformBlobWriter.h"
#include "Tools/SWF/MovieDescription.h"
#include "Tools/Records/StringTableWriter.h"
#include "Tools/Records/RecordJson.h"
#include "Tools/Behavior/TreeCompiler.h"
#include "Tools/Shading/ShaderDescription.h"
#include "Tools/Sound/SoundProjectWriter.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Tools {

namespace {

using namespace Loader;

// Far deeper than any description needs (a record is a dozen levels).
constexpr size_t kMaxNesting = 256;

// The deepest nesting of arrays and objects in value (a structured value at the
// top is level 1), found without recursion.
size_t NestingDepth(const Json& value)
{
    size_t deepest = 0;
    // The list of open nodes lies on the heap, so this check survives input nested deeply enough
    // to overflow the call stack. Each entry carries its own level: in [[1], 2] the outer array is
    // level 1 and the inner one level 2, while the two numbers are skipped, so the result is 2. A
    // lone number gives 0.
    std::vector<std::pair<const Json*, size_t>> pending{{&value, 1}};
    while (!pending.empty())
    {
        // Copied out before the pop, which would leave a reference to the entry dangling.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured())
            continue;
        deepest = std::max(deepest, depth);
        for (const Json& child : *node)
            pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

// Joins a member name to a place with a dot; at the outermost level, where the place is empty, the
// key stands alone. Together with the index form below it builds the places that errors report,
// such as packs[0].domains[2].name.
std::string At(const std::string& where, const char* key)
{
    return where.empty() ? key : where + "." + key;
}

std::string At(const std::string& where, size_t index)
{
    return where + "[" + std::to_string(index) + "]";
}

// An object whose keys are all among `allowed` (a misspelt key is an error,
// not a default).
void CheckKeys(const Json& object, const std::string& where, std::initializer_list<const char*> allowed)
{
    if (!object.is_object())
        Fail(where, "expected an object");
    for (const auto& item : object.items())
    {
        // The comparison is exact, upper and lower case included. A new member therefore has to be
        // added to its reader's list as well as to the code that reads it, or descriptions using
        // it are refused.
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* key) { return item.key() == key; }))
            Fail(where, "unknown key \"" + item.key() + "\"");
    }
}

// Hands the same value back once its kind is checked, so that a caller can take its size or bind a
// reference in one expression. Nothing is copied: the result lives exactly as long as the
// argument.
const Json& Array(const Json& value, const std::string& where)
{
    if (!value.is_array())
        Fail(where, "expected an array");
    return value;
}

std::string Text(const Json& value, const std::string& where)
{
    if (!value.is_string())
        Fail(where, "expected a string");
    return value.get<std::string>();
}

// An integer of type T, given as a JSON number or as text ("0x1F", "-3", "42").
template <class T>
T Integer(const Json& value, const std::string& where)
{
    // std::in_range compares the true values whatever the signedness of the two types, so 300 for
    // a uint8_t or -1 for a uint32_t is refused where a plain cast would wrap it.
    const auto range = [&](auto v) {
        if (!std::in_range<T>(v))
            Fail(where, "value " + value.dump() + " is out of range");
        return T(v);
    };
    // The unsigned test has to come first: is_number_integer is true for unsigned numbers too, and
    // 18446744073709551615 read through int64_t would become -1. A number with a fraction or
    // exponent, even 1.0, passes neither test and ends in the last Fail.
    if (value.is_number_unsigned())
        return range(value.get<uint64_t>());
    if (value.is_number_integer())
        return range(value.get<int64_t>());
    if (value.is_string())
    {
        std::string text = value.get<std::string>();
        // The sign is set aside so that the rest can be read as an unsigned magnitude in either
        // base: "-0x10" leaves the digits "10" in base 16, magnitude 16, and the result is -16.
        const bool negative = !text.empty() && text.front() == '-';
        std::string digits = negative ? text.substr(1) : text;
        int base = 10;
        // A bare "0x" stays in base 10, where reading stops at the x and the test of the end
        // refuses it. A leading zero without an x does not mean octal: "010" is ten.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        {
            digits = digits.substr(2);
            base = 16;
        }
        uint64_t magnitude = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
        // from_chars skips no blanks, takes no plus sign and stops at the first character it
        // cannot use, so "12abc" is caught by comparing end with the end of the digits. A
        // magnitude beyond 64 bits is caught through error.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
            Fail(where, "\"" + text + "\" is not an integer");
        if (!negative)
            return range(magnitude);
        // Has to precede the negation below, which first converts the magnitude to int64_t: a
        // larger one would not keep its value there.
        if (magnitude > uint64_t(std::numeric_limits<int64_t>::max()))
            Fail(where, "value " + text + " is out of range");
        return range(-int64_t(magnitude));
    }
    Fail(where, "expected an integer");
}

// A language: its id as a number, or its name ("EN_US").
uint16_t Language(const Json& value, const std::string& where)
{
    if (value.is_string())
    {
        const std::string text = value.get<std::string>();
        // Text that begins with a digit is an id written as text, such as "0x1", and goes on to
        // Integer like a JSON number does. Other text is taken as a name and never tried as a
        // number.
        if (!text.empty() && (text[0] < '0' || text[0] > '9'))
        {
            const unsigned short id = LangStringToLangID(text.c_str());
            if (id == 0xFFFF)
                Fail(where, "unknown language \"" + text + "\"");
            return id;
        }
    }
    return Integer<uint16_t>(value, where);
}

// A section kind: up to four characters, padded with blanks ("P" is "P   ").
uint32_t SectionKind(const Json& value, const std::string& where)
{
    const std::string text = Text(value, where);
    if (text.empty() || text.size() > 4)
        Fail(where, "a section kind has 1 to 4 characters");
    // Four blanks and the terminator are there from the start. std::string::copy adds no NUL, so
    // writing one to four characters over the front leaves the padding and the end of the string
    // in place.
    char code[5] = "    ";
    text.copy(code, text.size());
    return Util::FourCC(code);
}

uint8_t ParcelType(const Json& value, const std::string& where)
{
    static const std::pair<const char*, enParcelType> names[] = {
        {"undefined", PARCEL_TYPE_UNDEFINED},
        {"exclusive", PARCEL_TYPE_EXCLUSIVE},
        {"shared", PARCEL_TYPE_SHARED},
        {"fromdomain", PARCEL_TYPE_FROMDOMAIN},
    };
    // A number is taken as it is, whether or not the table names it, as long as it lies in 0 to
    // 255. A string is compared with the table only, so "1" in quotes is an unknown type and not
    // the number 1.
    if (!value.is_string())
        return Integer<uint8_t>(value, where);
    for (const auto& [name, type] : names)
    {
        if (value.get<std::string>() == name)
            return type;
    }
    Fail(where, "unknown parcel type " + value.dump());
}

// Text of an ini value: a string, a number or a truth value (1 or 0).
std::string IniValue(const Json& value, const std::string& where)
{
    if (value.is_string())
        return value.get<std::string>();
    // Has to be caught apart from the numbers, because dump would write the words true and false.
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    // The text is the number as the JSON library prints it, not as the description spelt it: 1.50
    // becomes 1.5, while 2.0 keeps its fraction. A value whose exact spelling matters has to be
    // given as a string.
    if (value.is_number())
        return value.dump();
    Fail(where, "expected a string, a number or true/false");
}

Bytes HexBytes(const std::string& text, const std::string& where)
{
    Bytes bytes;
    // Holds the high digit of a byte until its low digit arrives; -1 means that none is waiting,
    // since 0 is a digit like the others. "0A ff" gives the bytes 10 and 255. Blanks are skipped
    // before the digits are paired, so they may stand inside a byte as well.
    int pending = -1;
    for (const char c : text)
    {
        if (c == ' ' || c == '\n' || c == '\t')
            continue;
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            Fail(where, std::string("'") + c + "' is not a hex digit");
        if (pending < 0)
            pending = digit;
        else
        {
            bytes.push_back(uint8_t(pending * 16 + digit));
            pending = -1;
        }
    }
    // A digit still waiting at the end has no partner, as in "0A f", and is refused, not padded
    // with a zero.
    if (pending >= 0)
        Fail(where, "odd number of hex digits");
    return bytes;
}

Bytes SourceFile(const BuildContext& context, const std::string& path, const std::string& where)
{
    // The path rule is applied before the path is joined to sourceDir, because std::filesystem
    // lets an absolute right-hand side replace the left one altogether: "/a" / "/b" is "/b". The
    // other readers of files keep to the same order.
    CheckRelativePath(path, where);
    CheckRegularFile(context.sourceDir / path, where);
    // Binary mode keeps line ends untranslated on platforms that would change them, and the stream
    // buffer iterators below skip no white space, so the bytes are those on disk. An empty file
    // gives empty Bytes.
    std::ifstream in(context.sourceDir / path, std::ios::binary);
    if (!in)
        Fail(where, "cannot read " + (context.sourceDir / path).string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An image of a texture, read from a PNG file under the description's folder.
RgbaImage PngSource(const BuildContext& context, const std::string& path, const std::string& where)
{
    CheckRelativePath(path, where);
    CheckRegularFile(context.sourceDir / path, where);
    RgbaImage image;
    std::string error;
    if (!Platform::ReadPng((context.sourceDir / path).string().c_str(), &image, &error))
        Fail(where, "cannot read the PNG " + (context.sourceDir / path).string() + ": " + error);
    return image;
}

// A named value of the texture tools ("CMPR", "repeat", ...).
int TextureSetting(const Json& value, const std::string& where, int (*byName)(const std::string&))
{
    // The table functions share one signature, so this serves formats, palettes, wrap modes and
    // filters alike. A negative result is taken as an unknown name; 0 counts as a setting.
    const int setting = byName(Text(value, where));
    if (setting < 0)
        Fail(where, "unknown value " + value.dump());
    return setting;
}

// The format and sampling settings of a texture image (or of a cube's faces),
// and its mipmap levels made from level 0.
// A font rendered by FreeType: {"face": a TrueType file (under the source
// folder, or a system font under /usr/share/fonts), "size": pixels per em,
// "codePoints": the characters to render}. The glyph data and the texture of
// one description are rendered alike, so they match.
RenderedFont GlyphFontSource(const Json& json, const BuildContext& context, const std::string& where)
{
    CheckKeys(json, where, {"face", "size", "codePoints"});
    // Presence is tested before the members are read, because operator[] on a const object has no
    // defined result for a missing key. The readers below test with contains for the same reason.
    for (const char* key : {"face", "size", "codePoints"})
        if (!json.contains(key))
            Fail(where, std::string("a font needs its \"") + key + "\"");
    const std::string face = Text(json["face"], At(where, "face"));
    std::string path;
    // This is the one absolute path accepted. Text that holds ".." does not qualify even with the
    // right beginning, and falls into the branch below, where it has to meet the rules for files
    // under the description's folder.
    if (face.rfind("/usr/share/fonts/", 0) == 0 && face.find("..") == std::string::npos)
        path = face;
    else
    {
        CheckRelativePath(face, At(where, "face"));
        CheckRegularFile(context.sourceDir / face, At(where, "face"));
        path = (context.sourceDir / face).string();
    }
    return RenderGlyphFont(path, Integer<int>(json["size"], At(where, "size")),
                           Text(json["codePoints"], At(where, "codePoints")), where);
}

TextureImageSpec TextureImage(const Json& json, RgbaImage image, const std::string& where)
{
    TextureImageSpec spec;
    if (json.contains("format"))
        spec.format = TextureSetting(json["format"], At(where, "format"), TextureFormatByName);
    if (json.contains("palette"))
        spec.tlutFormat = TextureSetting(json["palette"], At(where, "palette"), TlutFormatByName);
    // The count includes level 0, so the default of 1 makes no smaller images, and "all" is handed
    // to MakeMipmaps as 0. The upper limit of 11 matches a side of 1024: halving it down to 1
    // passes through 1024, 512 and so on, eleven sizes in all.
    int levels = 1;
    if (json.contains("mipmaps"))
    {
        const Json& mipmaps = json["mipmaps"];
        levels = mipmaps.is_string() && mipmaps.get<std::string>() == "all"
                     ? 0
                     : Integer<int>(mipmaps, At(where, "mipmaps"));
        if (levels < 0 || levels > 11)
            Fail(At(where, "mipmaps"), "a level count of 1 to 11, or \"all\"");
    }
    spec.levels = MakeMipmaps(image, levels);
    // The default filter follows the number of levels really made, so it can only be chosen after
    // MakeMipmaps. It is also set before the "minFilter" member is read below, which lets the
    // description replace it.
    spec.minFilter = spec.levels.size() > 1 ? GX_LIN_MIP_LIN : GX_LINEAR;
    if (json.contains("wrapS"))
        spec.wrapS = TextureSetting(json["wrapS"], At(where, "wrapS"), WrapModeByName);
    if (json.contains("wrapT"))
        spec.wrapT = TextureSetting(json["wrapT"], At(where, "wrapT"), WrapModeByName);
    if (json.contains("minFilter"))
        spec.minFilter = TextureSetting(json["minFilter"], At(where, "minFilter"), FilterByName);
    if (json.contains("magFilter"))
        spec.magFilter = TextureSetting(json["magFilter"], At(where, "magFilter"), FilterByName);
    if (json.contains("lodBias"))
    {
        if (!json["lodBias"].is_number())
            Fail(At(where, "lodBias"), "expected a number");
        spec.lodBias = json["lodBias"].get<float>();
    }
    if (json.contains("edgeLOD"))
    {
        if (!json["edgeLOD"].is_boolean())
            Fail(At(where, "edgeLOD"), "expected true or false");
        spec.edgeLOD = json["edgeLOD"].get<bool>();
    }
    return spec;
}

// Three numbers [r, g, b].
std::array<float, 3> Color3(const Json& json, const std::string& where)
{
    const Json& values = Array(json, where);
    if (values.size() != 3)
        Fail(where, "a colour is [r, g, b]");
    // The components are stored as given; nothing here clamps them to the range from 0 to 1.
    std::array<float, 3> c{};
    for (size_t i = 0; i < 3; ++i)
    {
        if (!values[i].is_number())
            Fail(At(where, i), "expected a number");
        c[i] = values[i].get<float>();
    }
    return c;
}

// A light kit's look-up image baked from its ambient colour and the colours of
// its directional lights 0 and 1, by the renderer's own texel rule: 16 x 16
// RGBA8, clamped, linear, alpha 0.
TextureImageSpec LightKitLookupImage(const Json& json, const std::string& where)
{
    CheckKeys(json, where, {"ambient", "color0", "color1"});
    for (const char* key : {"ambient", "color0", "color1"})
    {
        if (!json.contains(key))
            Fail(where, std::string("a baked look-up needs its \"") + key + "\"");
    }
    const std::array<float, 3> ambient = Color3(json["ambient"], At(where, "ambient"));
    const std::array<float, 3> color0 = Color3(json["color0"], At(where, "color0"));
    const std::array<float, 3> color1 = Color3(json["color1"], At(where, "color1"));
    constexpr int n = Graphics::LightKitData::kLookupSize;
    // The kit builds the image in the tiled layout of GX, four bytes to a texel, which for 16 x 16
    // is 1024 bytes. It is decoded again below because a TextureImageSpec takes its levels as
    // plain RgbaImages, the same form that the PNG files arrive in.
    uint8_t tiled[n * n * 4];
    Graphics::LightKitData::BuildLookupImage(tiled, ambient.data(), color0.data(), color1.data());
    RgbaImage image;
    image.width = image.height = n;
    image.pixels.resize(size_t(n) * n * 4);
    if (!GX::DecodeTexture(tiled, sizeof tiled, n, n, GX_TF_RGBA8, nullptr, 0, 0, image.pixels.data()))
        Fail(where, "the look-up image does not decode");
    // The format and sampling are fixed here, and the key list above has no member that could
    // change them. The image is the single level, so no mipmap filter applies.
    TextureImageSpec spec;
    spec.levels.push_back(image);
    spec.format = GX_TF_RGBA8;
    spec.wrapS = spec.wrapT = GX_CLAMP;
    spec.minFilter = spec.magFilter = GX_LINEAR;
    return spec;
}

// A texture file: its images from PNG files, each in the format asked for; or
// a light kit's baked look-up image.
Bytes TextureBlob(const Json& json, const BuildContext& context, const std::string& where)
{
    CheckKeys(json, where, {"images", "cube", "lightKitLookup", "textureType", "alphaScale", "maxAniso"});
    TextureFileSpec spec;
    // Each test counts as 0 or 1, so a sum other than 1 covers both a texture without a source and
    // one with several.
    if (int(json.contains("images")) + int(json.contains("cube")) + int(json.contains("lightKitLookup")) != 1)
        Fail(where, "a texture has either \"images\", a \"cube\" or a \"lightKitLookup\"");
    static const std::initializer_list<const char*> kImageKeys = {
        "file", "glyphFont", "format", "palette", "mipmaps", "wrapS", "wrapT", "minFilter", "magFilter", "lodBias", "edgeLOD"};
    if (json.contains("images"))
    {
        const Json& images = Array(json["images"], At(where, "images"));
        for (size_t i = 0; i < images.size(); ++i)
        {
            const std::string at = At(At(where, "images"), i);
            CheckKeys(images[i], at, kImageKeys);
            if (images[i].contains("glyphFont"))
            {
                // Only the image half of the rendered font is used here. Its glyph data goes into
                // a blob of its own through the "glyphs" form of Blob, which calls GlyphFontSource
                // too; the two fit together only if both are given the same face, size and
                // characters.
                spec.images.push_back(TextureImage(
                    images[i], GlyphFontSource(images[i]["glyphFont"], context, At(at, "glyphFont")).image, at));
                continue;
            }
            if (!images[i].contains("file"))
                Fail(at, "an image needs its \"file\" or its \"glyphFont\"");
            const std::string file = At(at, "file");
            spec.images.push_back(TextureImage(images[i], PngSource(context, Text(images[i]["file"], file), file), at));
        }
    }
    else if (json.contains("lightKitLookup"))
    {
        spec.images.push_back(LightKitLookupImage(json["lightKitLookup"], At(where, "lightKitLookup")));
    }
    else
    {
        // Six faces with one set of settings.
        const std::string at = At(where, "cube");
        const Json& cube = json["cube"];
        CheckKeys(cube, at, {"files", "format", "palette", "mipmaps", "wrapS", "wrapT", "minFilter", "magFilter",
                             "lodBias", "edgeLOD"});
        if (!cube.contains("files"))
            Fail(at, "a cube needs its six \"files\"");
        const Json& files = Array(cube["files"], At(at, "files"));
        if (files.size() != 6)
            Fail(At(at, "files"), "a cube has six faces");
        // The cube object itself supplies the settings of each face, so the six differ in their
        // pixels only. They are stored in the order of the list.
        for (size_t i = 0; i < files.size(); ++i)
        {
            const std::string file = At(At(at, "files"), i);
            spec.images.push_back(TextureImage(cube, PngSource(context, Text(files[i], file), file), at));
        }
    }
    if (json.contains("textureType"))
        spec.textureType = Integer<int32_t>(json["textureType"], At(where, "textureType"));
    if (json.contains("alphaScale"))
    {
        if (!json["alphaScale"].is_number())
            Fail(At(where, "alphaScale"), "expected a number");
        spec.alphaScale = json["alphaScale"].get<float>();
    }
    if (json.contains("maxAniso"))
    {
        const Json& aniso = Array(json["maxAniso"], At(where, "maxAniso"));
        if (aniso.size() > 6)
            Fail(At(where, "maxAniso"), "at most six values");
        // Values fill the slots from the front, and the slots beyond the list keep the defaults of
        // the spec: [4] sets maxAniso[0] alone. The size test above keeps the index below six.
        for (size_t i = 0; i < aniso.size(); ++i)
            spec.maxAniso[i] = Integer<int8_t>(aniso[i], At(At(where, "maxAniso"), i));
    }
    // The writer works on the finished spec and knows nothing of the description, so its error
    // text is given the texture's place here. MeshBlobs and the pack loop translate errors in the
    // same way.
    try
    {
        return WriteTextureFile(spec);
    }
    catch (const std::runtime_error& error)
    {
        Fail(where, error.what());
    }
}

// Asset names of the description's blobs, for records that refer to assets by name.
using AssetNames = std::map<std::string, uint64_t>;

// A wall net from its triangles, given as corners or read from a mesh file
// under the description's folder.
Bytes WallNetBlob(const Json& json, const BuildContext& context, uint64_t uid, const std::string& where)
{
    CheckKeys(json, where, {"triangles", "file", "upperYTol", "lowerYTol", "on", "npcOnly"});
    WallNetDesc desc;
    desc.uid = uid;
    // Equal answers mean that both are present or both are missing, so one comparison refuses the
    // two mistakes and leaves exactly one source.
    if (json.contains("triangles") == json.contains("file"))
        Fail(where, "a wall net takes its triangles from one of \"triangles\" and \"file\"");
    const auto number = [&](const Json& value, const std::string& at) {
        if (!value.is_number())
            Fail(at, "expected a number");
        return value.get<float>();
    };
    if (json.contains("file"))
    {
        const std::string path = Text(json["file"], At(where, "file"));
        CheckRelativePath(path, At(where, "file"));
        CheckRegularFile(context.sourceDir / path, At(where, "file"));
        desc.triangles = WallNetTrianglesFromFile(context.sourceDir / path, At(where, "file"));
    }
    else
    {
        const std::string at = At(where, "triangles");
        // The array test is part of the loop condition, so it runs before the first element is
        // indexed; a value of another kind fails with its place and never reaches operator[]. Many
        // loops below are written the same way.
        for (size_t t = 0; t < Array(json["triangles"], at).size(); ++t)
        {
            const std::string triangleAt = At(at, t);
            const Json& corners = Array(json["triangles"][t], triangleAt);
            if (corners.size() != 3)
                Fail(triangleAt, "a triangle is three corners");
            // The indices are triangle, corner, then coordinate: triangle[1][2] is the z of the
            // second corner. The corners keep the order in which the description lists them.
            std::array<WallNetDesc::Point, 3> triangle{};
            for (size_t k = 0; k < 3; ++k)
            {
                const Json& corner = Array(corners[k], At(triangleAt, k));
                if (corner.size() != 3)
                    Fail(At(triangleAt, k), "a corner is [x, y, z]");
                for (size_t c = 0; c < 3; ++c)
                    triangle[k][c] = number(corner[c], At(At(triangleAt, k), c));
            }
            desc.triangles.push_back(triangle);
        }
    }
    if (json.contains("upperYTol"))
        desc.upperYTol = number(json["upperYTol"], At(where, "upperYTol"));
    if (json.contains("lowerYTol"))
        desc.lowerYTol = number(json["lowerYTol"], At(where, "lowerYTol"));
    // Both flags pass through one check by way of pointers into desc. A flag that is left out is
    // not touched and keeps the default of WallNetDesc.
    for (auto [key, flag] : {std::pair{"on", &desc.on}, std::pair{"npcOnly", &desc.npcOnly}})
    {
        if (!json.contains(key))
            continue;
        if (!json[key].is_boolean())
            Fail(At(where, key), "expected true or false");
        *flag = json[key].get<bool>();
    }
    return WriteWallNetBlob(desc, where);
}

// A curve record baked through its points ([x, y, z] each), open or closed.
nlohmann::json CurveDescription(const Json& json, const std::string& where)
{
    CheckKeys(json, where, {"points", "closed"});
    if (!json.contains("points"))
        Fail(where, "a curve needs its \"points\"");
    CurveDesc desc;
    const std::string at = At(where, "points");
    const Json& points = Array(json["points"], at);
    for (size_t i = 0; i < points.size(); ++i)
    {
        const Json& point = Array(points[i], At(at, i));
        if (point.size() != 3)
            Fail(At(at, i), "a point is [x, y, z]");
        std::array<float, 3> p{};
        for (size_t c = 0; c < 3; ++c)
        {
            if (!point[c].is_number())
                Fail(At(At(at, i), c), "expected a number");
            p[c] = point[c].get<float>();
        }
        desc.points.push_back(p);
    }
    if (json.contains("closed"))
    {
        if (!json["closed"].is_boolean())
            Fail(At(where, "closed"), "expected true or false");
        desc.closed = json["closed"].get<bool>();
    }
    // The result is a record in JSON form, not bytes, so that Blob can send it through the same
    // record writer, with the same alignment and error handling, as a record written out by hand.
    return CurveRecord(desc, where);
}

// A model-parameter blob from its names and text values, in order.
Bytes ModelParamsBlob(const Json& json, const std::string& where)
{
    if (!json.is_object())
        Fail(where, "expected an object of parameter names and their values");
    ModelParamsDesc desc;
    // Text refuses anything but a string, so a numeric parameter has to be quoted, "1.5" and not
    // 1.5. The parameter's name becomes part of the place, so an error points at the entry itself.
    for (const auto& item : json.items())
        desc.params.emplace_back(item.key(), Text(item.value(), At(where, item.key().c_str())));
    return WriteModelParamsBlob(desc, where);
}

// A string table from its keys and their texts.
Bytes StringTableBlob(const Json& json, const std::string& where)
{
    if (!json.is_object())
        Fail(where, "expected an object of text keys and their texts");
    // The order of the pairs does not reach the blob, because WriteStringTable sorts by hash. It
    // only decides which of two colliding keys is reported as the earlier one.
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& item : json.items())
        texts.emplace_back(item.key(), Text(item.value(), At(where, item.key().c_str())));
    return WriteStringTable(texts, where);
}

// A Flash movie blob: its name, font flag, the textures its images name (by
// blob name or uid, each with the name the movie uses) and the movie: a SWF
// "file", or a "movie" description (a JSON file, Tools/SWF/MovieDescription.h)
// that the SWF writer turns into one.
Bytes FlashMovieBlob(const Json& json, const BuildContext& context, const AssetNames& names,
                     const std::string& where)
{
    if (!json.is_object())
        Fail(where, "expected an object with the movie's \"name\" and its \"file\"");
    CheckKeys(json, where, {"name", "font", "textures", "file", "movie"});
    if (json.contains("file") && json.contains("movie"))
        Fail(where, "a movie is a SWF \"file\" or a \"movie\" description, not both");
    ScaleformBlobDesc desc;
    if (!json.contains("name"))
        Fail(where, "a movie needs its \"name\"");
    desc.name = Text(json["name"], At(where, "name"));
    if (json.contains("font"))
    {
        const Json& font = json["font"];
        if (!font.is_boolean())
            Fail(At(where, "font"), "expected true or false");
        desc.isFont = font.get<bool>();
    }
    if (json.contains("textures"))
    {
        const Json& textures = json["textures"];
        if (!textures.is_array())
            Fail(At(where, "textures"), "expected a list of textures");
        for (size_t i = 0; i < textures.size(); ++i)
        {
            const std::string at = At(At(where, "textures"), i);
            const Json& texture = textures[i];
            if (!texture.is_object())
                Fail(at, "expected an object with the texture's \"name\" and its \"texture\" or \"uid\"");
            CheckKeys(texture, at, {"name", "texture", "uid"});
            // After this test exactly one of "texture" and "uid" is there, so the branch below
            // needs no third case.
            if (!texture.contains("name") || texture.contains("texture") == texture.contains("uid"))
                Fail(at, "a texture needs its \"name\" and one of \"texture\" (a blob's name) and \"uid\"");
            uint64_t uid = 0;
            if (texture.contains("uid"))
                uid = Integer<uint64_t>(texture["uid"], At(at, "uid"));
            else
            {
                const std::string blobName = Text(texture["texture"], At(at, "texture"));
                // The names of all blobs and meshes are collected before any blob is built, so a
                // movie may name a texture that comes later in the description or lies in another
                // pack.
                const auto found = names.find(blobName);
                if (found == names.end())
                    Fail(At(at, "texture"), "no blob is named \"" + blobName + "\"");
                uid = found->second;
            }
            // Two different names meet here: blobName only served to find the uid, while "name" is
            // the one the movie's images use and the one that goes into the blob.
            desc.textures.emplace_back(uid, Text(texture["name"], At(at, "name")));
        }
    }
    if (json.contains("file"))
        desc.movie = SourceFile(context, Text(json["file"], At(where, "file")), At(where, "file"));
    if (json.contains("movie"))
    {
        const std::string at = At(where, "movie");
        const std::string file = Text(json["movie"], at);
        CheckRelativePath(file, at);
        CheckRegularFile(context.sourceDir / file, at);
        std::ifstream in(context.sourceDir / file);
        if (!in)
            Fail(at, "cannot read \"" + file + "\"");
        Json description;
        // Only the syntax of the description file is handled here. For errors in its content the
        // writer is passed a place that already includes the file's name.
        try
        {
            description = Json::parse(in);
        }
        catch (const Json::parse_error& error)
        {
            Fail(at, file + ": " + error.what());
        }
        // Paths inside the description start at its own folder.
        desc.movie = WriteMovieDescription(description, (context.sourceDir / file).parent_path(), at + " (" + file + ")");
    }
    return WriteScaleformBlob(desc, where);
}

// A blob's type: a type key, the name of a registered record type, or the
// schema name of a type whose blobs have no record (a raw blob's bytes).
const Schema::RecordType* BlobType(const Json& value, const std::string& where, int32_t* key)
{
    // Characters up to '9' take in the digits and the minus sign, so "0x12" and "-5" are read as
    // keys, while text beginning with a letter goes on to the look-ups by name. A JSON number is a
    // key as well.
    if (!value.is_string() || (!value.get<std::string>().empty() && value.get<std::string>()[0] <= '9'))
    {
        *key = Integer<int32_t>(value, where);
        // Keys are kept as int32_t, so one with its top bit set has to be given as a negative
        // number: 0xFFFFFFFE is written -2. The cast gives the look-up its unsigned form back.
        return Schema::FindRecordType(uint32_t(*key));
    }
    const std::string name = value.get<std::string>();
    // Registered records are tried before the table of types, because only they give a description
    // that a record can be written by. A null result with the key set means a known type without
    // one: its blobs can take bytes, but writeRecord refuses them.
    const Schema::RecordType* type = Schema::FindRecordType(name.c_str());
    if (type)
    {
        *key = int32_t(type->key);
        return type;
    }
    // A row may have no schema name, and the pointer is tested first because comparing a
    // std::string with a null pointer is undefined.
    const auto row = std::find_if(std::begin(Util::g_rttidTypeRows), std::end(Util::g_rttidTypeRows),
                                  [&](const Util::RTTID_TypeRow& r) { return r.schemaName && name == r.schemaName; });
    if (row == std::end(Util::g_rttidTypeRows))
        Fail(where, "no record type or type is named \"" + name + "\"");
    *key = int32_t(xStrHash(row->schemaName));
    return nullptr;
}

// A model prototype's light mask: 0 lights channels 0 to 3, n the one channel
// n - 1 of the 16; qx refuses a prototype whose mask names no channel.
void CheckLightMask(const nlohmann::json& model, const std::string& where)
{
    if (!model.is_object() || !model.contains("lightMask"))
        return;
    const nlohmann::json& mask = model["lightMask"];
    // The kind is tested before the value is read: get on a string would throw the JSON library's
    // own error, which does not say where in the description the mask stands.
    if (!mask.is_number_integer() || mask.get<int64_t>() < 0 || mask.get<int64_t>() > 16)
        Fail(At(where, "lightMask"), "light mask " + mask.dump() +
                                         " names no light channel (0 for channels 0 to 3, 1 to 16 for one of them)");
}

// Reads one blob in three steps: its uid and type, its bytes from one of the content forms, then
// the header fields given outright. Forms with a natural type fill it in when the description
// gives none, and those that need an alignment raise the blob's.
BlobSpec Blob(const Json& json, const BuildContext& context, const AssetNames& names, const std::string& where)
{
    CheckKeys(json, where,
              {"uid", "name", "type", "subType", "flags", "align", "blobSize", "hex", "text", "file", "zeros",
               "record", "texture", "shader", "collisionMesh", "behaviorTree", "behaviorSet", "wallNet",
               "modelParams", "curve", "soundBank", "strings", "glyphs", "flashMovie"});
    BlobSpec blob;
    if (!json.contains("uid"))
        Fail(where, "a blob needs its \"uid\"");
    // Read before any content form, because a behaviour tree and a wall net are built with the uid
    // of their blob.
    blob.uid = Integer<uint64_t>(json["uid"], At(where, "uid"));
    const Schema::RecordType* type = nullptr;
    if (json.contains("type"))
        type = BlobType(json["type"], At(where, "type"), &blob.typeId);

    // Counts the content forms that are present. Each is carried out as it is met, and the count
    // is judged once after the last, so a blob with two forms does the work of both before it is
    // refused. With no form at all the data stays as BlobSpec made it.
    int sources = 0;
    if (json.contains("hex"))
        ++sources, blob.data = HexBytes(Text(json["hex"], At(where, "hex")), At(where, "hex"));
    if (json.contains("text"))
    {
        ++sources;
        const std::string text = Text(json["text"], At(where, "text"));
        blob.data.assign(text.begin(), text.end());
    }
    if (json.contains("file"))
        ++sources, blob.data = SourceFile(context, Text(json["file"], At(where, "file")), At(where, "file"));
    // The size is read as an unsigned 32-bit number, so a negative one is refused here and cannot
    // turn into a huge allocation.
    if (json.contains("zeros"))
        ++sources, blob.data.assign(size_t(Integer<uint32_t>(json["zeros"], At(where, "zeros"))), 0);
    // A record from its JSON form (names standing for uids), the blob aligned for it.
    const auto writeRecord = [&](const nlohmann::json& record, const std::string& at) {
        // The lambda captures type by reference. A form that fills in a default type has to do so
        // before it calls writeRecord, or this test still sees null.
        if (!type)
            Fail(at, "a record needs the blob's \"type\" to name a registered record type");
        // Throws RecordError where other look-ups call Fail, because the name is met deep inside
        // the record writer; the catch below then adds the place, as it does for the writer's own
        // errors.
        const auto resolve = [&](const std::string& name) {
            const auto found = names.find(name);
            if (found == names.end())
                throw RecordError("no blob is named \"" + name + "\"");
            return found->second;
        };
        try
        {
            blob.data = WriteRecord(*type, record, resolve);
        }
        catch (const RecordError& error)
        {
            Fail(at, error.what());
        }
        // The larger value wins, so a record type can raise the alignment but not lower it.
        blob.align = std::max<int32_t>(blob.align, int32_t(type->align));
    };
    if (json.contains("record"))
    {
        ++sources;
        // The record writer takes the unordered JSON form.
        writeRecord(nlohmann::json::parse(json["record"].dump()), At(where, "record"));
    }
    if (json.contains("shader"))
    {
        ++sources;
        const std::string at = At(where, "shader");
        // The default applies only when "type" is missing; a type given by the description stays
        // and is the one the record is written by. GenericShaderRecord turns the readable form
        // into record JSON, which then takes the same path as a "record" member.
        if (!json.contains("type"))
            type = BlobType(Json("GenericShader"), at, &blob.typeId);
        writeRecord(GenericShaderRecord(nlohmann::json::parse(json["shader"].dump()), at), at);
    }
    // Behaviour trees and sets from their readable description; a tree's record
    // carries the blob's uid.
    for (const char* form : {"behaviorTree", "behaviorSet"})
    {
        if (!json.contains(form))
            continue;
        ++sources;
        const std::string at = At(where, form);
        // The loop serves both forms, and this flag picks the default type and the converter of
        // each. The key is wrapped in a std::string because comparing the two pointers would not
        // compare the text.
        const bool tree = std::string(form) == "behaviorTree";
        if (!json.contains("type"))
            type = BlobType(Json(tree ? "BehaviorTree" : "BehaviorSet"), at, &blob.typeId);
        const nlohmann::json description = nlohmann::json::parse(json[form].dump());
        writeRecord(tree ? BehaviorTreeRecord(description, blob.uid, at) : BehaviorSetRecord(description, at), at);
    }
    if (json.contains("texture"))
        ++sources, blob.data = TextureBlob(json["texture"], context, At(where, "texture"));
    if (json.contains("collisionMesh"))
    {
        ++sources;
        const std::string at = At(where, "collisionMesh");
        // The returned record type is dropped on purpose: a dedicated writer makes these bytes, so
        // only the type id is needed. The forms below that do not go through writeRecord do the
        // same.
        if (!json.contains("type"))
            BlobType(Json("CollisionMesh"), at, &blob.typeId);
        // Reports through Fail directly, unlike the resolver for records, since no handler around
        // this call would add the place.
        const auto resolve = [&](const std::string& name) {
            const auto found = names.find(name);
            if (found == names.end())
                Fail(at, "no blob is named \"" + name + "\"");
            return found->second;
        };
        blob.data =
            CollisionMeshFromDescription(nlohmann::json::parse(json["collisionMesh"].dump()), context.sourceDir, resolve, at);
        blob.align = std::max<int32_t>(blob.align, 16);
    }
    if (json.contains("wallNet"))
    {
        ++sources;
        const std::string at = At(where, "wallNet");
        if (!json.contains("type"))
            BlobType(Json("WallNet"), at, &blob.typeId);
        blob.data = WallNetBlob(json["wallNet"], context, blob.uid, at);
    }
    if (json.contains("modelParams"))
    {
        ++sources;
        const std::string at = At(where, "modelParams");
        if (!json.contains("type"))
            BlobType(Json("RawBlob"), at, &blob.typeId);
        blob.data = ModelParamsBlob(json["modelParams"], at);
    }
    if (json.contains("curve"))
    {
        ++sources;
        const std::string at = At(where, "curve");
        // A curve does go through writeRecord, so here the record type is kept along with the id.
        if (!json.contains("type"))
            type = BlobType(Json("Curve"), at, &blob.typeId);
        writeRecord(CurveDescription(json["curve"], at), at);
    }
    if (json.contains("soundBank"))
    {
        ++sources;
        const std::string at = At(where, "soundBank");
        if (!json.contains("type"))
            BlobType(Json("SoundBankWrap"), at, &blob.typeId);
        blob.data = WriteSoundBankAsset(Text(json["soundBank"], at), at);
    }
    if (json.contains("strings"))
    {
        ++sources;
        const std::string at = At(where, "strings");
        if (!json.contains("type"))
            BlobType(Json("StringsAsset"), at, &blob.typeId);
        blob.data = StringTableBlob(json["strings"], at);
        // The hashes and offsets of the table are 32-bit numbers laid out from the start of the
        // blob, so they are aligned only if the blob itself is.
        blob.align = std::max<int32_t>(blob.align, 4);
    }
    if (json.contains("glyphs"))
    {
        ++sources;
        const std::string at = At(where, "glyphs");
        if (!json.contains("type"))
            BlobType(Json("FontAsset"), at, &blob.typeId);
        blob.data = WriteGlyphBlob(GlyphFontSource(json["glyphs"], context, at).spec, at);
        blob.align = std::max<int32_t>(blob.align, 4);
    }
    if (json.contains("flashMovie"))
    {
        ++sources;
        const std::string at = At(where, "flashMovie");
        if (!json.contains("type"))
            BlobType(Json("ScaleformAsset"), at, &blob.typeId);
        blob.data = FlashMovieBlob(json["flashMovie"], context, names, at);
        // The movie writer puts the list of 64-bit uids on a multiple of 8 within the blob. That
        // holds in memory only when the blob starts on a multiple of 8 too.
        blob.align = std::max<int32_t>(blob.align, 8);
    }
    if (sources > 1)
        Fail(where, "a blob takes its bytes from one of hex, text, file, zeros, record, texture, shader, collisionMesh, "
                    "behaviorTree, behaviorSet, wallNet, modelParams, curve, soundBank, strings, glyphs and flashMovie");

    if (json.contains("subType"))
        blob.subType = Integer<uint16_t>(json["subType"], At(where, "subType"));
    if (json.contains("flags"))
        blob.flags = Integer<uint16_t>(json["flags"], At(where, "flags"));
    // Comes after the content forms, so a given alignment replaces whatever they raised it to, and
    // may also be smaller.
    if (json.contains("align"))
        blob.align = Integer<int32_t>(json["align"], At(where, "align"));
    if (json.contains("blobSize"))
        blob.blobSize = Integer<int32_t>(json["blobSize"], At(where, "blobSize"));
    return blob;
}

std::vector<BlobSpec> Blobs(const Json& json, const BuildContext& context, const AssetNames& names,
                            const std::string& where)
{
    std::vector<BlobSpec> blobs;
    for (size_t i = 0; i < Array(json, where).size(); ++i)
        blobs.push_back(Blob(json[i], context, names, At(where, i)));
    return blobs;
}

bool Boolean(const Json& value, const std::string& where)
{
    if (!value.is_boolean())
        Fail(where, "expected true or false");
    return value.get<bool>();
}

// The options of one animation of a mesh file (Tools/README.md, "Meshes").
AnimationOptions MeshAnimationOptions(const Json& json, const std::string& where)
{
    CheckKeys(json, where, {"rootMotion", "visibility", "keyTolerance"});
    AnimationOptions options;
    if (json.contains("rootMotion"))
    {
        const Json& root = json["rootMotion"];
        const std::string at = At(where, "rootMotion");
        CheckKeys(root, at, {"joint", "translation", "heading", "rotation"});
        if (!root.contains("joint"))
            Fail(at, "root motion needs its \"joint\"");
        // The joint is the one member that root motion requires. The three switches below keep the
        // defaults of AnimationOptions when they are left out.
        options.rootMotion.joint = Text(root["joint"], At(at, "joint"));
        if (options.rootMotion.joint.empty())
            Fail(At(at, "joint"), "expected a joint's name");
        if (root.contains("translation"))
            options.rootMotion.translation = Boolean(root["translation"], At(at, "translation"));
        if (root.contains("heading"))
            options.rootMotion.heading = Boolean(root["heading"], At(at, "heading"));
        if (root.contains("rotation"))
            options.rootMotion.rotation = Boolean(root["rotation"], At(at, "rotation"));
    }
    if (json.contains("visibility"))
    {
        const std::string at = At(where, "visibility");
        for (size_t i = 0; i < Array(json["visibility"], at).size(); ++i)
        {
            const Json& track = json["visibility"][i];
            const std::string trackAt = At(at, i);
            CheckKeys(track, trackAt, {"part", "hidden"});
            if (!track.contains("part"))
                Fail(trackAt, "a visibility track needs its \"part\"");
            // The track is added whether or not "hidden" is given; without it the part has a track
            // with no hidden ranges.
            AnimVisibilitySpec spec;
            spec.part = Integer<uint8_t>(track["part"], At(trackAt, "part"));
            if (track.contains("hidden"))
            {
                const std::string hiddenAt = At(trackAt, "hidden");
                for (size_t r = 0; r < Array(track["hidden"], hiddenAt).size(); ++r)
                {
                    const Json& range = track["hidden"][r];
                    if (!range.is_array() || range.size() != 2)
                        Fail(At(hiddenAt, r), "expected [first frame, last frame]");
                    spec.hidden.push_back(
                        {Integer<uint32_t>(range[0], At(hiddenAt, r)), Integer<uint32_t>(range[1], At(hiddenAt, r))});
                }
            }
            options.visibility.push_back(std::move(spec));
        }
    }
    if (json.contains("keyTolerance"))
    {
        const Json& tolerance = json["keyTolerance"];
        // Written as "not at least 0" and not as "below 0", so that a NaN, for which both
        // comparisons are false, is refused as well.
        if (!tolerance.is_number() || !(tolerance.get<double>() >= 0.0))
            Fail(At(where, "keyTolerance"), "expected a number of 0 or more");
        options.keyTolerance = tolerance.get<float>();
    }
    return options;
}

// A mesh file's blobs, each with its name ("hero", "hero/geom0", "hero/anim/walk").
struct BuiltMesh
{
    std::vector<BlobSpec> blobs;
    std::vector<std::string> names;
};

// A mesh's light sectors: {"points": [[x, y, z, radius], ...], "spots": [...],
// "slots": [n, ...]}; slots default to the first four.
MeshLightSectors LightSectors(const Json& json, const std::string& where)
{
    if (!json.is_object())
        Fail(where, "expected an object");
    CheckKeys(json, where, {"points", "spots", "slots"});
    MeshLightSectors sectors;
    // Fills the list of one kind; a missing key leaves it empty. The limit is tested once the
    // whole list has been read.
    const auto places = [&](const char* key, std::vector<std::array<float, 4>>& out) {
        if (!json.contains(key))
            return;
        const std::string at = At(where, key);
        const Json& list = Array(json[key], at);
        for (size_t i = 0; i < list.size(); ++i)
        {
            const Json& values = Array(list[i], At(at, i));
            if (values.size() != 4)
                Fail(At(at, i), "a sector light is [x, y, z, radius]");
            std::array<float, 4> place{};
            for (size_t k = 0; k < 4; ++k)
            {
                if (!values[k].is_number())
                    Fail(At(At(at, i), k), "expected a number");
                place[k] = values[k].get<float>();
            }
            out.push_back(place);
        }
        if (out.size() > 254)
            Fail(at, "at most 254 sector lights of a kind (the model counts them in a byte, 255 ending a slot list)");
    };
    places("points", sectors.points);
    places("spots", sectors.spots);
    // Slots number the lights of both kinds together: with 3 points and 2 spots, 0 to 4 are valid.
    // The limit for each kind does not cover the sum, since 200 points and 100 spots pass it
    // separately and are only refused here.
    const size_t count = sectors.points.size() + sectors.spots.size();
    if (count > 255)
        Fail(where, "at most 255 sector lights in all");
    if (json.contains("slots"))
    {
        const std::string at = At(where, "slots");
        const Json& list = Array(json["slots"], at);
        if (list.size() > 4)
            Fail(at, "a geometry takes at most four sector slots");
        for (size_t i = 0; i < list.size(); ++i)
        {
            const int slot = Integer<int>(list[i], At(at, i));
            if (slot < 0 || size_t(slot) >= count)
                Fail(At(at, i), "slot " + std::to_string(slot) + " is not one of the model's " +
                                    std::to_string(count) + " sector lights");
            sectors.slots.push_back(slot);
        }
    }
    else
    {
        // Six lights give the slots 0 to 3, two lights give 0 and 1. An empty "slots" list is not
        // the same as a missing one: it takes the branch above and leaves the geometry without
        // slots.
        for (size_t i = 0; i < count && i < 4; ++i)
            sectors.slots.push_back(int(i));
    }
    return sectors;
}

// The blobs of a mesh file: its model prototype (uid, name) and the records and
// raw blobs behind it, numbered on from its uid.
BuiltMesh MeshBlobs(const Json& json, const BuildContext& context, const AssetNames& names, const std::string& where)
{
    CheckKeys(json, where,
              {"file", "uid", "name", "skinning", "material", "flags", "model", "collisionMesh", "animations",
               "lightSectors"});
    for (const char* key : {"file", "uid", "name"})
    {
        if (!json.contains(key))
            Fail(where, std::string("a mesh needs its \"") + key + "\"");
    }
    const std::string file = Text(json["file"], At(where, "file"));
    CheckRelativePath(file, At(where, "file"));
    MeshImportSpec spec;
    spec.name = Text(json["name"], At(where, "name"));
    spec.uid = Integer<uint64_t>(json["uid"], At(where, "uid"));
    if (json.contains("skinning"))
    {
        static const std::map<std::string, int> kSkinning = {{"positions", 0}, {"normals", 1}, {"palettes", -1}};
        const std::string skinning = Text(json["skinning"], At(where, "skinning"));
        const auto found = kSkinning.find(skinning);
        if (found == kSkinning.end())
            Fail(At(where, "skinning"), "expected \"positions\", \"normals\" or \"palettes\"");
        spec.skinConfig = found->second;
    }
    if (json.contains("material"))
    {
        const Json& material = json["material"];
        // The name of a blob is tried first. A string that names none is then read as a number, so
        // a uid may be given as "0x12", and a misspelt name is reported as not being an integer.
        const auto named = material.is_string() ? names.find(material.get<std::string>()) : names.end();
        spec.materialID = named != names.end() ? named->second : Integer<uint64_t>(material, At(where, "material"));
    }
    if (json.contains("model"))
    {
        if (!json["model"].is_object())
            Fail(At(where, "model"), "expected an object");
        spec.modelPatch = nlohmann::json::parse(json["model"].dump());
        CheckLightMask(spec.modelPatch, At(where, "model"));
    }
    if (json.contains("lightSectors"))
        spec.lightSectors = LightSectors(json["lightSectors"], At(where, "lightSectors"));
    // The prototype's collision mesh, by uid or by its blob's name.
    if (json.contains("collisionMesh"))
    {
        const Json& mesh = json["collisionMesh"];
        const auto named = mesh.is_string() ? names.find(mesh.get<std::string>()) : names.end();
        // Stricter than the material: a string has to be the name of a blob here, and only a JSON
        // number is read as a uid.
        if (mesh.is_string() && named == names.end())
            Fail(At(where, "collisionMesh"), "no blob is named \"" + mesh.get<std::string>() + "\"");
        const uint64_t uid = named != names.end() ? named->second : Integer<uint64_t>(mesh, At(where, "collisionMesh"));
        if (spec.modelPatch.is_null())
            spec.modelPatch = nlohmann::json::object();
        // Set after "model" has been read, so this uid takes the place of a collmeshID that the
        // patch may already hold, and the patch's other members stay.
        spec.modelPatch["collmeshID"] = uid;
    }
    if (json.contains("animations"))
    {
        const std::string at = At(where, "animations");
        if (!json["animations"].is_object())
            Fail(at, "expected an object of animation names and their options");
        for (const auto& item : json["animations"].items())
            spec.animations[item.key()] = MeshAnimationOptions(item.value(), At(at, item.key().c_str()));
    }
    // One value for the whole mesh file: each blob made from it gets the same flags.
    const uint16_t flags = json.contains("flags") ? Integer<uint16_t>(json["flags"], At(where, "flags")) : 0;
    BuiltMesh out;
    CheckRegularFile(context.sourceDir / file, At(where, "file"));
    // Import and writing share one handler, so a fault in the mesh file and one in the blobs made
    // from it are both reported at the mesh's place.
    try
    {
        for (MeshBlob& mesh : WriteMeshBlobs(ImportMeshFile(context.sourceDir / file), spec))
        {
            BlobSpec blob;
            blob.uid = mesh.uid;
            blob.flags = flags;
            // The writer names each blob's type, and the id is the hash of that name, the same
            // rule by which BlobType turns a schema name into a key.
            blob.typeId = static_cast<int32_t>(xStrHash(mesh.type.c_str()));
            blob.data = std::move(mesh.data);
            blob.align = mesh.align;
            // The two lists grow in step, so names[i] belongs to blobs[i]. BuildMeshes depends on
            // that, and on entry 0 being the model prototype.
            out.blobs.push_back(std::move(blob));
            out.names.push_back(std::move(mesh.name));
        }
    }
    catch (const std::runtime_error& error)
    {
        Fail(where, error.what());
    }
    return out;
}

// Every mesh's blobs by its description, built once, before the records that
// may name them.
using MeshBlobsOf = std::map<const Json*, BuiltMesh>;

// Reads a parcel as groups of blobs: "blobs" makes one group, and each slice with blobs makes
// another. Meshes are not built here; their finished blobs are looked up and join the first group.
ParcelSpec Parcel(const Json& json, const BuildContext& context, const AssetNames& names, const MeshBlobsOf& meshes,
                  const std::string& where)
{
    CheckKeys(json, where,
              {"kind", "lang", "userKey", "type", "from", "ignored", "attributeFlags", "alignment", "blobs", "slices",
               "meshes"});
    ParcelSpec parcel;
    if (json.contains("kind"))
        parcel.sectionType = SectionKind(json["kind"], At(where, "kind"));
    if (json.contains("lang"))
        parcel.langID = Language(json["lang"], At(where, "lang"));
    if (json.contains("userKey"))
        parcel.userKey = Integer<int32_t>(json["userKey"], At(where, "userKey"));
    if (json.contains("type"))
        parcel.parcelType = ParcelType(json["type"], At(where, "type"));
    if (json.contains("from"))
        parcel.fromDomain = Text(json["from"], At(where, "from"));
    if (json.contains("attributeFlags"))
        parcel.attributeFlags = Integer<uint32_t>(json["attributeFlags"], At(where, "attributeFlags"));
    // Has to follow the reading of "attributeFlags", whose assignment would wipe the bit out. A
    // false value does not clear a bit that the flags already hold.
    if (json.value("ignored", false))
        parcel.attributeFlags |= ATTRIBUTE_IGNORED;
    if (json.contains("alignment"))
        parcel.memoryAlignment = Integer<int32_t>(json["alignment"], At(where, "alignment"));

    if (json.contains("blobs") && json.contains("slices"))
        Fail(where, "a parcel gives either \"blobs\" or \"slices\"");
    if (json.contains("blobs"))
        parcel.groups.push_back(Blobs(json["blobs"], context, names, At(where, "blobs")));
    if (json.contains("meshes"))
    {
        if (json.contains("slices"))
            Fail(where, "a parcel gives \"meshes\" with \"blobs\", not with \"slices\"");
        // A parcel that gives meshes alone has no group yet, and the loop below adds to group 0.
        if (parcel.groups.empty())
            parcel.groups.emplace_back();
        const std::string at = At(where, "meshes");
        for (size_t i = 0; i < Array(json["meshes"], at).size(); ++i)
        {
            // The key is the address of this JSON node, so the description must be the same object
            // that BuildMeshes walked, unmoved and unchanged since. From a copy of it, at would
            // find nothing and throw. The blobs are copied, as the map is const.
            const std::vector<BlobSpec>& blobs = meshes.at(&json["meshes"][i]).blobs;
            parcel.groups[0].insert(parcel.groups[0].end(), blobs.begin(), blobs.end());
        }
    }
    if (json.contains("slices"))
    {
        const std::string slicesAt = At(where, "slices");
        for (size_t i = 0; i < Array(json["slices"], slicesAt).size(); ++i)
        {
            const Json& slice = json["slices"][i];
            const std::string at = At(slicesAt, i);
            CheckKeys(slice, at, {"blobs", "discard", "type", "size"});
            if (slice.contains("blobs"))
            {
                // Each slice with blobs adds one group and one pair of table and data slices, so
                // the n-th pair belongs to the n-th group. Their sizes are entered as 0, since the
                // description gives none.
                parcel.groups.push_back(Blobs(slice["blobs"], context, names, At(at, "blobs")));
                parcel.slices.push_back({SLICE_TYPE_TOC, 0});
                parcel.slices.push_back({SLICE_TYPE_DATA, 0});
            }
            else if (slice.contains("discard"))
                parcel.slices.push_back({SLICE_TYPE_DISCARD, Integer<int32_t>(slice["discard"], At(at, "discard"))});
            else if (slice.contains("type") && slice.contains("size"))
            {
                const int32_t type = Integer<int32_t>(slice["type"], At(at, "type"));
                // A pair given by hand would have no group behind it and would upset the matching
                // of pairs to groups.
                if (type == SLICE_TYPE_TOC || type == SLICE_TYPE_DATA)
                    Fail(at, "tables of contents and data slices come from \"blobs\"");
                parcel.slices.push_back({type, Integer<int32_t>(slice["size"], At(at, "size"))});
            }
            else
                Fail(at, "a slice gives \"blobs\", \"discard\" or \"type\" and \"size\"");
        }
    }
    // The loader registers a parcel's blobs by uid: a second blob of a uid would
    // be dropped or take the first one's place.
    std::set<uint64_t> uids;
    for (const std::vector<BlobSpec>& group : parcel.groups)
        for (const BlobSpec& blob : group)
            if (!uids.insert(blob.uid).second)
            {
                char uid[24];
                // The conversion expects an unsigned long long, which uint64_t need not be on each
                // platform, hence the cast. The text takes 2 + 16 characters and the NUL, 19 of
                // the 24 bytes.
                std::snprintf(uid, sizeof uid, "0x%016llX", static_cast<unsigned long long>(blob.uid));
                Fail(where, std::string("two blobs have the uid ") + uid);
            }
    return parcel;
}

DomainSpec Domain(const Json& json, const BuildContext& context, const AssetNames& names, const MeshBlobsOf& meshes,
                  const std::string& where)
{
    // "uid" is accepted here but not read: BuildExpandedGameRoot takes it from the same object for
    // the domain's directory entry.
    CheckKeys(json, where, {"name", "uid", "ignored", "parcels"});
    DomainSpec domain;
    // A missing name comes back as null, which Text refuses, so the member is required without a
    // test of its own. Other required texts are read in this way too.
    domain.name = Text(json.value("name", Json()), At(where, "name"));
    if (json.value("ignored", false))
        domain.attributeFlags |= ATTRIBUTE_IGNORED;
    if (json.contains("parcels"))
    {
        const std::string at = At(where, "parcels");
        for (size_t i = 0; i < Array(json["parcels"], at).size(); ++i)
            domain.parcels.push_back(Parcel(json["parcels"][i], context, names, meshes, At(at, i)));
    }
    return domain;
}

std::string IniText(const Json& json, IniDialect dialect, const std::string& where)
{
    if (!json.is_object())
        Fail(where, "expected an object");
    IniWriter ini(dialect);
    // Top-level values go before any header; objects are sections.
    const auto put = [&](const std::string& section, const std::string& key, const Json& value,
                         const std::string& at) {
        try
        {
            ini.Set(section, key, IniValue(value, at));
        }
        catch (const std::runtime_error& error)
        {
            Fail(at, error.what());
        }
    };
    // For example {"A": 1, "Video": {"B": true}} puts A=1 under no section and B=1 under Video.
    // Only one level of sections exists: an object inside a section is refused by IniValue. A
    // section object without members adds nothing.
    for (const auto& item : json.items())
    {
        const std::string at = At(where, item.key().c_str());
        if (!item.value().is_object())
        {
            put("", item.key(), item.value(), at);
            continue;
        }
        for (const auto& entry : item.value().items())
            put(item.key(), entry.key(), entry.value(), At(at, entry.key().c_str()));
    }
    return ini.Text();
}

Bytes TextBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}


// Every blob and mesh of the description with its place, in order; each is
// the description's own (its address lasts as long as the description).
// `meshes` true: only the meshes, false: only the blobs.
void ForEachBlob(const Json& description, const std::function<void(const Json&, const std::string&)>& visit,
                 bool meshes = false)
{
    // Returned for a list that is missing or of the wrong kind, so the walk passes over malformed
    // parts in silence; the readers that run later report them with their place. It is static
    // because list returns a reference to it.
    static const Json kNone = Json::array();
    const auto list = [](const Json& object, const char* key) -> const Json& {
        return object.is_object() && object.contains(key) && object[key].is_array() ? object[key] : kNone;
    };
    const auto blobs = [&](const Json& object, const std::string& where, const char* key) {
        // The walk calls this for both kinds of list, and the key tells which kind is at hand; the
        // kind not asked for is skipped here.
        if (meshes != (std::string(key) == "meshes"))
            return;
        const Json& items = list(object, key);
        for (size_t b = 0; b < items.size(); ++b)
            visit(items[b], At(At(where, key), b));
    };
    const Json& packs = list(description, "packs");
    for (size_t p = 0; p < packs.size(); ++p)
    {
        const Json& domains = list(packs[p], "domains");
        for (size_t d = 0; d < domains.size(); ++d)
        {
            const Json& parcels = list(domains[d], "parcels");
            for (size_t q = 0; q < parcels.size(); ++q)
            {
                // Builds the same kind of place as the readers do, such as
                // packs[0].domains[1].parcels[2], so an error found on this walk reads like
                // theirs.
                const std::string parcel = At(At(At(At(At("packs", p), "domains"), d), "parcels"), q);
                blobs(parcels[q], parcel, "blobs");
                blobs(parcels[q], parcel, "meshes");
                const Json& slices = list(parcels[q], "slices");
                for (size_t i = 0; i < slices.size(); ++i)
                    blobs(slices[i], At(At(parcel, "slices"), i), "blobs");
            }
        }
    }
}

void AddName(AssetNames& names, const std::string& name, uint64_t uid)
{
    if (!names.emplace(name, uid).second)
        Fail("blob \"" + name + "\"", "two blobs have that name");
}

// Every named blob's uid (a mesh's name is its model prototype's); a name
// given twice is an error.
AssetNames CollectNames(const Json& description)
{
    AssetNames names;
    const auto add = [&](const Json& blob, const std::string&) {
        // A name is optional; a blob without one simply cannot be referred to by name. An entry
        // that is no object is left for Blob to report.
        if (!blob.is_object() || !blob.contains("name"))
            return;
        const std::string name = Text(blob["name"], "blob name");
        // A missing uid arrives as null and is refused by Integer, with the blob's name in the
        // message.
        AddName(names, name, Integer<uint64_t>(blob.value("uid", Json()), "blob \"" + name + "\" uid"));
    };
    // Both passes fill the same map, so a mesh and a plain blob cannot share a name either.
    ForEachBlob(description, add);
    ForEachBlob(description, add, true);
    return names;
}

// Every mesh's blobs; the names of the blobs behind each model prototype
// ("hero/anim/walk") join `names`.
MeshBlobsOf BuildMeshes(const Json& description, const BuildContext& context, AssetNames& names)
{
    MeshBlobsOf meshes;
    const AssetNames given = names; // a mesh's own references name given blobs only
    ForEachBlob(
        description,
        [&](const Json& mesh, const std::string& where) {
            BuiltMesh built = MeshBlobs(mesh, context, given, where);
            // Starts at 1 because the name of entry 0, the prototype, was already added by
            // CollectNames; adding it again would be refused as a duplicate. The names have to be
            // taken before built is moved into the map.
            for (size_t i = 1; i < built.blobs.size(); ++i)
                AddName(names, built.names[i], built.blobs[i].uid);
            meshes.emplace(&mesh, std::move(built));
        },
        true);
    return meshes;
}

// The texture indices of an effect's shaders: the draw reads the parameter a
// shader's material settings name for a texture as a sampler, so that
// parameter of the effect must be one (qx refuses the effect otherwise).
void CheckEffectTextureParams(const Json& description)
{
    // An effect may refer to its shader by name or by uid, so each shader is entered under both.
    // The uid's key is its JSON text, so the number 7 is found as "7". Only blobs with a readable
    // "shader" form are entered.
    std::map<std::string, const Json*> shaders; // by blob name and by uid
    ForEachBlob(description, [&](const Json& blob, const std::string&) {
        if (!blob.is_object() || !blob.contains("shader"))
            return;
        if (blob.contains("name") && blob["name"].is_string())
            shaders[blob["name"].get<std::string>()] = &blob["shader"];
        if (blob.contains("uid"))
            shaders[blob["uid"].dump()] = &blob["shader"];
    });
    static const char* const kTextures[] = {"diffuseMapParamIndex", "lightMapParamIndex", "envMapParamIndex",
                                            "glowMapParamIndex",    "diffuseMap1ParamIndex", "blendMapParamIndex",
                                            "bumpMapParamIndex"};
    // The shader's settings of each level and the effect's indices of that level.
    static const struct
    {
        const char* member;
        size_t level;
        const char* indices;
    } kLevels[] = {{"material", 0, "materialParamIndices"}, {"renderable", 2, "renderableParamIndices"}};
    constexpr int64_t kNoParam = 0xFF;
    constexpr int64_t kSampler = 3;
    ForEachBlob(description, [&](const Json& blob, const std::string& where) {
        // Runs before the records are written, on JSON that nobody has checked yet. Missing or
        // malformed parts are therefore passed over here, and the record writer is left to judge
        // them.
        if (!blob.is_object() || blob.value("type", Json()) != "Effect" || !blob.contains("record"))
            return;
        const Json& record = blob["record"];
        if (!record.is_object() || !record.contains("shaders") || !record["shaders"].is_array())
            return;
        const Json formats = record.value("paramFormats", Json::array());
        for (size_t s = 0; s < record["shaders"].size(); ++s)
        {
            const Json& ref = record["shaders"][s];
            const std::string at = At(At(At(where, "record"), "shaders"), s);
            const Json id = ref.is_object() ? ref.value("shaderID", Json()) : Json();
            // A string is looked up as it is, another value by its JSON text, matching the keys
            // made above. A shader that is not in the map has no readable settings to compare
            // with, so the reference is skipped.
            const auto found = shaders.find(id.is_string() ? id.get<std::string>() : id.dump());
            if (found == shaders.end() || !found->second->is_object())
                continue;
            const Json& shader = *found->second;
            for (const auto& level : kLevels)
            {
                // value returns a copy, so these locals own what the references index and entry
                // below point into; they have to stay alive for the whole loop over the textures.
                const Json settings = shader.value(level.member, Json::object());
                const Json indices = ref.value(level.indices, Json::array());
                const Json entries = formats.is_array() && level.level < formats.size() && formats[level.level].is_object()
                                         ? formats[level.level].value("entries", Json::array())
                                         : Json::array();
                for (const char* texture : kTextures)
                {
                    // Two steps lead from a setting to its parameter: k picks an element of the
                    // effect's index list, and that element picks an entry of the level's format.
                    // With diffuseMapParamIndex 1 and materialParamIndices [4, 6], the entry
                    // checked is number 6 of paramFormats[0].
                    const Json k = settings.is_object() ? settings.value(texture, Json()) : Json();
                    // No number, kNoParam or an index past the list all mean that there is no
                    // parameter to check. The negative test comes before the cast to size_t.
                    if (!k.is_number_integer() || k.get<int64_t>() == kNoParam || k.get<int64_t>() < 0 ||
                        size_t(k.get<int64_t>()) >= indices.size())
                        continue;
                    const Json& index = indices[size_t(k.get<int64_t>())];
                    if (!index.is_number_integer() || index.get<int64_t>() < 0 ||
                        size_t(index.get<int64_t>()) >= entries.size())
                        continue;
                    const Json& entry = entries[size_t(index.get<int64_t>())];
                    const Json type = entry.is_object() ? entry.value("type", Json()) : Json();
                    // Only a numeric type other than kSampler is an error; an entry without a
                    // type, or with one given by name, is let through.
                    if (type.is_number_integer() && type.get<int64_t>() != kSampler)
                        Fail(at, std::string("shader ") + id.dump() + " reads its " + level.member + " parameter " +
                                     std::to_string(k.get<int64_t>()) + " (" + entry.value("id", Json("")).dump() +
                                     ") as a texture (" + texture + "), but it is no sampler");
                }
            }
        }
    });
}

// The result of `make`, its error reported at `where`.
template <class Make>
auto ToolAt(const std::string& where, Make make)
{
    // Lets a call that may throw be used inside an expression while its error still gets a place.
    // The result is returned by value, so make may hand back a local.
    try
    {
        return make();
    }
    catch (const std::runtime_error& error)
    {
        Fail(where, error.what());
    }
}

// The home-button menu's layout of each language: the default layout with the
// members given replaced.
void AddHomeMenuLayouts(GameRoot& root, const Json& languages)
{
    if (!languages.is_object())
        Fail("homeMenu", "expected an object of languages");
    for (const auto& item : languages.items())
    {
        const std::string where = At("homeMenu", item.key().c_str());
        const std::string file = HomeMenuLayoutFile(item.key());
        if (file.empty())
            Fail(where, "a language is JPN, ENG, GER, FRA, SPA, ITA, NED, CHN or KOR");
        const Json& json = item.value();
        CheckKeys(json, where, {"title", "close", "menu", "reset"});
        const bool japanese = item.key() == "JPN";
        const auto encoded = [&](const Json& value, const std::string& at) {
            const std::string text = Text(value, at);
            return ToolAt(at, [&] { return HomeMenuText(text, japanese); });
        };
        // A fresh copy of the default for each language, so what one language replaces does not
        // carry over to the next.
        HBM::Layout layout = HBM::DefaultLayout();
        if (json.contains("title"))
            layout.title = encoded(json["title"], At(where, "title"));
        for (int b = 0; b < HBM::LAYOUT_BUTTONS; ++b)
        {
            // The button names come from the layout's own table, but the key list above has to
            // contain them too, or CheckKeys refuses a button before this loop reaches it.
            const char* name = HBM::kLayoutButtonNames[b];
            if (!json.contains(name))
                continue;
            const std::string at = At(where, name);
            const Json& button = json[name];
            CheckKeys(button, at, {"label", "x", "y", "w", "h"});
            HBM::LayoutBox& box = layout.buttons[b];
            if (button.contains("label"))
                box.label = encoded(button["label"], At(at, "label"));
            // The two arrays run in parallel: keys[f] has to name the member that fields[f] points
            // to. A member that is not given keeps the default layout's value.
            int* const fields[] = {&box.x, &box.y, &box.w, &box.h};
            const char* const keys[] = {"x", "y", "w", "h"};
            for (int f = 0; f < 4; ++f)
                if (button.contains(keys[f]))
                    *fields[f] = Integer<int>(button[keys[f]], At(at, keys[f]));
        }
        root.Add("hbm/HomeButton2/" + file, TextBytes(ToolAt(where, [&] { return WriteHomeMenuLayout(layout); })));
    }
}

// The readers below (and a copy of the description) recurse into records;
// refuse what would overflow the stack.
void CheckNesting(const Json& description)
{
    if (NestingDepth(description) > kMaxNesting)
        Fail("description", "arrays and objects are nested more than " + std::to_string(kMaxNesting) +
                                " levels deep");
}

// The description with each pack given as {"include": FILE} replaced by the
// pack that FILE holds (a JSON object; the path starts at the description's
// folder, as every "file" does, and so do the paths inside it).
Json WithIncludedPacks(const Json& description, const BuildContext& context)
{
    // The packs are replaced in a copy, so the caller's description stays as it was. This has to
    // be finished before meshes are built, since their blobs are kept by the address of their JSON
    // node.
    Json expanded = description;
    if (!expanded.is_object() || !expanded.contains("packs") || !expanded["packs"].is_array())
        return expanded;
    Json& packs = expanded["packs"];
    for (size_t p = 0; p < packs.size(); ++p)
    {
        if (!packs[p].is_object() || !packs[p].contains("include"))
            continue;
        const std::string where = At(At("packs", p), "include");
        // The whole entry is replaced by the content of the file, so another member beside
        // "include" would be lost without notice; it is refused here.
        CheckKeys(packs[p], At("packs", p), {"include"});
        const std::string file = Text(packs[p]["include"], where);
        CheckRelativePath(file, where);
        CheckRegularFile(context.sourceDir / file, where);
        std::ifstream in(context.sourceDir / file);
        if (!in)
            Fail(where, "cannot read \"" + file + "\"");
        try
        {
            // Replaces the entry in place and goes on to the next, so an include inside an
            // included pack is not followed; the key check of packs refuses it later.
            packs[p] = Json::parse(in);
        }
        catch (const Json::parse_error& error)
        {
            Fail(where, file + ": " + error.what());
        }
        if (!packs[p].is_object())
            Fail(where, file + ": expected a pack (an object)");
        // Measured on the whole description, because the included pack lies below the top object
        // and the "packs" array, and those two levels count as well. Checking after each file
        // stops at the first one that goes too deep.
        CheckNesting(expanded);
    }
    return expanded;
}

// The sound projects and their banks, in the media folder of each one's
// language ("media/EN_US/OBJTs.fev").
void AddSoundProjects(GameRoot& root, const Json& given, const BuildContext& context)
{
    // The description's sound may lie in a file of its own ({"include": FILE}).
    Json included;
    if (given.is_object() && given.contains("include"))
    {
        CheckKeys(given, "sound", {"include"});
        const std::string file = Text(given["include"], "sound.include");
        CheckRelativePath(file, "sound.include");
        CheckRegularFile(context.sourceDir / file, "sound.include");
        std::ifstream in(context.sourceDir / file);
        try
        {
            included = Json::parse(in);
        }
        catch (const Json::parse_error& error)
        {
            Fail("sound.include", file + ": " + error.what());
        }
        // The check of the main description ran before this file was read, so its nesting has to
        // be measured separately.
        CheckNesting(included);
    }
    // Both operands are existing objects, so this binds to one of them without a copy, and
    // included is declared outside the block above to live long enough.
    const Json& sound = given.is_object() && given.contains("include") ? included : given;
    CheckKeys(sound, "sound", {"projects"});
    if (!sound.contains("projects"))
        return;
    const Json& projects = Array(sound["projects"], "sound.projects");
    for (size_t p = 0; p < projects.size(); ++p)
    {
        const std::string where = At("sound.projects", p);
        const SoundProjectSpec spec = SoundProjectFromJson(projects[p], context.sourceDir, where);
        const std::string language =
            projects[p].contains("language") ? Text(projects[p]["language"], At(where, "language")) : "EN_US";
        // The language becomes a folder name in the path of each file below, so it has to meet the
        // same rule as other relative paths.
        CheckRelativePath(language, At(where, "language"));
        const std::string folder = "media/" + language + "/";
        root.Add(folder + spec.name + ".fev", WriteSoundProject(spec, where));
        for (const SoundBankSpec& bank : spec.banks)
        {
            // A bank that two projects share is written once, and must be the same.
            Bytes bytes = WriteSoundBank(bank, At(where, "banks") + "." + bank.name);
            // The bank is turned into bytes even when it was written before, since only the
            // finished bytes can show whether the two agree. The folder is part of the path, so
            // banks of one name in two languages are separate files and may differ.
            if (const Bytes* written = root.Find(folder + bank.name))
            {
                if (*written != bytes)
                    Fail(At(where, "banks"), "bank \"" + bank.name + "\" differs from another project's of that name");
                continue;
            }
            root.Add(folder + bank.name, std::move(bytes));
        }
    }
}

// Declared ahead because BuildGameRoot, which stands outside the unnamed namespace, calls it
// before its definition.
GameRoot BuildExpandedGameRoot(const Json& description, const BuildContext& context);

} // namespace

GameRoot BuildGameRoot(const Json& description, const BuildContext& context)
{
    // Has to come before WithIncludedPacks, whose first step is a recursive copy of the
    // description.
    CheckNesting(description);
    // The expanded copy is a temporary that lives until the call returns, which covers the
    // addresses into it that the map of meshes holds.
    return BuildExpandedGameRoot(WithIncludedPacks(description, context), context);
}

namespace {

// The order of the steps matters. Names come first, then meshes, which add names of their own,
// then the packs, whose records may use both. The directory follows the packs it lists, and the
// boot file comes after the directory because the two are checked together.
GameRoot BuildExpandedGameRoot(const Json& description, const BuildContext& context)
{
    CheckNesting(description);
    CheckKeys(description, "description", {"bootIni", "gameIni", "directory", "packs", "homeMenu", "sound"});
    // The paths of the directory and the boot file are taken from the default start-up
    // configuration, so they are not spelt a second time here.
    const StartupConfig& config = *System::Game::LoadDefaultStartupConfig();
    AssetNames names = CollectNames(description);
    const MeshBlobsOf meshes = BuildMeshes(description, context, names);
    CheckEffectTextureParams(description);
    GameRoot root;

    std::vector<DirectoryEntry> listed;
    if (description.contains("packs"))
    {
        const Json& packs = Array(description["packs"], "packs");
        for (size_t p = 0; p < packs.size(); ++p)
        {
            const std::string where = At("packs", p);
            const Json& json = packs[p];
            CheckKeys(json, where, {"path", "sectorSize", "comment", "domains"});
            const std::string path = Text(json.value("path", Json()), At(where, "path"));
            PackSpec pack;
            if (json.contains("sectorSize"))
                pack.sectorSize = Integer<int32_t>(json["sectorSize"], At(where, "sectorSize"));
            if (json.contains("comment"))
                pack.comment = Text(json["comment"], At(where, "comment"));
            if (json.contains("domains"))
            {
                const std::string at = At(where, "domains");
                for (size_t d = 0; d < Array(json["domains"], at).size(); ++d)
                {
                    pack.domains.push_back(Domain(json["domains"][d], context, names, meshes, At(at, d)));
                    // The pack's path is stored beside each domain. A domain without a uid is
                    // listed with 0.
                    listed.push_back({pack.domains.back().name, path,
                                      Integer<uint64_t>(json["domains"][d].value("uid", Json(0)), At(at, d))});
                }
            }
            try
            {
                // The writer reports where it put each blob, and the root keeps those places under
                // the same path as the pack's bytes.
                std::vector<BlobPlace> places;
                root.Add(path, WritePackFile(pack, &places));
                root.AddBlobPlaces(path, std::move(places));
            }
            catch (const std::runtime_error& error)
            {
                Fail(where, error.what());
            }
        }
    }

    // The directory lists every domain of every pack unless given outright.
    if (description.contains("directory"))
    {
        // A directory given outright replaces the gathered list as a whole; a domain of a pack
        // that it leaves out is not listed.
        listed.clear();
        const Json& entries = Array(description["directory"], "directory");
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const std::string at = At("directory", i);
            CheckKeys(entries[i], at, {"domain", "pack", "uid"});
            listed.push_back({Text(entries[i].value("domain", Json()), At(at, "domain")),
                              Text(entries[i].value("pack", Json()), At(at, "pack")),
                              Integer<uint64_t>(entries[i].value("uid", Json(0)), At(at, "uid"))});
            // At this point the root holds nothing but packs, so an entry cannot name an ini or
            // media file by mistake. Moving this check further down would lose that.
            if (!root.Find(listed.back().packFile))
                Fail(At(at, "pack"), "no pack of the description is written to \"" + listed.back().packFile + "\"");
        }
    }
    try
    {
        root.Add(config.loader.domainPathDB, WriteDomainDirectory(listed));
    }
    catch (const std::runtime_error& error)
    {
        Fail("directory", error.what());
    }

    if (description.contains("bootIni"))
    {
        const Json& boot = description["bootIni"];
        root.Add(config.loader.bootINIFile, TextBytes(IniText(boot, IniDialect::Engine, "bootIni")));
        try
        {
            // Both files were added just above, so the results of Find are used without a null
            // test. This needs the sizes of both, which is why it waits until the directory is
            // written.
            CheckBootFiles(int64_t(root.Find(config.loader.bootINIFile)->size()),
                           int64_t(root.Find(config.loader.domainPathDB)->size()));
        }
        catch (const std::runtime_error& error)
        {
            Fail("directory", error.what());
        }
        // The first domain must be one the directory can find.
        if (boot.contains("FirstDomain") && boot["FirstDomain"].is_string())
        {
            // Both sides go through CleanDomainName, so the names are compared in the form it
            // gives them and not as they were typed. The list is the final one, after a
            // "directory" member has replaced it.
            const std::string first = CleanDomainName(boot["FirstDomain"].get<std::string>());
            if (std::none_of(listed.begin(), listed.end(),
                             [&](const DirectoryEntry& e) { return CleanDomainName(e.domain) == first; }))
                Fail("bootIni.FirstDomain", "domain \"" + first + "\" is not in the directory");
        }
    }
    if (description.contains("gameIni"))
        root.Add(kGameIniFile, TextBytes(IniText(description["gameIni"], IniDialect::Game, "gameIni")));
    if (description.contains("homeMenu"))
        AddHomeMenuLayouts(root, description["homeMenu"]);
    if (description.contains("sound"))
        AddSoundProjects(root, description["sound"], context);
    return root;
}

} // namespace

GameRoot BuildGameRootFromFile(const std::filesystem::path& descriptionFile)
{
    CheckRegularFile(descriptionFile, "description");
    std::ifstream in(descriptionFile);
    if (!in)
        throw std::runtime_error("cannot read " + descriptionFile.string());
    Json description;
    // The JSON library's exceptions do not derive from std::runtime_error, so the error is
    // rethrown as one, with the file's name added, and a caller can handle it like the failed
    // opening above.
    try
    {
        description = Json::parse(in);
    }
    catch (const Json::parse_error& error)
    {
        throw std::runtime_error(descriptionFile.string() + ": " + error.what());
    }
    // Relative paths in the description start at its own folder: for game/root.json the source
    // folder is game. For a bare file name the parent path is empty, and they start at the working
    // directory.
    return BuildGameRoot(description, BuildContext{descriptionFile.parent_path()});
}

} // namespace Tools
