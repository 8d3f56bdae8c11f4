// The overlay texts drawn over the picture every frame: the blinking
// work-in-progress banner ("FlashWIP", the string-table text "TXT_WIP") at the
// lower right and the watermark line ("Watermark") at the upper right.
#pragma once

// One frame of both overlays; `realElapsed` is the frame's real time in seconds.
void xFontPrintTopText(float realElapsed);

// The banner's fade at time t of its 1.55-second cycle: t / 0.5 before 0.5 s,
// 1 up to 1 s, 1.5 - t after; negative from 1.5 s on (hidden).
float xFontWIPFade(float t);

// The banner's state, for tests: its timer (seconds) and whether its text has
// been found in the string table.
float xFontWIPTimer();
bool xFontWIPTextFound();
// Forgets the banner's text and timer (a new string table, as in tests).
void xFontResetTopText();
