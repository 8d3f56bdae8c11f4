// Game variables: the numbered variables that conditionals compare (each a
// callback that reads a value from the game, or from the object the conditional
// hands it), and the named text variables that interface texts insert.
#pragma once

#include "Core/x/xString.h"

#include <cstdint>

struct zVarEntry
{
    uint32_t entry;               // the variable's number; 0 ends the table
    uint32_t (*varCB)(void* object); // the object is an xBase or null
};

// 65 variables (numbers 1 to 71 with gaps, not sorted) and the terminating row.
extern const zVarEntry zVarEntryTable[66];

// The row of a number, walking the rows in order; null when none has it.
const zVarEntry* zVarEntryFind(uint32_t number);

// The player action test: 1 when the object is a player whose current action is
// one of `actions`, else 0.
uint32_t _PlayerInActionTest(void* object, const uint32_t* actions, int count);

struct var_type
{
    substr name;
    const char* (*get_text)(); // a text the next call may overwrite, or null
};

// 32 rows sorted by name without case (icompare).
extern const var_type vars[32];

// The row whose name equals `name` without case; null when none.
const var_type* find_var(const substr& name);
// That row's text; null for an unknown name.
const char* var_text(const substr& name);
