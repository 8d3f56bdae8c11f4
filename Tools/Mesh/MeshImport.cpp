// Mesh files through assimp into the tools' plain scene.
#include "Tools/Mesh/MeshImport.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace Tools {

namespace {

// Reads a mesh file into an ImportedScene in two stages. Three checks first go over the raw file
// and refuse lengths, accessors or indices that the importer would misread, leaving kinds of file
// they do not cover alone. Assimp then loads the file, and the Collect functions copy its scene
// out: joints first, because meshes look up bones among them and animations are sampled in their
// order, then images, whose indices the meshes take. Refusals go through ImportFail, which throws
// with the file's path in front.
[[noreturn]] void ImportFail(const std::filesystem::path& file, const std::string& what)
{
    throw std::runtime_error(file.string() + ": " + what);
}

MeshMatrix ToMeshMatrix(const aiMatrix4x4& m)
{
    // assimp's matrices act on column vectors: row i of its upper 3x4 is the
    // stored row i of the engine's matrix.
    return {{{m.a1, m.a2, m.a3, m.a4}, {m.b1, m.b2, m.b3, m.b4}, {m.c1, m.c2, m.c3, m.c4}}};
}

JointSample Decompose(const aiMatrix4x4& m)
{
    aiVector3D scale, position;
    aiQuaternion rotation;
    m.Decompose(scale, rotation, position);
    // aiQuaternion declares w first, while the samples hold x, y, z, w, so the components are
    // picked by name.
    return {{rotation.x, rotation.y, rotation.z, rotation.w}, {scale.x, scale.y, scale.z},
            {position.x, position.y, position.z}};
}

// Multiplies each ancestor in from the left while walking up: for a root A, its child B and B's
// child C, the product grows as C, B C, A B C. Matrices act on column vectors, so the node's own
// transform applies first and the root's last.
aiMatrix4x4 GlobalTransform(const aiNode* node)
{
    aiMatrix4x4 m = node->mTransformation;
    for (const aiNode* p = node->mParent; p; p = p->mParent)
        m = p->mTransformation * m;
    return m;
}

// The key pair around `time` (ticks) of a key array, and the blend between them.
template <class Key>
std::pair<const Key*, float> KeyAt(const Key* keys, unsigned count, double time, const Key** next)
{
    // Needs at least one key; callers deal with an empty array before they come here. Times up to
    // the first key hold that key, with a blend of 0.
    if (count == 1 || time <= keys[0].mTime)
    {
        *next = &keys[0];
        return {&keys[0], 0.0f};
    }
    for (unsigned i = 0; i + 1 < count; ++i)
    {
        // Relies on ascending key times. With keys at 0, 10 and 30, a time of 15 stops at the pair
        // 10 and 30 with a blend of 5 / 20 = 0.25. A time equal to a key's moves on to the pair
        // that starts there, so of several keys sharing a time the last one takes effect.
        if (time < keys[i + 1].mTime)
        {
            *next = &keys[i + 1];
            const double span = keys[i + 1].mTime - keys[i].mTime;
            return {&keys[i], span > 0 ? static_cast<float>((time - keys[i].mTime) / span) : 0.0f};
        }
    }
    *next = &keys[count - 1];
    // From the last key on, its value is held: both ends of the pair are that key.
    return {&keys[count - 1], 0.0f};
}

AnimVec3 SampleVector(const aiVectorKey* keys, unsigned count, double time, const AnimVec3& rest)
{
    // A channel may key some of its parts and leave others out; a part without keys keeps the
    // value of the node's own transform.
    if (count == 0)
        return rest;
    const aiVectorKey* next;
    const auto [key, t] = KeyAt(keys, count, time, &next);
    const aiVector3D v = key->mValue * (1.0f - t) + next->mValue * t;
    return {v.x, v.y, v.z};
}

AnimQuat SampleRotation(const aiQuatKey* keys, unsigned count, double time, const AnimQuat& rest)
{
    if (count == 0)
        return rest;
    const aiQuatKey* next;
    const auto [key, t] = KeyAt(keys, count, time, &next);
    aiQuaternion q;
    // Spherical interpolation that takes the shorter way round, unlike the component-wise blend
    // used for vectors.
    aiQuaternion::Interpolate(q, key->mValue, next->mValue, t);
    // Keys are used as the file stores them and may be slightly off unit length. Later steps, such
    // as taking a conjugate for the inverse, need unit rotations.
    q.Normalize();
    return {q.x, q.y, q.z, q.w};
}

// The joints: every node a bone names and every ancestor of one, in depth-first
// order (parents first).
void CollectJoints(const aiScene* scene, ImportedScene& out, std::map<std::string, int>& jointOf,
                   const std::filesystem::path& file)
{
    // Holds nodes by pointer. Each walk runs up to the root, so as soon as one bone exists the
    // root is a joint too; a scene without bones leaves this empty and gets no joints.
    std::set<const aiNode*> used;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
    {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned b = 0; b < mesh->mNumBones; ++b)
        {
            const aiNode* node = scene->mRootNode->FindNode(mesh->mBones[b]->mName);
            if (!node)
                ImportFail(file, "bone \"" + std::string(mesh->mBones[b]->mName.C_Str()) + "\" names no node");
            for (; node; node = node->mParent)
                used.insert(node);
        }
    }
    std::vector<std::pair<const aiNode*, int>> stack{{scene->mRootNode, -1}};
    std::map<std::string, aiMatrix4x4> offsets;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
    {
        // Gathers the bones' own mesh-to-bone matrices by name. When several meshes share a bone,
        // the matrix of the last mesh is kept.
        for (unsigned b = 0; b < scene->mMeshes[m]->mNumBones; ++b)
            offsets[scene->mMeshes[m]->mBones[b]->mName.C_Str()] = scene->mMeshes[m]->mBones[b]->mOffsetMatrix;
    }
    while (!stack.empty())
    {
        // Copies the pair, because pop_back destroys the stack entry it came from.
        auto [node, parent] = stack.back();
        stack.pop_back();
        // A node that is no joint hands its parent's index on. No joint can lie below such a node,
        // since the ancestors of a used node are used as well.
        int self = parent;
        if (used.count(node))
        {
            // Tested before the push, so the highest joint index is 254 and fits the byte that
            // ReadMesh narrows it to.
            if (out.joints.size() >= 255)
                ImportFail(file, "more than 255 joints");
            ImportedJoint joint;
            joint.name = node->mName.C_Str();
            joint.parent = parent;
            joint.bindLocal = ToMeshMatrix(node->mTransformation);
            // An ancestor added only to complete the chain has no bone and so no matrix of its
            // own; the inverse of its transform in model space stands in.
            const auto offset = offsets.find(joint.name);
            joint.inverseBind = ToMeshMatrix(offset != offsets.end() ? offset->second
                                                                     : aiMatrix4x4(GlobalTransform(node)).Inverse());
            self = static_cast<int>(out.joints.size());
            jointOf[joint.name] = self;
            out.joints.push_back(joint);
        }
        // Children are pushed last to first so that the first is popped first. A parent is stored
        // before its children are pushed, so a joint's parent index is smaller than its own.
        for (unsigned c = node->mNumChildren; c-- > 0;)
            stack.push_back({node->mChildren[c], self});
    }
}

// The mesh's morph targets. The importer gives each target's whole positions
// and normals (the mesh's own plus the file's differences): the deltas are
// taken back from the mesh's, and both are placed as the mesh is.
void ReadMorphTargets(const aiMesh* mesh, const aiMatrix4x4& transform, ImportedMesh& out,
                      const std::filesystem::path& file)
{
    // Deltas are differences of two positions, so the translation cancels and the 3x3 part alone
    // applies.
    const aiMatrix3x3 turn(transform);
    // The inverse transpose keeps normals perpendicular to the surface under uneven scale: scaling
    // by (2, 1, 1) takes the normal (1, 1, 0) to (0.5, 1, 0) before normalising.
    const aiMatrix3x3 normalTransform = aiMatrix3x3(transform).Inverse().Transpose();
    for (unsigned t = 0; t < mesh->mNumAnimMeshes; ++t)
    {
        const aiAnimMesh* target = mesh->mAnimMeshes[t];
        const std::string where = "morph target " + std::to_string(t) + " of mesh \"" + out.name + "\"";
        if (target->mNumVertices != mesh->mNumVertices)
            ImportFail(file, where + " has " + std::to_string(target->mNumVertices) + " vertices; the mesh has " +
                                 std::to_string(mesh->mNumVertices));
        MeshMorphTarget morph;
        morph.name = target->mName.C_Str();
        for (unsigned i = 0; i < mesh->mNumVertices; ++i)
        {
            // A target that gives no positions gets zero deltas, so the list still has one entry
            // per mesh vertex.
            const aiVector3D d = target->HasPositions() ? turn * (target->mVertices[i] - mesh->mVertices[i])
                                                        : aiVector3D();
            if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
                ImportFail(file, "vertex " + std::to_string(i) + " of " + where +
                                     " has a position that is not a finite number");
            morph.positionDelta.push_back({d.x, d.y, d.z});
            // Stores a whole normal, not a difference. The fallback is the mesh's normal from
            // `out`, which ReadMesh has already transformed, so it must not go through
            // normalTransform again.
            aiVector3D n = target->HasNormals() && out.hasNormals ? normalTransform * target->mNormals[i]
                                                                   : aiVector3D(out.vertices[i].normal[0],
                                                                                out.vertices[i].normal[1],
                                                                                out.vertices[i].normal[2]);
            // NormalizeSafe leaves a zero vector as it is, where a plain division by the length
            // would give NaN.
            n.NormalizeSafe();
            morph.normal.push_back({n.x, n.y, n.z});
        }
        out.morphs.push_back(std::move(morph));
    }
}

// The mesh's vertices and primitives, placed by `place` when it has no skin.
ImportedMesh ReadMesh(const aiMesh* mesh, const aiMatrix4x4& place, const std::map<std::string, int>& jointOf,
                      const std::filesystem::path& file)
{
    ImportedMesh out;
    out.name = mesh->mName.C_Str();
    if (mesh->mNumVertices > 0xFFFF)
        ImportFail(file, "mesh \"" + out.name + "\" has " + std::to_string(mesh->mNumVertices) +
                             " vertices, more than the 65,535 a geometry holds");
    // The mask drops other flag bits that assimp may set beside the kind of primitive. The import
    // sorts primitives by type, so a mesh normally has one of the three bits; a mix or none at all
    // falls to the default.
    switch (mesh->mPrimitiveTypes & (aiPrimitiveType_POINT | aiPrimitiveType_LINE | aiPrimitiveType_TRIANGLE))
    {
    case aiPrimitiveType_POINT: out.primitive = MESHPRIM_POINTS; break;
    case aiPrimitiveType_LINE: out.primitive = MESHPRIM_LINES; break;
    case aiPrimitiveType_TRIANGLE: out.primitive = MESHPRIM_TRIANGLES; break;
    default: ImportFail(file, "mesh \"" + out.name + "\" mixes kinds of primitive");
    }
    const unsigned corners = out.primitive == MESHPRIM_TRIANGLES ? 3 : out.primitive == MESHPRIM_LINES ? 2 : 1;
    out.skinned = mesh->mNumBones > 0;
    out.hasNormals = mesh->HasNormals();
    out.hasUVs = mesh->HasTextureCoords(0);
    out.hasColors = mesh->HasVertexColors(0);
    // A skinned mesh stays in its own space, because the bones' matrices start from there; placing
    // it by its node as well would move it twice.
    const aiMatrix4x4 transform = out.skinned ? aiMatrix4x4() : place;
    const aiMatrix3x3 normalTransform = aiMatrix3x3(transform).Inverse().Transpose();
    out.vertices.resize(mesh->mNumVertices);
    for (unsigned i = 0; i < mesh->mNumVertices; ++i)
    {
        MeshVertex& v = out.vertices[i];
        const aiVector3D p = transform * mesh->mVertices[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            ImportFail(file, "vertex " + std::to_string(i) + " of mesh \"" + out.name +
                                 "\" has a position that is not a finite number");
        v.position = {p.x, p.y, p.z};
        if (out.hasNormals)
        {
            aiVector3D n = normalTransform * mesh->mNormals[i];
            n.NormalizeSafe();
            v.normal = {n.x, n.y, n.z};
        }
        // Takes the first two components of texture coordinate set 0; further sets are not read.
        if (out.hasUVs)
            v.uv = {mesh->mTextureCoords[0][i].x, mesh->mTextureCoords[0][i].y};
        if (out.hasColors)
        {
            const aiColor4D& c = mesh->mColors[0][i];
            const float rgba[4] = {c.r, c.g, c.b, c.a};
            // Clamping first keeps the rounded value within a byte: 0.2 becomes 51 and 1.7 becomes
            // 255.
            for (int k = 0; k < 4; ++k)
                v.color[k] = static_cast<uint8_t>(std::lround(std::clamp(rgba[k], 0.0f, 1.0f) * 255.0f));
        }
    }
    // Must follow the vertex loop: a target without normals copies those just written to
    // out.vertices, and the name and hasNormals have to be set.
    ReadMorphTargets(mesh, transform, out, file);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
    {
        const aiFace& face = mesh->mFaces[f];
        // One corner count holds for the whole mesh, so the flat index list needs no face sizes:
        // with triangles, face f starts at 3 f.
        if (face.mNumIndices != corners)
            ImportFail(file, "mesh \"" + out.name + "\" has a face of " + std::to_string(face.mNumIndices) + " corners");
        out.indices.insert(out.indices.end(), face.mIndices, face.mIndices + corners);
    }

    // Influences: each vertex's four strongest, renormalised.
    std::vector<std::vector<std::pair<float, uint8_t>>> influences(out.skinned ? mesh->mNumVertices : 0);
    for (unsigned b = 0; b < mesh->mNumBones; ++b)
    {
        const aiBone* bone = mesh->mBones[b];
        // CollectJoints has made a joint of the node each bone names, so the lookup finds it, and
        // its limit of 255 joints makes the cast lossless.
        const uint8_t joint = static_cast<uint8_t>(jointOf.at(bone->mName.C_Str()));
        for (unsigned w = 0; w < bone->mNumWeights; ++w)
        {
            // Zero weights are dropped here, so a vertex listed with nothing but zeros counts as
            // having no joint and is refused below.
            if (bone->mWeights[w].mWeight > 0 && bone->mWeights[w].mVertexId < mesh->mNumVertices)
                influences[bone->mWeights[w].mVertexId].push_back({bone->mWeights[w].mWeight, joint});
        }
    }
    for (size_t i = 0; i < influences.size(); ++i)
    {
        auto& list = influences[i];
        if (list.empty())
            ImportFail(file, "vertex " + std::to_string(i) + " of skinned mesh \"" + out.name + "\" has no joint");
        // The stable sort keeps bones of equal weight in the mesh's bone order, so the same file
        // gives the same four influences on any platform.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        list.resize(std::min<size_t>(list.size(), 4));
        // Only positive weights were listed and the list is not empty, so the sum is above zero.
        // Weights of 0.6 and 0.2 add to 0.8 and become 0.75 and 0.25.
        float sum = 0;
        for (const auto& [weight, joint] : list)
            sum += weight;
        MeshVertex& v = out.vertices[i];
        v.influenceCount = static_cast<int>(list.size());
        for (size_t k = 0; k < list.size(); ++k)
        {
            v.joints[k] = list[k].second;
            v.weights[k] = list[k].first / sum;
        }
    }
    return out;
}

// Every mesh of every node, placed by the node's transform in model space.
void CollectMeshes(const aiScene* scene, ImportedScene& out, const std::map<std::string, int>& jointOf,
                   const std::map<unsigned, int>& imageOfMaterial, const std::filesystem::path& file)
{
    std::vector<const aiNode*> stack{scene->mRootNode};
    while (!stack.empty())
    {
        const aiNode* node = stack.back();
        stack.pop_back();
        const aiMatrix4x4 place = GlobalTransform(node);
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
        {
            const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
            // A mesh that two nodes use is read once per use, so an unskinned one appears in the
            // scene at both places.
            out.meshes.push_back(ReadMesh(mesh, place, jointOf, file));
            const auto image = imageOfMaterial.find(mesh->mMaterialIndex);
            // A material without a diffuse image leaves -1, meaning no image.
            out.meshes.back().image = image != imageOfMaterial.end() ? image->second : -1;
        }
        for (unsigned c = node->mNumChildren; c-- > 0;)
            stack.push_back(node->mChildren[c]);
    }
}

// The diffuse image file of each material that names one.
std::map<unsigned, int> CollectImages(const aiScene* scene, ImportedScene& out, const std::filesystem::path& file)
{
    std::map<unsigned, int> imageOfMaterial;
    std::map<std::string, int> byPath;
    for (unsigned m = 0; m < scene->mNumMaterials; ++m)
    {
        aiString path;
        if (scene->mMaterials[m]->GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS)
            continue;
        const std::string name = path.C_Str();
        // Assimp names an embedded texture by an asterisk and a number instead of a path, so there
        // is no file to point at.
        if (name.empty() || name[0] == '*')
            ImportFail(file, "material " + std::to_string(m) + " embeds its image; give it as a file beside the mesh");
        // The index offered is that of the next image. If the path is already known, insert
        // changes nothing and `at` is the earlier entry: materials 0 and 2 that both name a.png
        // share one image.
        auto [at, added] = byPath.insert({name, static_cast<int>(out.images.size())});
        // The path is taken relative to the mesh file's directory; an absolute name replaces that
        // directory, as std::filesystem joins paths.
        if (added)
            out.images.push_back({file.parent_path() / name, std::filesystem::path(name).stem().string()});
        imageOfMaterial[m] = at->second;
    }
    return imageOfMaterial;
}

// The weight of morph target `target` at `time` (ticks) of a weight channel:
// linear between its keys, held before the first and after the last; 0 at a
// key that does not list the target.
float SampleMorphWeight(const aiMeshMorphAnim& channel, unsigned target, double time)
{
    const auto weightAt = [&](const aiMeshMorphKey& key) {
        for (unsigned v = 0; v < key.mNumValuesAndWeights; ++v)
        {
            if (key.mValues[v] == target)
                return static_cast<float>(key.mWeights[v]);
        }
        return 0.0f;
    };
    const aiMeshMorphKey* next;
    // Callers pass channels with at least one key, as KeyAt requires. With weight 0 at tick 0 and
    // 1 at tick 10, tick 4 gives 0.4.
    const auto [key, t] = KeyAt(channel.mKeys, channel.mNumKeys, time, &next);
    return weightAt(*key) * (1.0f - t) + weightAt(*next) * t;
}

// The morph weights of `anim` at frames 0 to frameCount: each weight channel
// drives the targets of its node's mesh, by their index.
void SampleMorphWeights(const aiScene* scene, const aiAnimation* anim, double ticksPerSecond, double seconds,
                        ImportedAnimation& result, const std::filesystem::path& file)
{
    // Marks targets by index across the channels of this animation. Nodes share one set of
    // outputs, so two channels that both drive target 0 are refused even if their meshes differ.
    std::vector<bool> driven;
    for (unsigned c = 0; c < anim->mNumMorphMeshChannels; ++c)
    {
        const aiMeshMorphAnim* channel = anim->mMorphMeshChannels[c];
        if (channel->mNumKeys == 0)
            continue;
        const aiNode* node = scene->mRootNode->FindNode(channel->mName);
        unsigned targets = 0;
        // A name that matches no node leaves the count at 0, and the range test below then refuses
        // whatever target the channel drives. A node with several meshes counts the one with the
        // most targets.
        for (unsigned i = 0; node && i < node->mNumMeshes; ++i)
            targets = std::max(targets, scene->mMeshes[node->mMeshes[i]]->mNumAnimMeshes);
        const std::string what = "animation \"" + result.name + "\": the weights of node \"" + channel->mName.C_Str() + "\"";
        // The union over the keys, since a key may leave out a target that another lists; the set
        // gives each target once, in ascending order.
        std::set<unsigned> mine;
        for (unsigned k = 0; k < channel->mNumKeys; ++k)
        {
            for (unsigned v = 0; v < channel->mKeys[k].mNumValuesAndWeights; ++v)
                mine.insert(channel->mKeys[k].mValues[v]);
        }
        for (const unsigned target : mine)
        {
            if (target >= targets)
                ImportFail(file, what + " drive morph target " + std::to_string(target) + " of a mesh of " +
                                     std::to_string(targets));
            if (target < driven.size() && driven[target])
                ImportFail(file, what + " drive morph target " + std::to_string(target) +
                                     ", which another channel drives");
            // Targets may be driven out of order. If target 2 comes first, both lists grow to
            // three, and 0 and 1 stay undriven and empty until a later channel fills them or the
            // final resize does.
            if (target >= driven.size())
            {
                driven.resize(target + 1, false);
                result.morphWeights.resize(target + 1);
            }
            driven[target] = true;
            for (uint32_t f = 0; f <= result.frameCount; ++f)
            {
                const double time = std::min(f / double(result.framesPerSecond), seconds) * ticksPerSecond;
                result.morphWeights[target].push_back(SampleMorphWeight(*channel, target, time));
            }
        }
    }
    // A target no channel drives stays at rest.
    for (std::vector<float>& weights : result.morphWeights)
        weights.resize(result.frameCount + 1, 0.0f);
}

void CollectAnimations(const aiScene* scene, ImportedScene& out, const std::filesystem::path& file)
{
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
    {
        const aiAnimation* anim = scene->mAnimations[a];
        ImportedAnimation result;
        result.name = anim->mName.C_Str();
        // A file may leave its tick rate unset, which assimp reports as 0; 25 ticks per second is
        // then assumed, which also avoids a division by zero.
        const double ticksPerSecond = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 25.0;
        const double seconds = anim->mDuration / ticksPerSecond;
        // Rounds up so that the last frame reaches the end. At 30 frames per second, 1.01 s is
        // 30.3 and gives 31 frames. The small subtraction keeps rounding noise such as 30.0000001
        // from adding a frame, and a clip of no length still gets one.
        result.frameCount = std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(seconds * result.framesPerSecond - 1e-6)));
        std::map<std::string, const aiNodeAnim*> channelOf;
        for (unsigned c = 0; c < anim->mNumChannels; ++c)
            channelOf[anim->mChannels[c]->mNodeName.C_Str()] = anim->mChannels[c];
        // Adds one sample list per joint, moving or not. AddRootMotion and the channels of the
        // blob depend on the list's index being the joint's index.
        for (const ImportedJoint& joint : out.joints)
        {
            // The joint's name was copied from a node of this scene, so the search finds one.
            const aiNode* node = scene->mRootNode->FindNode(joint.name.c_str());
            const JointSample rest = Decompose(node->mTransformation);
            std::vector<JointSample> samples(result.frameCount + 1, rest);
            const auto channel = channelOf.find(joint.name);
            if (channel == channelOf.end())
            {
                samples.resize(1); // a channel that does not move
                result.samples.push_back(samples);
                continue;
            }
            const aiNodeAnim* c = channel->second;
            for (uint32_t f = 0; f <= result.frameCount; ++f)
            {
                // The frame count was rounded up, so the last frame can lie past the end: of 31
                // frames at 30 per second over 1.01 s, frame 31 would be at 1.033 s and is sampled
                // at 1.01 s.
                const double time = std::min(f / double(result.framesPerSecond), seconds) * ticksPerSecond;
                samples[f].rotation = SampleRotation(c->mRotationKeys, c->mNumRotationKeys, time, rest.rotation);
                samples[f].scale = SampleVector(c->mScalingKeys, c->mNumScalingKeys, time, rest.scale);
                samples[f].translation = SampleVector(c->mPositionKeys, c->mNumPositionKeys, time, rest.translation);
            }
            result.samples.push_back(samples);
        }
        // Runs after the name and the frame count are set, since it reads both from `result`.
        SampleMorphWeights(scene, anim, ticksPerSecond, seconds, result, file);
        out.animations.push_back(result);
    }
}

// A binary glTF's lengths checked against the file before the importer sees
// them: it would take as much memory as a length claims.
void CheckGlbLengths(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char header[12];
    // A file shorter than the header, or without the binary marker, is not refused here but left
    // to the later steps.
    if (!in.read(header, sizeof header) || std::memcmp(header, "glTF", 4) != 0)
        return;
    // Builds a little-endian word byte by byte, whatever the machine's own order. The casts to
    // uint8_t matter where char is signed: a byte of 0x80 or more would otherwise spread ones into
    // the upper bits.
    auto word = [](const char* at) {
        return uint32_t(uint8_t(at[0])) | uint32_t(uint8_t(at[1])) << 8 | uint32_t(uint8_t(at[2])) << 16 |
               uint32_t(uint8_t(at[3])) << 24;
    };
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(file, error);
    const uint32_t length = word(header + 8);
    if (error || length != size)
        ImportFail(file, "its binary glTF header gives a length of " + std::to_string(length) + " bytes; the file has " +
                             std::to_string(size));
    // The position is 64 bits wide, so adding a 32-bit chunk length cannot wrap it round to an
    // earlier place and loop.
    for (uint64_t at = sizeof header; at < length;)
    {
        char chunk[8];
        if (length - at < sizeof chunk || !in.seekg(std::streamoff(at)) || !in.read(chunk, sizeof chunk))
            ImportFail(file, "its binary glTF chunk at byte " + std::to_string(at) + " has no room for its head");
        const uint64_t chunkLength = word(chunk);
        // The test above ensures at least 8 bytes remain, so the subtraction does not go below
        // zero. In a file of 100 bytes, the chunk at 12 may hold up to 80; exactly 80 moves the
        // position to 100 and ends the loop.
        if (chunkLength > length - at - sizeof chunk)
            ImportFail(file, "its binary glTF chunk at byte " + std::to_string(at) + " claims " +
                                 std::to_string(chunkLength) + " bytes past the file's end");
        at += sizeof chunk + chunkLength;
    }
}

// The JSON part of a glTF file: the whole of a text file, the first chunk of a
// binary one (its lengths already checked); empty for a file of another kind.
std::string GltfJsonText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.compare(0, 4, "glTF") == 0)
    {
        // 12 bytes of file header and 8 of chunk head come before the first chunk's data; the
        // reads at 12 and 16 need them present.
        if (text.size() < 20)
            return {};
        const auto word = [&](size_t at) {
            return uint32_t(uint8_t(text[at])) | uint32_t(uint8_t(text[at + 1])) << 8 |
                   uint32_t(uint8_t(text[at + 2])) << 16 | uint32_t(uint8_t(text[at + 3])) << 24;
        };
        constexpr uint32_t kJsonChunk = 0x4E4F534A;
        return word(16) == kJsonChunk ? text.substr(20, word(12)) : std::string();
    }
    // Text is told from other formats by its first character past white space, so a file that does
    // not open with a brace gives an empty string and skips the JSON checks.
    const size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string::npos && text[start] == '{' ? text : std::string();
}

// What a glTF accessor of one use must be: its element type and the component
// kinds the importer reads for it (5121 unsigned byte, 5123 unsigned short,
// 5125 unsigned int, 5126 float).
struct AccessorUse
{
    std::vector<std::string> types;
    std::vector<int> components;
};

AccessorUse UseOfAttribute(const std::string& name)
{
    // rfind limited to position 0 is a prefix test, so COLOR_0 and COLOR_1 follow the same rule.
    const auto is = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (name == "POSITION" || name == "NORMAL")
        return {{"VEC3"}, {5126}};
    if (name == "TANGENT")
        return {{"VEC4"}, {5126}};
    if (is("TEXCOORD_"))
        return {{"VEC2"}, {5126, 5121, 5123}};
    if (is("COLOR_"))
        return {{"VEC3", "VEC4"}, {5126, 5121, 5123}};
    if (is("JOINTS_"))
        return {{"VEC4"}, {5121, 5123}};
    if (is("WEIGHTS_"))
        return {{"VEC4"}, {5126, 5121, 5123}};
    // Empty lists mean there is no rule for the name; the caller must test for that, because
    // checking against them would refuse every accessor.
    return {};
}

// Joins items for a message: 5126, 5121 and 5123 become "5126, 5121 or 5123", and a single item
// stands alone.
template <class T>
std::string ListOf(const std::vector<T>& items)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
    {
        std::ostringstream item;
        item << items[i];
        out += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + item.str();
    }
    return out;
}

// A glTF file's accessors, views and skins checked before the importer reads
// them: it reads an accessor as whatever its use expects, whatever it holds,
// takes a negative offset as a huge one, and makes a skin without joints an
// empty skeleton. Each refusal names its place in the file's JSON.
void CheckGltfStructure(const std::filesystem::path& file)
{
    const std::string text = GltfJsonText(file);
    if (text.empty())
        return;
    // With exceptions turned off, a parse error yields a discarded value, which is not an object
    // and so takes the return below.
    const nlohmann::json gltf = nlohmann::json::parse(text, nullptr, false);
    if (!gltf.is_object())
        return; // the importer says why it cannot read it
    // Returns a copy, or an empty array when the key is missing or holds something else, so the
    // loops over it need no test of their own.
    const auto list = [&](const char* key) {
        return gltf.contains(key) && gltf[key].is_array() ? gltf[key] : nlohmann::json::array();
    };
    const nlohmann::json accessors = list("accessors");
    for (const char* key : {"bufferViews", "accessors"})
    {
        const nlohmann::json items = list(key);
        for (size_t i = 0; i < items.size(); ++i)
        {
            const nlohmann::json offset = items[i].is_object() ? items[i].value("byteOffset", nlohmann::json(0))
                                                               : nlohmann::json(0);
            if (offset.is_number_integer() && offset.get<int64_t>() < 0)
                ImportFail(file, std::string(key) + "[" + std::to_string(i) + "].byteOffset is negative (" +
                                     offset.dump() + ")");
        }
    }
    // The accessor `index` names, read for `use` at `where`.
    const auto check = [&](const nlohmann::json& index, const AccessorUse& use, const std::string& where) {
        // The parser stores whole numbers from 0 up as unsigned, so negative numbers, fractions
        // and strings fail here, before the index is used.
        if (!index.is_number_unsigned() || index.get<uint64_t>() >= accessors.size())
            ImportFail(file, where + " names accessor " + index.dump() + " of " + std::to_string(accessors.size()));
        const nlohmann::json& accessor = accessors[index.get<size_t>()];
        // A missing type or component type becomes an empty string or 0, which no use lists, so it
        // is refused with the same message as a wrong one.
        const std::string type = accessor.is_object() ? accessor.value("type", std::string()) : std::string();
        const int component = accessor.is_object() ? accessor.value("componentType", 0) : 0;
        if (std::find(use.types.begin(), use.types.end(), type) == use.types.end() ||
            std::find(use.components.begin(), use.components.end(), component) == use.components.end())
            ImportFail(file, where + " is accessor " + index.dump() + ", " + (type.empty() ? "without a type" : type) +
                                 " of component type " + std::to_string(component) + "; it must be " +
                                 ListOf(use.types) + " of component type " + ListOf(use.components));
    };
    const nlohmann::json meshes = list("meshes");
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        if (!meshes[m].is_object() || !meshes[m].contains("primitives") || !meshes[m]["primitives"].is_array())
            continue;
        const nlohmann::json& primitives = meshes[m]["primitives"];
        for (size_t p = 0; p < primitives.size(); ++p)
        {
            const std::string at = "meshes[" + std::to_string(m) + "].primitives[" + std::to_string(p) + "]";
            if (!primitives[p].is_object())
                continue;
            // Indices are optional in glTF, so a primitive without them is left alone.
            if (primitives[p].contains("indices"))
                check(primitives[p]["indices"], {{"SCALAR"}, {5121, 5123, 5125}}, at + ".indices");
            if (primitives[p].contains("targets") && primitives[p]["targets"].is_array())
            {
                const nlohmann::json& targets = primitives[p]["targets"];
                for (size_t t = 0; t < targets.size(); ++t)
                {
                    if (!targets[t].is_object())
                        continue;
                    for (const auto& attribute : targets[t].items())
                    {
                        // Of a target's attributes, positions and normals are the two that
                        // ReadMorphTargets uses; others are passed over.
                        if (attribute.key() == "POSITION" || attribute.key() == "NORMAL")
                            check(attribute.value(), UseOfAttribute(attribute.key()),
                                  at + ".targets[" + std::to_string(t) + "]." + attribute.key());
                    }
                }
            }
            if (!primitives[p].contains("attributes") || !primitives[p]["attributes"].is_object())
                continue;
            for (const auto& attribute : primitives[p]["attributes"].items())
            {
                const AccessorUse use = UseOfAttribute(attribute.key());
                // Attributes without a rule, such as a file's own custom ones, are not looked at.
                if (!use.types.empty())
                    check(attribute.value(), use, at + ".attributes." + attribute.key());
            }
        }
    }
    const nlohmann::json skins = list("skins");
    for (size_t s = 0; s < skins.size(); ++s)
    {
        const std::string at = "skins[" + std::to_string(s) + "]";
        if (!skins[s].is_object() || !skins[s].contains("joints") || !skins[s]["joints"].is_array() ||
            skins[s]["joints"].empty())
            ImportFail(file, at + " has no joints");
        if (skins[s].contains("inverseBindMatrices"))
            check(skins[s]["inverseBindMatrices"], {{"MAT4"}, {5126}}, at + ".inverseBindMatrices");
    }
    const nlohmann::json animations = list("animations");
    for (size_t a = 0; a < animations.size(); ++a)
    {
        if (!animations[a].is_object() || !animations[a].contains("samplers") || !animations[a]["samplers"].is_array())
            continue;
        const nlohmann::json& samplers = animations[a]["samplers"];
        for (size_t s = 0; s < samplers.size(); ++s)
        {
            // Besides its own purpose, this pass makes the input index usable: the channel loop
            // below looks up accessors by it without testing it again.
            if (samplers[s].is_object() && samplers[s].contains("input"))
                check(samplers[s]["input"], {{"SCALAR"}, {5126}},
                      "animations[" + std::to_string(a) + "].samplers[" + std::to_string(s) + "].input");
        }
        // A weight channel's sampler is read as floats, its output count
        // divided by its input count.
        const nlohmann::json channels = animations[a].contains("channels") && animations[a]["channels"].is_array()
                                            ? animations[a]["channels"]
                                            : nlohmann::json::array();
        for (size_t c = 0; c < channels.size(); ++c)
        {
            const nlohmann::json& channel = channels[c];
            // The tests run left to right, each relying on the ones before. A channel for anything
            // but weights is skipped, as is one that names no sampler.
            if (!channel.is_object() || !channel.contains("target") || !channel["target"].is_object() ||
                channel["target"].value("path", nlohmann::json()) != "weights" || !channel.contains("sampler"))
                continue;
            const nlohmann::json& index = channel["sampler"];
            const std::string at = "animations[" + std::to_string(a) + "].channels[" + std::to_string(c) + "]";
            if (!index.is_number_unsigned() || index.get<uint64_t>() >= samplers.size() ||
                !samplers[index.get<size_t>()].is_object() || !samplers[index.get<size_t>()].contains("output") ||
                !samplers[index.get<size_t>()].contains("input"))
                ImportFail(file, at + " names no sampler with an input and an output");
            const nlohmann::json& sampler = samplers[index.get<size_t>()];
            check(sampler["output"], {{"SCALAR"}, {5126}}, at + " weights");
            // The index was checked as an unsigned number within range when the samplers were gone
            // over above.
            const nlohmann::json& input = accessors[sampler["input"].get<size_t>()];
            // The count must be a positive number because it is the divisor when the weights are
            // shared out among the keys.
            if (!input.contains("count") || !input["count"].is_number_unsigned() || input["count"].get<uint64_t>() == 0)
                ImportFail(file, at + " has no keys");
        }
    }
}

// A Wavefront OBJ file's face corners checked before the importer reads them:
// it reads a texture coordinate that no "vt" line gave from past its array,
// and refuses a normal's without saying where. Each corner is
// position/uv/normal, one-based, or negative to count back from the last given
// so far; a corner that names none of a kind is left alone.
void CheckObjIndices(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    // Lower-casing lets .OBJ match as well; the cast to unsigned char is needed because tolower is
    // undefined for negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension != ".obj")
        return;
    std::ifstream in(file);
    static const char* const kKinds[] = {"position", "texture coordinate", "normal"};
    static const char* const kKeys[] = {"v", "vt", "vn"};
    // Running counts of the v, vt and vn lines read so far. A corner is measured against the
    // counts at its own line, so an index to something given further down is refused.
    long long given[3] = {};
    std::string line;
    for (long long number = 1; std::getline(in, line); ++number)
    {
        std::istringstream words(line);
        std::string key;
        words >> key;
        for (int k = 0; k < 3; ++k)
            given[k] += key == kKeys[k];
        if (key != "f" && key != "l" && key != "p")
            continue;
        for (std::string corner; words >> corner;)
        {
            size_t at = 0;
            // Splits at the slashes. In "3//7" the parts are "3", an empty one and "7", so the
            // position and the normal are checked. In "3" the first part moves `at` past the end
            // and the loop stops.
            for (int k = 0; k < 3 && at <= corner.size(); ++k)
            {
                const size_t end = std::min(corner.find('/', at), corner.size());
                const std::string text = corner.substr(at, end - at);
                // Moves on before the empty part is skipped; otherwise the next kind would read
                // the same empty part again.
                at = end + 1;
                if (text.empty())
                    continue;
                char* stop = nullptr;
                const long long index = std::strtoll(text.c_str(), &stop, 10);
                // With 8 given, -1 resolves to 8 and -8 to 1, while -9 resolves to 0 and is
                // refused. A plain 0 is refused too, as indices start at 1.
                const long long resolved = index < 0 ? given[k] + index + 1 : index;
                // Text left after the number, as in "3x", is refused. A number too large for
                // strtoll comes back as the largest value and fails the range test.
                if (*stop != '\0' || resolved < 1 || resolved > given[k])
                    ImportFail(file, "line " + std::to_string(number) + ": the " + kKinds[k] + " index " + text +
                                         " of corner \"" + corner + "\" names none of the " +
                                         std::to_string(given[k]) + " given before it");
            }
        }
    }
}

} // namespace

ImportedScene ImportMeshFile(const std::filesystem::path& file)
{
    // Lengths come first: the structure check takes the JSON chunk by the length stored in the
    // file, which this call has compared with the real size.
    CheckGlbLengths(file);
    CheckGltfStructure(file);
    CheckObjIndices(file);
    // The importer owns the scene and frees it on return. The Collect functions copy what they
    // need into `out`, so nothing returned may keep an assimp pointer.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(
        file.string(), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                           aiProcess_GenSmoothNormals | aiProcess_LimitBoneWeights | aiProcess_ValidateDataStructure);
    // Assimp can return a scene marked incomplete, which is refused like a failed read; the null
    // tests must come before its members are touched.
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE))
        ImportFail(file, std::string("cannot be read: ") + importer.GetErrorString());
    if (scene->mNumMeshes == 0)
        ImportFail(file, "holds no mesh");
    ImportedScene out;
    std::map<std::string, int> jointOf;
    // The order matters: this fills jointOf for the meshes and out.joints for the animations, and
    // the image indices must exist before the meshes take them.
    CollectJoints(scene, out, jointOf, file);
    const std::map<unsigned, int> imageOfMaterial = CollectImages(scene, out, file);
    CollectMeshes(scene, out, jointOf, imageOfMaterial, file);
    CollectAnimations(scene, out, file);
    return out;
}

} // namespace Tools
