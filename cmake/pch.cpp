// The translation unit that makes the area libraries' precompiled header.
