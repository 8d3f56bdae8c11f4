// The game's texts: the string tables of the loaded packs, looked up by key.
// String tables come with the text subsystem; until then no table is loaded
// and every key is missing (NGStringsStandIn.cpp).
#pragma once

namespace NGStrings {

// The text of a key (hashed up to its end or a "}"), and its length in bytes
// when `length` is given; null when no loaded table holds the key.
const char* FindString(const char* key, unsigned* length = nullptr);
// The text of a key's hash.
const char* FindString(unsigned id, unsigned* length = nullptr);

// The fixed text the text system gives in place of a text while no string
// table is loaded: what a player sees of a text the game root does not provide.
extern const char wrongLangagePacked[];

} // namespace NGStrings
