// The state dump's section of live render-asset entities: uid and kind of each,
// in uid order.
#include "Engine/Entities/EntityRef.h"
#include "Engine/System/StateDump.h"
#include "Engine/World/EntityManager.h"

#include <algorithm>
#include <iterator>

namespace World {

namespace {

// The kinds whose entities the render assets make.
constexpr uint32_t kRenderKinds[] = {
    RTTID_RAWBLOB,        RTTID_VERTEXDECL,   RTTID_SKELETONBLOB,   RTTID_GENERICSHADER,
    RTTID_STATICGEOMETRY, RTTID_SKINGEOMETRY, RTTID_IMMEDIATEGEOMETRY, RTTID_TEXTURE,
    RTTID_LIGHTKIT,       RTTID_LIGHTKITSCENE, RTTID_RENDERMODE,    RTTID_EFFECT,
    RTTID_MATERIAL,       RTTID_UVMOVEMENTSETTINGS, RTTID_TEXTUREANIMATIONSETTINGS, RTTID_DTRMOVIESETTINGS,
    RTTID_DTRFRONTBUFFERSETTINGS, RTTID_MODEL, RTTID_IMMEDIATEMODEL, RTTID_COMBOANIMBLOB,
    RTTID_CLIP,           RTTID_GLOBALFX,     RTTID_SCALEFORMTEXTURE, RTTID_RVLFACELIB,
    Util::RTTID_BASIC3D,
};

// Writes an array of objects with a hexadecimal uid and a kind name. The order comes from walking
// the uid-sorted handle tree; nothing is sorted here.
void WriteRenderEntities(System::JsonWriter& json)
{
    json.BeginArray();
    // Without an entity manager the array is still opened and closed, so the section holds an
    // empty array and the JSON stays well formed.
    if (GetEntityManager())
    {
        for (HandleTreeByUid::Iterator it = EntityManager::g_handleSortedTree.Begin(); !it.AtEnd(); ++it)
        {
            const EntityHandleBase& handle = *it;
            // A handle can be in the tree with no entity behind it; such handles are skipped, as
            // are kinds missing from the list above.
            if (!handle.entity || std::find(std::begin(kRenderKinds), std::end(kRenderKinds), handle.typeID) ==
                                      std::end(kRenderKinds))
                continue;
            json.BeginObject();
            json.Key("uid");
            json.Hex(handle.blobUID);
            json.Key("kind");
            json.String(Util::g_rttidDataTable[handle.typeID].tidName);
            json.EndObject();
        }
    }
    json.EndArray();
}

// Constructing this static object hands the section's name and its writer to the state dump.
System::StateDumpSection s_renderEntitiesSection("renderEntities", WriteRenderEntities);

} // namespace

} // namespace World
