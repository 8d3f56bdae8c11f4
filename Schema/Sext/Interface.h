// Records of sound and of the user interface: sound cues, lists, masks and
// music; text boxes, the widget part every widget record begins with, UI text,
// strings, images, models, boxes, controllers, groups, motions, Flash players,
// HUD settings, reticles, screens, in-world icons, subtitles, movie references
// and cinematic players.
#pragma once

#include "Schema/Sext/AnyType.h"
#include "Schema/Sext/Base.h"
#include "Schema/Sext/BehaviorTree.h"
#include "Schema/Sext/Sound.h"
#include "Schema/Sext/Vectors.h"
#include "Schema/World/GeometryAsset.h"
#include "Schema/World/ModelInstanceAsset.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>
#include <span>

namespace Sext {

// Records built on a base record are not standard-layout; their offset checks use
// offsetof, which GCC and Clang support there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// A sound cue (type SoundCue).
struct zSoundCueAsset
{
    xBaseScene base;
    be<int32_t> cueID;
    LinkAsset EventLinksNew;
    be<uint32_t> pad;

    QX_FIELDS(base, cueID, EventLinksNew, pad)
};
static_assert(sizeof(zSoundCueAsset) == 32);

// Sounds by name (type SoundsNamed).
struct zSoundsNamedAsset
{
    xBaseAsset base;
    Array32<SoundNamed> Sounds;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Sounds, EventLinksNew)
};
static_assert(sizeof(zSoundsNamedAsset) == 32);

// A placed sound, possibly following an object (type SoundFX).
struct zSoundFXAsset
{
    xBaseAsset base;
    vec3 pos;
    be<uint32_t> pad;
    uid attach;
    SoundBankSource source;
    be<bool> needUpdate;
    be<uint8_t> pad2[3];

    QX_FIELDS(base, pos, pad, attach, source, needUpdate, pad2)
};
static_assert(sizeof(zSoundFXAsset) == 56 && offsetof(zSoundFXAsset, source) == 40);

// A sound played at several places (type SoundFXMultiple).
struct zSoundFXMultipleAsset
{
    xBaseAsset base;
    SoundBankSource source;
    be<uint32_t> pad;

    QX_FIELDS(base, source, pad)
};
static_assert(sizeof(zSoundFXMultipleAsset) == 32);

// Sounds of the remote's speaker (type SoundWiimoteSpeakerList).
struct zSoundWiimoteSpeakerListAsset
{
    xBaseScene base;
    Array32<SoundBankSource> SoundList;

    QX_FIELDS(base, SoundList)
};
static_assert(sizeof(zSoundWiimoteSpeakerListAsset) == 24);

// Polygons that occlude the sounds heard through them (type SoundMask).
struct zSoundMaskAsset
{
    struct PolygonMask
    {
        Array32<vec3> vertices; // the first 4 are used
        be<float> directOcclusion;  // 0 none, 1 all
        be<float> reverbOcclusion;

        QX_FIELDS(vertices, directOcclusion, reverbOcclusion)
    };
    static_assert(sizeof(PolygonMask) == 16);

    xBaseScene base;
    Array32<PolygonMask> polygons;

    QX_FIELDS(base, polygons)
};
static_assert(sizeof(zSoundMaskAsset) == 24);

// Music whose tracks follow the game (type InteractiveMusic).
struct zInteractiveMusicAsset
{
    xBaseScene base;
    SoundBankSource Music;
    Array32<uid> Tracks;
    LinkAsset EventLinksNew;
    be<uint32_t> pad;

    QX_FIELDS(base, Music, Tracks, EventLinksNew, pad)
};
static_assert(sizeof(zInteractiveMusicAsset) == 48 && offsetof(zInteractiveMusicAsset, EventLinksNew) == 36);

// A box or sphere of a level's zone (type ZoneMarker; no header).
struct ZoneMarker
{
    struct sBox
    {
        Matrix43POD Transform;

        QX_FIELDS(Transform)
    };
    struct sSphere
    {
        vec3 Center;
        be<float> Radius;

        QX_FIELDS(Center, Radius)
    };

    static constexpr size_t kShapeBytes = 48;

    union
    {
        sBox Box;
        sSphere Sphere;
    };
    be<uint32_t> Shape; // 0 box, 1 sphere
    be<uint32_t> pad;
    myUid id;
    Array32<be<uint32_t>> ZoneType;
    be<uint32_t> pad2[2];

    template <class V>
    void VisitFields(V& v)
    {
        v("Shape", Shape);
        switch (Shape.get())
        {
        case 0: v("Box", Box); break;
        case 1: v.Variant("Sphere", Sphere, kShapeBytes); break;
        default: v.Unused(&Box, kShapeBytes); break;
        }
        v("pad", pad);
        v("id", id);
        v("ZoneType", ZoneType);
        v("pad2", pad2);
    }
};
static_assert(sizeof(ZoneMarker) == 80 && offsetof(ZoneMarker, id) == 56);

QX_ENUM(FontType, int32_t, GameFont = 0, ArialFont = 1, DebugFont = 2, Font3 = 3, END_FontTypeENUM = 4)
QX_ENUM(JustifyX, int32_t, JustifyX_Left = 0, JustifyX_Center = 1, JustifyX_Right = 2, END_JustifyXENUM = 3)
QX_ENUM(JustifyY, int32_t, JustifyY_Top = 0, JustifyY_Center = 1, JustifyY_Bottom = 2, END_JustifyYENUM = 3)
// (its end marker shares its value with Down, so is left out: a value reads back as one name)
QX_ENUM(ExpandType, int32_t, Disabled = 100, Down = 2, Up = 0, Center = 1)
QX_ENUM(BackgroundType, int32_t, None = 100, Fill = 0, Scale = 1, Wrap = 2, Pieces = 3, END_BackgroundTypeENUM = 4)

// A text box (type text_box).
struct text_box
{
    struct Rect
    {
        be<float> x;
        be<float> y;
        be<float> w;
        be<float> h;

        QX_FIELDS(x, y, w, h)
    };
    struct Extent
    {
        be<float> width;
        be<float> height;

        QX_FIELDS(width, height)
    };
    struct Inset
    {
        be<float> left;
        be<float> top;
        be<float> right;
        be<float> bottom;

        QX_FIELDS(left, top, right, bottom)
    };
    struct Backdrop
    {
        be<BackgroundType> type;
        be<uint32_t> color;
        uid texture;
        be<float> borderU;
        be<float> borderV;
        be<float> borderWidth;
        be<float> borderHeight;

        QX_FIELDS(type, color, texture, borderU, borderV, borderWidth, borderHeight)
    };

    xBaseScene base;
    be<uint32_t> text; // the string-table key hash of its text (0: none)
    Rect bounds;
    be<uint32_t> flags;
    be<FontType> font;
    Extent size;
    Extent space;
    be<uint32_t> color;
    Inset inset;
    be<JustifyX> xjustify;
    be<JustifyY> yjustify;
    be<ExpandType> expand;
    be<float> max_height;
    Backdrop backdrop;
    be<uint32_t> shadowColor;
    be<float> shadowOffsetX;
    be<float> shadowOffsetY;
    LinkAsset EventLinksNew;
    be<uint32_t> pad;

    QX_FIELDS(base, text, bounds, flags, font, size, space, color, inset, xjustify, yjustify, expand, max_height,
              backdrop, shadowColor, shadowOffsetX, shadowOffsetY, EventLinksNew, pad)
};
static_assert(sizeof(text_box) == 152 && offsetof(text_box, backdrop) == 96 && offsetof(text_box, shadowColor) == 128 &&
              offsetof(text_box, EventLinksNew) == 140);

QX_ENUM(eAnchorType, int32_t, TopLeft = 0, Top = 1, TopRight = 2, Left = 3, Center = 4, Right = 5, BottomLeft = 6,
        Bottom = 7, BottomRight = 8, Widget = 9, END_eAnchorTypeENUM = 10)
QX_ENUM(eFocusType, int32_t, FocusFirstPlayer = 1, FocusSecondPlayer = 2, FocusThirdPlayer = 4,
        FocusFourthPlayer = 8, FocusPrimaryPlayer = 32768, FocusAll = 127, END_FocusENUM = 128)
QX_ENUM(CustomFuncType, int32_t, None = 0, ArtworkManager = 1, Checkpoints = 2, ControlOverlay = 3,
        DescriptionScroller = 4, ExtrasManager = 5, ExtrasIcon = 6, LevelManager = 7, MapScroller = 8,
        MovieManager = 9, BattleModeSelectSceneManager = 10, PauseScreenManager = 11, UI_HUDManager = 12,
        UI_GenericHUDManager = 13, JoinScreenManager = 14, XLIVEManager = 15, SysMsgManager = 16,
        BattleModeDescriptionScroller = 17, BattleModeSelectPlayerManager = 18, NumberScroller = 19,
        PowerEffect = 20, SceneImage = 21, SecretsScreenControl = 22, SlideShowImage = 23, StatBox = 24,
        StatImage = 25, Static = 26, SoundMode = 27, Volume_Music = 28, Volume_SFX = 29, Wireframe = 30,
        ConditionallyDisabled = 31, UI_OptionsManager = 32, END_CustomFuncTypeENUM = 33)

// The widget part that every widget record begins with: placement, anchor,
// focus, motions, menu neighbours and custom function. As a base it takes 168
// bytes.
struct zUIPart
{
    xBaseScene base; // the zUIMessageTarget part
    Matrix43POD Transform;
    be<eAnchorType> anchor;
    be<uint32_t> pad68;
    uid anchorWidget;
    be<uint32_t> flags;
    be<eFocusType> focusType;
    be<uint32_t> color;
    be<uint32_t> pad92;
    uid selectedMotion;
    uid unselectedMotion;
    be<uint8_t> brightness;
    be<uint8_t> pad1;
    be<uint8_t> pad2;
    be<uint8_t> pad3;
    be<uint32_t> pad116;
    uid autoMenuUp;
    uid autoMenuDown;
    uid autoMenuLeft;
    uid autoMenuRight;
    be<CustomFuncType> customFunction;
    be<uint32_t> pad156;
    uid customFunctionWidget;

    QX_FIELDS(base, Transform, anchor, pad68, anchorWidget, flags, focusType, color, pad92, selectedMotion,
              unselectedMotion, brightness, pad1, pad2, pad3, pad116, autoMenuUp, autoMenuDown, autoMenuLeft,
              autoMenuRight, customFunction, pad156, customFunctionWidget)
};
static_assert(sizeof(zUIPart) == 168 && offsetof(zUIPart, anchorWidget) == 72 && offsetof(zUIPart, brightness) == 112 &&
              offsetof(zUIPart, customFunctionWidget) == 160);

// The text part of text widgets; as a base it takes 216 bytes.
struct UITextPart : zUIPart
{
    be<uint32_t> text; // the text's key
    be<uint32_t> pad172;
    uid font;
    be<uint8_t> fontSizeW;
    be<uint8_t> fontSizeH;
    be<uint8_t> fontSpacingX;
    be<uint8_t> fontSpacingY;
    be<uint8_t> textBoxInsetTop;
    be<uint8_t> textBoxInsetLeft;
    be<uint8_t> textBoxInsetRight;
    be<uint8_t> textBoxInsetBottom;
    be<uint8_t> justifyX;
    be<uint8_t> justifyY;
    be<uint8_t> textFlags;
    be<uint8_t> pad195;
    be<uint32_t> shadowColor;
    be<float> shadowOffsetX;
    be<float> shadowOffsetY;
    be<float> textScaleX;
    be<float> textScaleY;

    QX_FIELDS_BASE(zUIPart, text, pad172, font, fontSizeW, fontSizeH, fontSpacingX, fontSpacingY, textBoxInsetTop,
                   textBoxInsetLeft, textBoxInsetRight, textBoxInsetBottom, justifyX, justifyY, textFlags, pad195,
                   shadowColor, shadowOffsetX, shadowOffsetY, textScaleX, textScaleY)
};
static_assert(sizeof(UITextPart) == 216 && offsetof(UITextPart, font) == 176 && offsetof(UITextPart, textScaleY) == 212);

// A text widget (type UI_Text).
struct alignas(16) UI_Text : UITextPart
{
    LinkAsset EventLinksNew;

    QX_FIELDS_BASE(UITextPart, EventLinksNew)
};
static_assert(offsetof(UI_Text, EventLinksNew) == 216);

// A text the player types (type UI_User_String).
struct alignas(16) UI_User_String : UITextPart
{
    be<uint8_t> hardMaxChars;
    be<uint8_t> softMaxChars;
    be<uint8_t> pad[2];
    LinkAsset EventLinksNew;

    QX_FIELDS_BASE(UITextPart, hardMaxChars, softMaxChars, pad, EventLinksNew)
};
static_assert(offsetof(UI_User_String, EventLinksNew) == 220);

// An image widget (type UI_Image).
struct alignas(16) UI_Image : zUIPart
{
    be<uint32_t> pad168[2];
    World::ImmediateInstanceAsset ImmediateData;
    UICorners corners;
    LinkAsset EventLinksNew;

    QX_FIELDS_BASE(zUIPart, pad168, ImmediateData, corners, EventLinksNew)
};
static_assert(offsetof(UI_Image, ImmediateData) == 176 && offsetof(UI_Image, EventLinksNew) == 240);

// A model widget (type UI_Model).
struct alignas(16) UI_Model : zUIPart
{
    be<uint32_t> pad168[2];
    World::ModelInstanceAsset ModelInstance;
    uid animationList;
    LinkAsset EventLinksNew;

    QX_FIELDS_BASE(zUIPart, pad168, ModelInstance, animationList, EventLinksNew)
};
static_assert(offsetof(UI_Model, ModelInstance) == 176 && offsetof(UI_Model, EventLinksNew) == 248);

// One of the nine pieces of a box widget: a card with its four corners' UVs.
struct BoxPart
{
    QX_NESTED_ENUM(RotationType, int32_t, None = 0, Ninety = 1, OneEighty = 2, TwoSeventy = 3,
                   END_RotationTypeENUM = 4)

    World::ImmediateInstanceAsset ImmediateData;
    be<uint32_t> color;
    be<float> u1;
    be<float> v1;
    be<float> u2;
    be<float> v2;
    be<float> u3;
    be<float> v3;
    be<float> u4;
    be<float> v4;
    be<RotationType> rotation;
    be<bool> enabled;
    be<uint8_t> bpad1;
    be<uint8_t> bpad2;
    be<uint8_t> bpad3;
    be<uint32_t> pad;

    QX_FIELDS(ImmediateData, color, u1, v1, u2, v2, u3, v3, u4, v4, rotation, enabled, bpad1, bpad2, bpad3, pad)
};
static_assert(sizeof(BoxPart) == 64);

// A box widget of nine pieces (type UI_Box).
struct alignas(16) UI_Box : zUIPart
{
    be<uint32_t> pad168[2];
    BoxPart cornerUL;
    BoxPart cornerUR;
    BoxPart cornerLL;
    BoxPart cornerLR;
    BoxPart sideL;
    BoxPart sideR;
    BoxPart sideT;
    BoxPart sideB;
    BoxPart center;
    be<float> borderWidth;
    be<float> borderHeight;
    be<float> widthPerUV;
    be<float> heightPerUV;
    be<float> centerWidthPerUV;
    be<float> centerHeightPerUV;
    be<bool> scaleHSideUV;
    be<bool> scaleVSideUV;
    be<bool> scaleCenterUV;
    be<bool> stretchUVsOnMotionScale;
    be<bool> forceAlphaWrite;
    be<uint8_t> pad781[3];
    LinkAsset EventLinksNew;

    QX_FIELDS_BASE(zUIPart, pad168, cornerUL, cornerUR, cornerLL, cornerLR, sideL, sideR, sideT, sideB, center,
                   borderWidth, borderHeight, widthPerUV, heightPerUV, centerWidthPerUV, centerHeightPerUV,
                   scaleHSideUV, scaleVSideUV, scaleCenterUV, stretchUVsOnMotionScale, forceAlphaWrite, pad781,
                   EventLinksNew)
};
static_assert(sizeof(UI_Box) == 800 && offsetof(UI_Box, cornerUL) == 176 && offsetof(UI_Box, center) == 688 &&
              offsetof(UI_Box, forceAlphaWrite) == 780 && offsetof(UI_Box, EventLinksNew) == 784);

// A widget that passes controller input on (type UI_Controller).
struct alignas(16) UI_Controller : zUIPart
{
    LinkAsset EventLinksNew;

    static World::Entity* Create(World::EntityHandleBase* handle, UI_Controller* asset);

    QX_FIELDS_BASE(zUIPart, EventLinksNew)
};
static_assert(sizeof(UI_Controller) == 176);

QX_ENUM(MovieType, int32_t, MovieTypeNormal = 0, MovieTypePointers = 1, MovieTypeSystem = 2, MovieTypeLoadScreen = 3,
        MovieTypePause = 4, MovieTypeReticle = 5, END_MovieTypeENUM = 6)

// A Flash movie player widget (type ScaleformPlayer).
struct alignas(16) zScaleformAsset : zUIPart
{
    uid scaleformNG;
    uid dispatcher;
    uid sounds;
    uid rumbleEmitter;
    uid pointers;
    be<uint8_t> viewnum;
    be<uint8_t> renderLayer;
    be<uint8_t> padInput;
    be<uint8_t> pointerInput;
    be<bool> stopRendering;
    be<bool> ignoreGlobalStop;
    be<uint8_t> pad[2];
    be<MovieType> movieType;
    LinkAsset EventLinksNew;

    QX_FIELDS_BASE(zUIPart, scaleformNG, dispatcher, sounds, rumbleEmitter, pointers, viewnum, renderLayer, padInput,
                   pointerInput, stopRendering, ignoreGlobalStop, pad, movieType, EventLinksNew)
};
static_assert(sizeof(zScaleformAsset) == 240 && offsetof(zScaleformAsset, movieType) == 216 &&
              offsetof(zScaleformAsset, EventLinksNew) == 220);

QX_ENUM(UIMotionCommandType, uint32_t, UIMotionMove = 0, UIMotionScale = 1, UIMotionRotate = 2, UIMotionFade = 3,
        UIMotionResize = 4, UIMotionBrightness = 5, UIMotionColor = 6, UIMotionScroll = 7, UIMotionVisibility = 8)

// One command of a widget motion: what it changes between its start and end
// times (seconds from the motion's start), eased over its acceleration and
// deceleration times. The 20 bytes of type data are read by the command's type;
// a type above 8 is skipped.
struct UI_MotionCommand
{
    struct Move
    {
        be<float> dx; // screen units
        be<float> dy;
        QX_FIELDS(dx, dy)
    };
    struct Scale
    {
        be<float> sx;
        be<float> sy;
        be<uint8_t> pivotOff; // non-zero: scale about the widget's origin
        be<uint8_t> pad[3];
        be<float> pivotX; // screen units from the widget's origin
        be<float> pivotY;
        QX_FIELDS(sx, sy, pivotOff, pad, pivotX, pivotY)
    };
    struct Rotate
    {
        be<float> degrees;
        be<float> pivotX;
        be<float> pivotY;
        QX_FIELDS(degrees, pivotX, pivotY)
    };
    // Fade (alpha) and brightness: a byte from start to end.
    struct ByteRange
    {
        be<uint8_t> start;
        be<uint8_t> end;
        QX_FIELDS(start, end)
    };
    struct Resize
    {
        be<float> startX;
        be<float> startY;
        be<float> endX;
        be<float> endY;
        be<uint8_t> pad40;
        be<uint8_t> text; // non-zero: the text scale, which no widget applies
        QX_FIELDS(startX, startY, endX, endY, pad40, text)
    };
    struct Color
    {
        be<uint8_t> startR;
        be<uint8_t> startG;
        be<uint8_t> startB;
        be<uint8_t> endR;
        be<uint8_t> endG;
        be<uint8_t> endB;
        QX_FIELDS(startR, startG, startB, endR, endG, endB)
    };
    struct Scroll
    {
        be<float> du; // texture units
        be<float> dv;
        QX_FIELDS(du, dv)
    };
    struct Visibility
    {
        be<uint8_t> visible;
        QX_FIELDS(visible)
    };

    static constexpr size_t kDataBytes = 20;

    be<UIMotionCommandType> type;
    be<float> startTime; // seconds
    be<float> endTime;
    be<float> accelTime;
    be<float> decelTime;
    be<uint8_t> enabled;
    be<uint8_t> pad21[3];
    union
    {
        Move move;
        Scale scale;
        Rotate rotate;
        ByteRange fade;
        Resize resize;
        ByteRange brightness;
        Color color;
        Scroll scroll;
        Visibility visibility;
        unsigned char bytes[kDataBytes];
    };

    template <class V>
    void VisitFields(V& v)
    {
        v("type", type);
        v("startTime", startTime);
        v("endTime", endTime);
        v("accelTime", accelTime);
        v("decelTime", decelTime);
        v("enabled", enabled);
        v("pad21", pad21);
        switch (type.get())
        {
        case UIMotionCommandType::UIMotionMove: v.Variant("move", move, kDataBytes); break;
        case UIMotionCommandType::UIMotionScale: v.Variant("scale", scale, kDataBytes); break;
        case UIMotionCommandType::UIMotionRotate: v.Variant("rotate", rotate, kDataBytes); break;
        case UIMotionCommandType::UIMotionFade: v.Variant("fade", fade, kDataBytes); break;
        case UIMotionCommandType::UIMotionResize: v.Variant("resize", resize, kDataBytes); break;
        case UIMotionCommandType::UIMotionBrightness: v.Variant("brightness", brightness, kDataBytes); break;
        case UIMotionCommandType::UIMotionColor: v.Variant("color", color, kDataBytes); break;
        case UIMotionCommandType::UIMotionScroll: v.Variant("scroll", scroll, kDataBytes); break;
        case UIMotionCommandType::UIMotionVisibility: v.Variant("visibility", visibility, kDataBytes); break;
        default: v.Unused(bytes, kDataBytes); break;
        }
    }
};
static_assert(sizeof(UI_MotionCommand) == 44 && offsetof(UI_MotionCommand, move) == 24 &&
              sizeof(UI_MotionCommand::Scale) == 20 && sizeof(UI_MotionCommand::Resize) == 20);

// A motion of widgets (type UI_Motion): its header, then cmdCount commands of
// 44 bytes. A record whose commands run past its blob is refused.
struct UI_Motion
{
    xBaseAsset base;
    LinkAsset EventLinksNew;
    be<uint8_t> cmdCount;
    be<uint8_t> in; // non-zero: an "in" motion (its end signal)
    be<uint16_t> parameterType; // the clock: 0 elapsed time, else a game value
    be<uint32_t> pad;
    uid parameterWidget; // the object the clock reads
    be<uint32_t> cmdSize; // not read
    be<float> totalTime; // seconds
    be<float> loopTime;  // seconds: where a loop starts again
    be<bool> lockInput;  // the widget reads no pads while this runs
    be<uint8_t> pad2[3];

    std::span<UI_MotionCommand> Commands() { return Fields::FollowingOf<UI_MotionCommand>(*this, "commands"); }

    template <class V>
    void VisitFields(V& v)
    {
        Fields::Tail tail(*this);
        v("base", base);
        v("EventLinksNew", EventLinksNew);
        v("in", in);
        v("parameterType", parameterType);
        v("pad", pad);
        v("parameterWidget", parameterWidget);
        v("cmdSize", cmdSize);
        v("totalTime", totalTime);
        v("loopTime", loopTime);
        v("lockInput", lockInput);
        v("pad2", pad2);
        v.Following("commands", tail.Of<UI_MotionCommand>(4), cmdCount);
    }
};
static_assert(sizeof(UI_Motion) == 56 && offsetof(UI_Motion, lockInput) == 52);

// Widgets switched together (type UI_Group).
struct UI_Group
{
    xBaseScene base; // the zUIMessageTarget part
    Array32<uid> widgets;
    Array32<uid> activations;
    Array32<uid> deactivations;
    be<bool> random;
    be<uint8_t> pad[3];
    LinkAsset EventLinksNew;
    be<uint32_t> pad2;

    static World::Entity* Create(World::EntityHandleBase* handle, UI_Group* asset);

    QX_FIELDS(base, widgets, activations, deactivations, random, pad, EventLinksNew, pad2)
};
static_assert(sizeof(UI_Group) == 56 && offsetof(UI_Group, EventLinksNew) == 44);

// The images of the other game's HUD (type HudQv): `count` image lists stored
// inline in room for four.
struct HudQv
{
    struct ImageList
    {
        Array32<uid> radarArrows;
        Array32<uid> radarIcons;
        Array32<uid> grayPlayerRings;
        Array32<uid> bluePlayerRings;
        Array32<uid> yellowPlayerRings;
        Array32<uid> redPlayerRings;
        Array32<uid> grayObjectRings;
        Array32<uid> blueObjectRings;
        Array32<uid> yellowObjectRings;
        Array32<uid> redObjectRings;
        uid target;
        uid redTarget;
        uid blueArrow;
        uid yellowArrow;

        QX_FIELDS(radarArrows, radarIcons, grayPlayerRings, bluePlayerRings, yellowPlayerRings, redPlayerRings,
                  grayObjectRings, blueObjectRings, yellowObjectRings, redObjectRings, target, redTarget, blueArrow,
                  yellowArrow)
    };
    static_assert(sizeof(ImageList) == 112);

    static constexpr uint32_t kImageLists = 4;

    xBaseScene base;
    be<uint32_t> features;
    be<uint32_t> pad;
    uid scaleformHud;
    be<uint32_t> count; // image lists in use; the record has room for kImageLists
    be<uint32_t> pad36;
    ImageList imageList[kImageLists];
    LinkAsset EventLinksNew;

    template <class V>
    void VisitFields(V& v)
    {
        static const char* const kNames[kImageLists] = {"imageList0", "imageList1", "imageList2", "imageList3"};
        v("base", base);
        v("features", features);
        v("pad", pad);
        v("scaleformHud", scaleformHud);
        v("count", count);
        v("pad36", pad36);
        // A count past the room would fix lists beyond the record: the first
        // four are fixed, and the record is reported.
        v.Note("count", count.get() <= kImageLists, "counts more image lists than the 4 the record holds");
        for (uint32_t i = 0; i < kImageLists; ++i)
        {
            if (i < count.get())
                v(kNames[i], imageList[i]);
            else
                v.Unused(&imageList[i], sizeof(ImageList));
        }
        v("EventLinksNew", EventLinksNew);
    }
};
static_assert(sizeof(HudQv) == 496 && offsetof(HudQv, imageList) == 40 && offsetof(HudQv, EventLinksNew) == 488);

// The HUD of this game (type HudQX) and the villain's reticle (type
// GrumwickReticle): a Flash player and links.
struct HudQX
{
    xBaseScene base;
    uid scaleformHud;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, scaleformHud, EventLinksNew)
};
static_assert(sizeof(HudQX) == 32);

struct GrumwickReticle
{
    xBaseScene base;
    uid scaleformReticle;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, scaleformReticle, EventLinksNew)
};
static_assert(sizeof(GrumwickReticle) == 32);

QX_ENUM(eTikiScreenType, int32_t, eTikiScreenType_TutorialTiki = 0, eTikiScreenType_ChallengeTiki = 1,
        eTikiScreenType_ChallengeSuccessTiki = 2, eTikiScreenType_ChallengeFailTiki = 3, END_eTikiScreenType_ENUM = 4)
QX_ENUM(eTikiScreenImage, int32_t, eTikiScreenImage_None = 0, eTikiScreenImage_WiimoteShake = 1,
        eTikiScreenImage_WiimoteSlam = 2, eTikiScreenImage_NunchukShake = 3, eTikiScreenImage_ChallengeUnlocked = 4,
        END_eTikiScreenImage_ENUM = 5)

// A tutorial or challenge screen (type TikiScreen).
struct TikiScreen
{
    xBaseScene base;
    be<eTikiScreenType> type;
    Pointer32<char> headerText;
    Array32<Pointer32<char>> bodyText;
    be<eTikiScreenImage> image;
    LinkAsset EventLinksNew;
    be<uint32_t> pad;

    QX_FIELDS(base, type, headerText, bodyText, image, EventLinksNew, pad)
};
static_assert(sizeof(TikiScreen) == 48 && offsetof(TikiScreen, EventLinksNew) == 36);

// A screen that offers something for a price (type BuyScreen).
struct BuyScreen
{
    xBaseScene base;
    Pointer32<char> text;
    be<int16_t> price;
    be<bool> turnOffControl;
    be<uint8_t> pad;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, text, price, turnOffControl, pad, EventLinksNew)
};
static_assert(sizeof(BuyScreen) == 32);

QX_ENUM(AspectRatioAdjust, int32_t, Crop = 0, CropLeft = 1, CropRight = 2, CropTop = 3, CropBottom = 4, Scale = 5,
        END_AspectRatioAdjustENUM = 6)

// The screen shown while a scene loads (type LoadingScreen).
struct LoadingScreen
{
    // An immediate instance drawn on the screen.
    struct Element
    {
        World::ImmediateInstanceAsset Instance;
        be<uint32_t> unread[4];

        QX_FIELDS(Instance, unread)
    };
    static_assert(sizeof(Element) == 32);

    xBaseAsset base;
    Array32<uid> uiElements;
    Pointer32<char> stringLoading;
    Array32<Pointer32<char>> stringHints;
    Array32<Element> elements;
    be<uint32_t> clearColor;
    be<float> delay;
    be<AspectRatioAdjust> aspectRatioAdjustment;
    be<bool> random;
    be<bool> trivia;
    be<uint8_t> pad[6];
    uid scaleformPlayerId;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, uiElements, stringLoading, stringHints, elements, clearColor, delay, aspectRatioAdjustment, random,
              trivia, pad, scaleformPlayerId, EventLinksNew)
};
static_assert(sizeof(LoadingScreen) == 80 && offsetof(LoadingScreen, elements) == 36 &&
              offsetof(LoadingScreen, scaleformPlayerId) == 64);

// Text shown by a Flash player (type UI_Flash_On_Screen_Text).
struct zUIFlashOnScreenTextAsset
{
    xBaseScene base;
    Pointer32<char> Text;
    be<uint32_t> pad;
    uid scaleformPlayer;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Text, pad, scaleformPlayer, EventLinksNew)
};
static_assert(sizeof(zUIFlashOnScreenTextAsset) == 40);

// A hint box (type UI_Hint_Box).
struct zUIHintBoxAsset
{
    xBaseScene base;
    Pointer32<char> Text;
    LinkAsset EventLinksNew;
    be<uint32_t> pad;

    QX_FIELDS(base, Text, EventLinksNew, pad)
};
static_assert(sizeof(zUIHintBoxAsset) == 32);

// An icon drawn in the world over an object (type InWorldIconWidget).
struct zInWorldIconWidgetAsset
{
    xBaseScene base;
    uid AttachTo;
    uid ImmModel;
    uid ImmModelAlt1;
    uid ImmModelAlt2;
    vec3 Offset;
    be<float> Scale;
    be<float> Distance;
    be<bool> isActive;
    be<bool> isShaking;
    be<uint8_t> pad[2];
    LinkAsset EventLinksNew;

    QX_FIELDS(base, AttachTo, ImmModel, ImmModelAlt1, ImmModelAlt2, Offset, Scale, Distance, isActive, isShaking, pad,
              EventLinksNew)
};
static_assert(sizeof(zInWorldIconWidgetAsset) == 80 && offsetof(zInWorldIconWidgetAsset, EventLinksNew) == 72);

// Subtitles (type Subtitles): entries with an offset at 8.
struct xSubtitlesAsset
{
    struct Subtitle
    {
        be<uint32_t> unread[2];
        Pointer32<Fields::Opaque> offset8;

        QX_FIELDS(unread, offset8)
    };

    xBaseAsset base;
    Array32<Subtitle> SubtitlesList;

    QX_FIELDS(base, SubtitlesList)
};
static_assert(sizeof(xSubtitlesAsset) == 24);

// A movie by its id (type FMVReference).
struct FMVReference
{
    xBaseScene base;
    be<int32_t> fmv; // an FMVIdentifier, whose members its readers give
    LinkAsset EventLinksNew;
    be<uint32_t> pad;

    QX_FIELDS(base, fmv, EventLinksNew, pad)
};
static_assert(sizeof(FMVReference) == 32);

QX_ENUM(eUpdatableObjects, uint32_t, None = 0, All = 1, Custom = 2, END_eUpdatableObjectsENUM = 3)

// A player of a cinematic (type CinematicPlayer).
struct zCinematicAsset
{
    xBaseScene base;
    uid CinematicNG;
    SoundBankSource source;
    be<eUpdatableObjects> objectsToUpdate; // which objects keep updating
    be<uint32_t> objectsToUpdateData;
    LinkAsset EventLinksNew;
    be<uint32_t> pad;

    QX_FIELDS(base, CinematicNG, source, objectsToUpdate, objectsToUpdateData, EventLinksNew, pad)
};
static_assert(sizeof(zCinematicAsset) == 56 && offsetof(zCinematicAsset, EventLinksNew) == 44);

#pragma GCC diagnostic pop

} // namespace Sext
