// Registration of the sound and user-interface records under their type names.
#include "Schema/Sext/Interface.h"

#include "Schema/RecordType.h"

namespace Sext {

// Ties the sound and interface structs to the type names their records carry and to their sizes in
// bytes. The names can differ from the structs: zScaleformAsset is ScaleformPlayer and
// zCinematicAsset is CinematicPlayer. A size must follow its struct, so a field added in the
// header may change the number here.
QX_RECORD(zSoundCueAsset, "SoundCue", 32);
QX_RECORD(zSoundsNamedAsset, "SoundsNamed", 32);
QX_RECORD(zSoundFXAsset, "SoundFX", 56);
QX_RECORD(zSoundFXMultipleAsset, "SoundFXMultiple", 32);
QX_RECORD(zSoundWiimoteSpeakerListAsset, "SoundWiimoteSpeakerList", 24);
QX_RECORD(zSoundMaskAsset, "SoundMask", 24);
QX_RECORD(zInteractiveMusicAsset, "InteractiveMusic", 48);
QX_RECORD(ZoneMarker, "ZoneMarker", 80);
QX_RECORD(text_box, "text_box", 152);
QX_RECORD(UI_Text, "UI_Text", 224);
// The size includes alignment: the links end at 220 + 8 = 228, which alignas(16) rounds up to 240.
QX_RECORD(UI_User_String, "UI_User_String", 240);
QX_RECORD(UI_Image, "UI_Image", 256);
QX_RECORD(UI_Model, "UI_Model", 256);
QX_RECORD(UI_Box, "UI_Box", 800);
QX_RECORD(UI_Controller, "UI_Controller", 176);
QX_RECORD(zScaleformAsset, "ScaleformPlayer", 240);
QX_RECORD(UI_Motion, "UI_Motion", 56);
QX_RECORD(UI_Group, "UI_Group", 56);
QX_RECORD(HudQv, "HudQv", 496);
QX_RECORD(HudQX, "HudQX", 32);
QX_RECORD(GrumwickReticle, "GrumwickReticle", 32);
QX_RECORD(TikiScreen, "TikiScreen", 48);
QX_RECORD(BuyScreen, "BuyScreen", 32);
QX_RECORD(LoadingScreen, "LoadingScreen", 80);
QX_RECORD(zUIFlashOnScreenTextAsset, "UI_Flash_On_Screen_Text", 40);
QX_RECORD(zUIHintBoxAsset, "UI_Hint_Box", 32);
QX_RECORD(zInWorldIconWidgetAsset, "InWorldIconWidget", 80);
QX_RECORD(xSubtitlesAsset, "Subtitles", 24);
QX_RECORD(FMVReference, "FMVReference", 32);
QX_RECORD(zCinematicAsset, "CinematicPlayer", 56);

} // namespace Sext
