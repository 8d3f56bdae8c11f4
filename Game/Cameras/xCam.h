// The abstract camera every camera of the game derives from: its matrix and
// collision matrix, field of view, depth of field, the group that runs it and
// the blend that uses it, and the spatial forms (a position as a point, a
// cylinder or a sphere around an origin; an orientation as a quaternion or
// Euler angles) from which its matrix is built and in which blends mix two
// cameras. Angles are radians; distances world units.
#pragma once

#include "Core/x/xMath2.h"
#include "Core/x/xMath3.h"

#include <cstdint>

struct xScene;
class xCamBlend;
class xCamGroup;
class zCam2Player;
class zCamSplineCommonMix;

// The form of a camera's position.
enum xCamCoordType : int32_t
{
    XCAM_COORD_INVALID = -1,
    XCAM_COORD_CART = 0,
    XCAM_COORD_CYLINDER = 1,
    XCAM_COORD_SPHERE = 2,
};

// The form of a camera's orientation.
enum xCamOrientType : int32_t
{
    XCAM_ORIENT_INVALID = -1,
    XCAM_ORIENT_QUAT = 0,
    XCAM_ORIENT_EULER = 1,
};

// A position on a cylinder around `origin`: `dist` out from its axis, `height`
// above the origin, at the angle `theta` (atan2 of x and z).
struct xCamCoordCylinder
{
    xVec3 origin;
    float dist;
    float height;
    float theta;
};

// A position on a sphere around `origin`: `dist` along the forward axis of `dir`.
struct xCamCoordSphere
{
    xVec3 origin;
    float dist;
    xQuat dir;
};

// A position in polar form around `origin` (the camera driver's).
struct xCamCoordPolar
{
    xVec3 origin;
    float theta;
    float phi;
    float dist;
};

union xCamCoord
{
    xVec3 cart;
    xCamCoordCylinder cylinder;
    xCamCoordSphere sphere;
};

struct xCamOrientEuler
{
    float yaw;
    float pitch;
    float roll;
};

union xCamOrient
{
    xQuat quat;
    xCamOrientEuler euler;
};

// The position and orientation a camera's matrix is built from.
struct xCamSpatialInfo
{
    xCamCoord coord;
    xCamOrient orient;
};

// How a camera is switched to when no transition object asks for it.
struct xCamConfigCommon
{
    uint8_t priority;
    uint8_t pad[3];
    float blend_time; // seconds
};

// Camera flags (xCam::flags); the level cameras keep further bits of their own.
enum : int32_t
{
    XCAM_STARTED = 0x1,
    XCAM_TRANSIENT = 0x4,          // a blend: replaced by its result once done
    XCAM_NO_COLLISION = 0x40,      // the camera ignores level collision
    XCAM_COLL_SPATIAL = 0x80,      // a collision spatial info of its own
    XCAM_PLAYER_TARGETS = 0x100,   // the viewport's manager adds and removes players
    XCAM_DRIVING = 0x800,          // start yaw behind the first player; centring and lock-on input
};

// xCam::group_flags: the camera is the source or destination of a blend.
constexpr int32_t XCAM_GROUP_BLENDING = 0x10;

// Owners that are codes, not objects: the default follow camera and the blends.
constexpr uint64_t kCamOwnerDefault = 0x5A43414D; // 'ZCAM'
constexpr uint64_t kCamOwnerBlend = 0x5843424C;   // 'XCBL'

class xCam
{
public:
    virtual ~xCam() = default;

    // The camera a chain of blends ends in.
    virtual xCam* get_final_dest() { return this; }
    // The base state: no flags, viewport 0, no group or transition, both forms
    // unset, no depth of field (blur 1, far focus point 10000).
    virtual void create();
    // Nothing: the group and the pools call it when they let cameras go.
    virtual void release() {}
    virtual void start() { flags |= XCAM_STARTED; }
    virtual void stop() { flags &= ~XCAM_STARTED; }
    virtual void update(xScene& scene, float dt) = 0;
    virtual void pre_update(xScene&) {}
    virtual void post_update(xScene&) {}
    virtual void FinalAdjust(float /*dt*/) {}
    // The camera itself while started, else none.
    virtual xCam* get_next();
    // The camera itself when it belongs to `id`, else none.
    virtual xCam* find_camera(uint64_t id);
    virtual zCam2Player* get_zCam2Player() { return nullptr; }
    // The curve cameras' part that follows a camera curve; none for others.
    virtual zCamSplineCommonMix* get_common_mix() { return nullptr; }
    // Both points become the players' centre.
    virtual void GetTargets(xVec3* a, xVec3* b);
    virtual bool IsSplineCam() { return false; }
    virtual bool Is2PlayerCam() { return false; }

    // `mat` from `spatial`; with XCAM_COLL_SPATIAL `coll_mat` from
    // `coll_spatial`, else `coll_mat` = `mat` and `coll_spatial` = `spatial`.
    void refresh_mat();
    // `m`'s position from the spatial's coordinate and its rotation from its
    // orientation, in this camera's forms; an unset form leaves that part as
    // it was.
    void refresh_mat(xMat4x3& m, const xCamSpatialInfo& info) const;
    // The renderer's depth-of-field settings from this camera's.
    void refresh_dof_effect() const;

    // While `cam` is a transient camera (a blend) whose next camera is another,
    // it is stopped and let go for that one. Returns the camera left (possibly
    // null).
    static xCam* do_transient_replacement(xCam* cam);

    // Conversions between the spatial forms (each keeps the position).
    static void convert(xCamCoordCylinder& out, const xCamCoordSphere& in);
    static void convert(xCamCoordSphere& out, const xCamCoordCylinder& in);
    static void convert(xQuat& out, const xCamOrientEuler& in);
    static void convert(xCamOrientEuler& out, const xQuat& in);
    // The sphere around `to` on which `from` lies.
    static void coord_to_local(xCamCoordSphere& out, const xVec3& from, const xVec3& to);

    // a (1 - t) + b t.
    static float blend(float a, float b, float t) { return a * (1.0f - t) + b * t; }
    static xVec3 blend(const xVec3& a, const xVec3& b, float t)
    {
        return {blend(a.x, b.x, t), blend(a.y, b.y, t), blend(a.z, b.z, t)};
    }
    // From angle a towards b the short way round, by t; the result in [0, 2 pi).
    static float blend_radian(float a, float b, float t);

    uint64_t transitionID = 0; // the transition object that made it active; 0 when none
    xMat4x3 mat{};
    xMat4x3 coll_mat{};
    float fov = 0.0f; // radians
    int32_t flags = 0;
    int32_t viewportIndex = 0;
    uint64_t owner = 0; // a placed camera's id, or a code (kCamOwner...)
    xCamGroup* group = nullptr;
    xCam* next = nullptr;
    xVec2 analog{0.0f, 0.0f}; // this frame's camera stick
    xCamCoordType coord_type = XCAM_COORD_INVALID;
    xCamOrientType orient_type = XCAM_ORIENT_INVALID;
    xCamSpatialInfo spatial{};
    xCamSpatialInfo coll_spatial{};
    xCamConfigCommon cfg_common{};
    bool dofEnabled = false;
    float dofBlur = 1.0f;
    float dofNearFocusPoint = 0.0f;
    float dofNearFocusFalloff = 0.0f;
    float dofFarFocusPoint = 10000.0f;
    float dofFarFocusFalloff = 0.0f;
    int32_t group_flags = 0;
    xCamBlend* blender = nullptr; // the blend that uses this camera
};

// The horizontal unit direction of a matrix's at axis (y 0); zero when the
// axis is vertical.
xVec3 xCamHorizontalAt(const xMat3x3& m);
