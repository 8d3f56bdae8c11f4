// Reading a collision mesh's description into the writer's form.
#include "Tools/Physics/CollisionMeshDescription.h"

#include "Tools/Mesh/MeshImport.h"

#include <cmath>

namespace Tools {

namespace {

using CollisionJson = nlohmann::json;

// Guards an object before its members are read: anything but an object fails, and so does a key
// outside `allowed`, so a misspelt optional member is reported instead of quietly leaving its
// default in place. It looks at names only; presence and value types are left to the caller. Here
// and below the code relies on Fail not returning.
void Check(const CollisionJson& object, const std::string& where, std::initializer_list<const char*> allowed)
{
    if (!object.is_object())
        Fail(where, "expected an object");
    for (const auto& item : object.items())
    {
        bool known = false;
        for (const char* key : allowed)
            known |= item.key() == key;
        if (!known)
            Fail(where, "unknown member \"" + item.key() + "\"");
    }
}

// Reads any JSON number, whole or fractional, as a float; `where` is the path that a failure
// message shows.
float Number(const CollisionJson& value, const std::string& where)
{
    if (!value.is_number())
        Fail(where, "expected a number");
    const float f = value.get<float>();
    // Tested after the conversion, since a valid JSON number can be too large for a float: 1e39
    // becomes infinity and fails here.
    if (!std::isfinite(f))
        Fail(where, "expected a finite number");
    return f;
}

Vec3 Vector(const CollisionJson& value, const std::string& where)
{
    if (!value.is_array() || value.size() != 3)
        Fail(where, "expected three numbers");
    return {Number(value[0], where), Number(value[1], where), Number(value[2], where)};
}

// The fallback stands in for an absent member only. One that is present but null or of another
// type still goes to Number and fails, with the key added to the path.
float Optional(const CollisionJson& object, const char* key, float fallback, const std::string& where)
{
    return object.contains(key) ? Number(object[key], where + "." + key) : fallback;
}

// One shape (and the shapes it is made of) appended; its index.
int AddShape(CollisionMeshDesc& desc, const CollisionJson& json, const std::string& where)
{
    // One list of members serves all the kinds of shape, so a member that belongs to another kind
    // passes this check and is simply not used.
    Check(json, where, {"sphere", "box", "capsule", "cylinder", "convex", "list", "translate", "shape", "radius",
                        "cylinderRadius"});
    // Built in a local and appended last, because the recursive calls below append to desc.shapes
    // themselves, which may move its elements.
    CollisionShapeDesc shape;
    const float radius = Optional(json, "radius", 0.05f, where);
    // The first kind found in this order decides the shape. A sphere takes its radius from its own
    // member, not from "radius".
    if (json.contains("sphere"))
        shape = CollisionShapeDesc::Sphere(Number(json["sphere"], where + ".sphere"));
    else if (json.contains("box"))
        shape = CollisionShapeDesc::Box(Vector(json["box"], where + ".box"), radius);
    else if (json.contains("capsule") || json.contains("cylinder"))
    {
        const bool capsule = json.contains("capsule");
        const CollisionJson& ends = json[capsule ? "capsule" : "cylinder"];
        const std::string at = where + (capsule ? ".capsule" : ".cylinder");
        if (!ends.is_array() || ends.size() != 2)
            Fail(at, "expected its two end points");
        // A missing "cylinderRadius" becomes a null value, which Number rejects, so a cylinder
        // cannot be written without it. The separate "radius" still falls back to 0.05.
        shape = capsule ? CollisionShapeDesc::Capsule(Vector(ends[0], at), Vector(ends[1], at), radius)
                        : CollisionShapeDesc::Cylinder(Vector(ends[0], at), Vector(ends[1], at),
                                                       Number(json.value("cylinderRadius", CollisionJson()), at + ".cylinderRadius"),
                                                       radius);
    }
    else if (json.contains("convex"))
    {
        shape.type = Physics::PAYLOAD_SHAPE_CONVEX_VERTICES;
        shape.radius = radius;
        if (!json["convex"].is_array() || json["convex"].empty())
            Fail(where + ".convex", "expected its points");
        for (const CollisionJson& p : json["convex"])
            shape.vertices.push_back(Vector(p, where + ".convex"));
    }
    else if (json.contains("list"))
    {
        shape.type = Physics::PAYLOAD_SHAPE_LIST;
        if (!json["list"].is_array() || json["list"].empty())
            Fail(where + ".list", "expected its shapes");
        // Each child is appended before its parent and the list keeps their indices. With no
        // shapes yet, a list of two spheres puts them at 0 and 1 and itself at 2. The path grows
        // with the nesting, as in ".list[1].sphere".
        for (size_t i = 0; i < json["list"].size(); ++i)
            shape.children.push_back(uint32_t(AddShape(desc, json["list"][i], where + ".list[" + std::to_string(i) + "]")));
    }
    else if (json.contains("translate"))
    {
        if (!json.contains("shape"))
            Fail(where, "a translation needs the \"shape\" it moves");
        shape.type = Physics::PAYLOAD_SHAPE_CONVEX_TRANSLATE;
        const Vec3 t = Vector(json["translate"], where + ".translate");
        // The offset takes the first three params; the moved shape is referred to by index.
        std::copy(t.begin(), t.end(), shape.params.begin());
        shape.child = AddShape(desc, json["shape"], where + ".shape");
    }
    else
        Fail(where, "a shape is one of sphere, box, capsule, cylinder, convex, list and translate");
    desc.shapes.push_back(shape);
    return int(desc.shapes.size() - 1);
}

// A static mesh: every imported mesh (one a material) a surface of its own.
void StaticMesh(CollisionMeshDesc& desc, const CollisionJson& json, const std::filesystem::path& sourceDir,
                const std::function<uint64_t(const std::string&)>& resolve, const std::string& where)
{
    Check(json, where, {"file", "surfaces", "conveyors", "layer"});
    if (!json.contains("file") || !json["file"].is_string())
        Fail(where, "a mesh needs its \"file\"");
    const ImportedScene scene = ImportMeshFile(sourceDir / json["file"].get<std::string>());
    // The layer is kept to five bits, 0 to 31, so 33 is stored as 1. Without the member it is 1.
    const uint32_t layer = json.contains("layer") ? uint32_t(Number(json["layer"], where + ".layer")) & 31u : 1u;
    // All the parts are merged into this one shape; what tells them apart is the part number
    // stored with each triangle.
    CollisionShapeDesc mesh;
    mesh.type = Physics::PAYLOAD_SHAPE_TRIANGLE_MESH;
    mesh.radius = 0.0f;
    for (size_t m = 0; m < scene.meshes.size(); ++m)
    {
        const ImportedMesh& part = scene.meshes[m];
        if (part.primitive != MESHPRIM_TRIANGLES)
            continue;
        // The part's indices count from its own first vertex, so they are shifted by the vertices
        // already merged: after a part of 4 vertices, index 0 of the next becomes 4.
        const uint32_t base = uint32_t(mesh.vertices.size());
        for (const MeshVertex& v : part.vertices)
            mesh.vertices.push_back(v.position);
        Vec3 direction{};
        // "conveyors" is matched by the mesh's position in the file, counting the meshes skipped
        // above. A null or missing entry leaves the direction at zero.
        if (json.contains("conveyors") && m < json["conveyors"].size() && !json["conveyors"][m].is_null())
            direction = Vector(json["conveyors"][m], where + ".conveyors");
        // Only whole triples are taken: 8 indices give two triangles and the last two are dropped.
        for (size_t i = 0; i + 2 < part.indices.size(); i += 3)
        {
            // These three lists run in parallel, one entry per triangle in the same order, so they
            // must be appended to together.
            mesh.triangles.push_back({base + part.indices[i], base + part.indices[i + 1], base + part.indices[i + 2]});
            mesh.triangleFilters.push_back(layer);
            desc.triangles.push_back({int16_t(m), direction});
        }
    }
    if (mesh.triangles.empty())
        Fail(where, "the mesh file has no triangles");
    if (json.contains("surfaces"))
    {
        // A surface is given either as a string, turned into an id by `resolve`, or directly as
        // the number of the id.
        for (const CollisionJson& surface : json["surfaces"])
            desc.surfaces.push_back(surface.is_string() ? resolve(surface.get<std::string>())
                                                        : surface.get<uint64_t>());
    }
    desc.shapes.push_back(mesh);
    desc.rootShape = int(desc.shapes.size() - 1);
}

// A joint's place in the model at rest: the inverse of its inverse bind.
void JointPose(const ImportedJoint& joint, Vec3& position, std::array<float, 4>& rotation)
{
    const MeshMatrix& m = joint.inverseBind;
    btMatrix3x3 r(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    const btMatrix3x3 inverse = r.inverse();
    // The inverse bind maps x to Rx + t, with t in the fourth column, so its inverse has the
    // translation -(R⁻¹t). Without rotation, t = (0, -2, 0) puts the joint at (0, 2, 0).
    const btVector3 p = -(inverse * btVector3(m[0][3], m[1][3], m[2][3]));
    position = {p.x(), p.y(), p.z()};
    btQuaternion q;
    inverse.getRotation(q);
    rotation = {q.x(), q.y(), q.z(), q.w()};
}

// Builds one body for each entry of "bodies", placed at its joint's rest pose, then the
// constraints between them. Each body refers to its own shape, so the root shape is not set here.
void System(CollisionMeshDesc& desc, const CollisionJson& json, const std::filesystem::path& sourceDir,
            const std::string& where)
{
    Check(json, where, {"file", "bodies", "constraints"});
    if (!json.contains("file") || !json["file"].is_string())
        Fail(where, "a system needs the \"file\" of its skeleton");
    const ImportedScene scene = ImportMeshFile(sourceDir / json["file"].get<std::string>());
    if (!json.contains("bodies") || !json["bodies"].is_array() || json["bodies"].empty())
        Fail(where, "a system needs its \"bodies\"");
    static const std::map<std::string, uint32_t> kMotions = {{"dynamic", 1}, {"keyframed", 4}, {"fixed", 5}};
    for (size_t i = 0; i < json["bodies"].size(); ++i)
    {
        const CollisionJson& b = json["bodies"][i];
        const std::string at = where + ".bodies[" + std::to_string(i) + "]";
        Check(b, at, {"joint", "shape", "mass", "friction", "restitution", "linearDamping", "angularDamping", "anchor",
                      "subSystem", "noCollideWith", "motion"});
        if (!b.contains("joint") || !b["joint"].is_string() || !b.contains("shape"))
            Fail(at, "a body needs its \"joint\" and \"shape\"");
        // Joints are found by exact name, the first match winning; reaching the end of the list
        // means there is none.
        size_t joint = 0;
        while (joint < scene.joints.size() && scene.joints[joint].name != b["joint"].get<std::string>())
            ++joint;
        if (joint == scene.joints.size())
            Fail(at, "the skeleton has no joint \"" + b["joint"].get<std::string>() + "\"");
        CollisionBodyDesc body;
        body.shape = AddShape(desc, b["shape"], at + ".shape");
        // The tag 'J' fills the top byte, bit 16 marks an anchor and the joint's index sits in the
        // low bits: joint 3 as an anchor gives 0x4A010003.
        body.userData = uint32_t('J') << 24 | (b.value("anchor", false) ? 0x10000u : 0u) | uint32_t(joint);
        // Two five-bit fields, "subSystem" from bit 16 and "noCollideWith" from bit 0: 2 and 3
        // give 0x00020003.
        body.filterWord = (uint32_t(Optional(b, "subSystem", 0, at)) & 31u) << 16 |
                          (uint32_t(Optional(b, "noCollideWith", 0, at)) & 31u);
        // Without "motion" the body keeps the motion type that its description starts with.
        if (b.contains("motion"))
        {
            const auto found = kMotions.find(b["motion"].get<std::string>());
            if (found == kMotions.end())
                Fail(at + ".motion", "expected \"dynamic\", \"keyframed\" or \"fixed\"");
            body.motionType = found->second;
        }
        body.mass = Optional(b, "mass", 1.0f, at);
        body.friction = Optional(b, "friction", 0.5f, at);
        body.restitution = Optional(b, "restitution", 0.4f, at);
        body.linearDamping = Optional(b, "linearDamping", 0.0f, at);
        body.angularDamping = Optional(b, "angularDamping", 0.05f, at);
        JointPose(scene.joints[joint], body.position, body.rotation);
        desc.bodies.push_back(body);
    }
    static const std::map<std::string, Physics::PayloadConstraintType> kTypes = {
        {"hinge", Physics::PAYLOAD_CONSTRAINT_HINGE},
        {"ragdoll", Physics::PAYLOAD_CONSTRAINT_RAGDOLL},
        {"stiffSpring", Physics::PAYLOAD_CONSTRAINT_STIFF_SPRING}};
    // The order is that of the slots in constraint.limits: "cone" goes to slot 0 and "stabilise"
    // to slot 7. Reordering the names would change the meaning of the stored values.
    static const char* const kLimits[] = {"cone",      "planeMin", "planeMax",   "twistMin",
                                          "twistMax",  "friction", "restLength", "stabilise"};
    // The test for "constraints" belongs to the loop's condition, so a system without them never
    // reads the missing member.
    for (size_t i = 0; json.contains("constraints") && i < json["constraints"].size(); ++i)
    {
        const CollisionJson& c = json["constraints"][i];
        const std::string at = where + ".constraints[" + std::to_string(i) + "]";
        Check(c, at, {"type", "bodies", "pivotA", "pivotB", "axisA", "axisB", "planeA", "planeB", "limits"});
        const auto type = kTypes.find(c.value("type", std::string()));
        if (type == kTypes.end())
            Fail(at + ".type", "expected \"hinge\", \"ragdoll\" or \"stiffSpring\"");
        if (!c.contains("bodies") || !c["bodies"].is_array() || c["bodies"].size() != 2)
            Fail(at, "a constraint needs its two \"bodies\" (the second may be -1, the world)");
        CollisionConstraintDesc constraint;
        constraint.type = type->second;
        constraint.bodyA = c["bodies"][0].get<int>();
        constraint.bodyB = c["bodies"][1].get<int>();
        // `vectors` and `names` are paired by position and must stay in step. A vector that is not
        // given keeps the value its description starts with.
        Vec3* vectors[] = {&constraint.pivotA, &constraint.pivotB, &constraint.axisA,
                           &constraint.axisB,  &constraint.planeA, &constraint.planeB};
        const char* names[] = {"pivotA", "pivotB", "axisA", "axisB", "planeA", "planeB"};
        for (int k = 0; k < 6; ++k)
        {
            if (c.contains(names[k]))
                *vectors[k] = Vector(c[names[k]], at + "." + names[k]);
        }
        if (c.contains("limits"))
        {
            Check(c["limits"], at + ".limits", {kLimits[0], kLimits[1], kLimits[2], kLimits[3], kLimits[4], kLimits[5],
                                                 kLimits[6], kLimits[7]});
            // Once "limits" is present all eight slots are written, those not named becoming 0;
            // without it the description's own values stay.
            for (size_t k = 0; k < 8; ++k)
                constraint.limits[k] = Optional(c["limits"], kLimits[k], 0.0f, at + ".limits");
        }
        desc.constraints.push_back(constraint);
    }
}

} // namespace

// Fills one description from whichever of the three forms the JSON holds, then hands it to the
// blob writer. Files named in the JSON are looked up relative to `sourceDir`.
Bytes CollisionMeshFromDescription(const nlohmann::json& json, const std::filesystem::path& sourceDir,
                                   const std::function<uint64_t(const std::string&)>& resolve,
                                   const std::string& where)
{
    Check(json, where, {"collFilter", "mesh", "shape", "system"});
    CollisionMeshDesc desc;
    if (json.contains("collFilter"))
        desc.collFilter = uint32_t(Number(json["collFilter"], where + ".collFilter"));
    const int forms = int(json.contains("mesh")) + int(json.contains("shape")) + int(json.contains("system"));
    // Exactly one form is accepted: none counts 0 and "mesh" with "shape" counts 2, and both fail.
    if (forms != 1)
        Fail(where, "a collision mesh is one of \"mesh\", \"shape\" and \"system\"");
    try
    {
        if (json.contains("mesh"))
            StaticMesh(desc, json["mesh"], sourceDir, resolve, where + ".mesh");
        else if (json.contains("shape"))
            desc.rootShape = AddShape(desc, json["shape"], where + ".shape");
        else
            System(desc, json["system"], sourceDir, where + ".system");
    }
    catch (const nlohmann::json::exception& error)
    {
        // Some members are read without a type check of their own, such as "anchor", "motion" or a
        // constraint's body numbers. The JSON library throws on a wrong type, and this turns its
        // error into the same kind of failure as the others, though with the outermost path only.
        Fail(where, error.what());
    }
    return WriteCollisionMeshBlob(desc);
}

} // namespace Tools
