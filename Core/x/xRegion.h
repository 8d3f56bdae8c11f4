// The disc's language flags: one bit per localisation code the disc carries.
#pragma once

#include <cstdint>

extern uint32_t gDiscConfig;

// ORs in the bit of a localisation code ("EN_US", matched as written, case
// included); an unknown code changes nothing.
void xRegionSetDiscLanguage(const char* code);
