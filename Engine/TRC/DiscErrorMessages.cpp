// The disc-error messages in each language of the console.
#include "Engine/TRC/DiscErrorScreen.h"

#include "Engine/System/Game.h"
#include "Platform/VI/VI.h"

#include <cstdio>

namespace TRC {

// Holds the disc-error texts, one table per error, and formats the one for a given language into
// the caller's buffer. The tables share one index: 0 to 9 are the language numbers a caller
// passes, and 10 is a second English text that GetErrorMessage chooses itself on NTSC. Each entry
// is a printf format whose only argument is the game's name, so an entry may hold at most one %s
// and no other conversion.
const char* const WiiDVDNoDiskMessages[kMessageLanguages] = {
    "%s\x82\xCC\x83" "f\x83" "B\x83X\x83N\x82\xF0\x83Z\x83" "b\x83g\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B", // 0: Japanese (Shift-JIS)
    "Please insert the %s Disc.", // 1: English
    "Bitte schiebe die %s-Disc ein.", // 2: German
    "Veuillez ins\xE9rer le disque %s.", // 3: French (Latin-1)
    "Inserta el disco de %s.", // 4: Spanish (Latin-1)
    "Inserisci il disco di %s.", // 5: Italian
    "Voer de disk van %s in.", // 6: Dutch
    "Error #101,\nPlease insert the correct Game Disc.", // 7: the console's other languages
    "Error #101,\nPlease insert the correct Game Disc.", // 8
    "Error #101,\nPlease insert the correct Game Disc.", // 9
    "Please insert the %s disc.", // 10: English on NTSC consoles
};
// Entries 0 to 6 and 10 repeat the no-disc texts; 7 to 9 differ only in the error number, 102
// instead of 101.
const char* const WiiDVDWrongDiskMessages[kMessageLanguages] = {
    "%s\x82\xCC\x83" "f\x83" "B\x83X\x83N\x82\xF0\x83Z\x83" "b\x83g\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B", // 0: Japanese (Shift-JIS)
    "Please insert the %s Disc.", // 1: English
    "Bitte schiebe die %s-Disc ein.", // 2: German
    "Veuillez ins\xE9rer le disque %s.", // 3: French (Latin-1)
    "Inserta el disco de %s.", // 4: Spanish (Latin-1)
    "Inserisci il disco di %s.", // 5: Italian
    "Voer de disk van %s in.", // 6: Dutch
    "Error #102,\nPlease insert the correct Game Disc.", // 7: the console's other languages
    "Error #102,\nPlease insert the correct Game Disc.", // 8
    "Error #102,\nPlease insert the correct Game Disc.", // 9
    "Please insert the %s disc.", // 10: English on NTSC consoles
};
// No entry here has a %s; printf functions ignore a surplus argument, so the shared call still
// works. Literals are split where a hex escape meets a character that is itself a hex digit, as in
// "\xE9" "f", because the escape would otherwise swallow it.
const char* const WiiDVDRetryErrorMessages[kMessageLanguages] = {
    "\x83" "f\x83" "B\x83X\x83N\x82\xF0\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B\x82\xAD\x82\xED\x82\xB5\x82\xAD\x82\xCD\x81" "A \x96{\x91\xCC\x82\xCC\x8E\xE6\x88\xB5\x90\xE0\x96\xBE\x8F\x91\x82\xF0\x82\xA8\x93\xC7\x82\xDD\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B", // 0: Japanese (Shift-JIS)
    "The Disc could not be read. Please refer to the Wii Operations Manual for details.", // 1: English
    "Diese Disc kann nicht gelesen werden. Bitte lies die Wii-Bedienungsanleitung, um weitere Informationen zu erhalten.", // 2: German
    ("Impossible de lire le disque.  Veuillez vous r\xE9" "f\xE9rer au mode d'emploi Wii pour plus de d\xE9tails."), // 3: French (Latin-1; split only to end the escapes)
    "No se puede leer el disco.  Consulta el manual de instrucciones de la consola Wii para obtener m\xE1s informaci\xF3n.", // 4: Spanish (Latin-1)
    "Impossibile leggere il disco. Per maggiori informazioni, consulta il manuale di istruzioni della console Wii.", // 5: Italian
    "De disk kan niet worden gelezen. Lees de Wii-handleiding voor meer informatie.", // 6: Dutch
    "Error #103,\nThe Game Disc could not be read.  Please read the Wii Operations Manual for more information.", // 7: the console's other languages
    "Error #103,\nThe Game Disc could not be read.  Please read the Wii Operations Manual for more information.", // 8
    "Error #103,\nThe Game Disc could not be read.  Please read the Wii Operations Manual for more information.", // 9
    "The disc could not be read. Refer to the Wii Operations Manual for details.", // 10: English on NTSC consoles
};

void GetErrorMessage(WiiDVDError error, unsigned char language, char* buf, int size)
{
    // With no room even for a terminator, the buffer is left untouched.
    if (!buf || size <= 0)
        return;
    // An unknown language becomes English, which also keeps the index inside the tables. A caller
    // passing 10 gets 1 here and reaches entry 10 only if the next line picks it.
    if (language > 9)
        language = 1;
    // Only English depends on the TV format: on NTSC language 1 gives entry 10, while language 3
    // stays 3.
    const int entry = language == 1 && VIGetTvFormat() == VI_NTSC ? 10 : language;
    const char* format;
    switch (error)
    {
    case WiiDVD_NoDisk:
        format = WiiDVDNoDiskMessages[entry];
        break;
    case WiiDVD_WrongDisk:
        format = WiiDVDWrongDiskMessages[entry];
        break;
    case WiiDVD_RetryError:
        format = WiiDVDRetryErrorMessages[entry];
        break;
    case WiiDVD_Busy:
        // Busy yields an empty string, so the buffer is still terminated.
        format = "";
        break;
    // WiiDVD_Ready lands here too, so callers should ask only when there is an error.
    default:
        format = "BAD_MESSAGE Unknown error.  You should never see this.  BAD_MESSAGE";
        break;
    }
    // Without a game object or a name the %s becomes empty, and entry 1 reads "Please insert the
    // Disc." with two spaces.
    const char* name = System::Game::singleton ? System::Game::singleton->gameName : "";
    // Longer text is cut to size - 1 bytes and terminated: with size 10 entry 1 gives "Please in".
    std::snprintf(buf, static_cast<size_t>(size), format, name ? name : "");
}

} // namespace TRC
