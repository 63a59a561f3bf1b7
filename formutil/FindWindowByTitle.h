#pragma once
// The title search of basDBCompact: the first top-level window whose title
// contains a text, compared without regard to case. Nothing in the program
// calls it; it belongs to the module's interface.
//
// The search keeps its two values (the lower-cased text and the window
// found) from one call to the next and is not re-entrant.

#include <QString>
#include <cstdint>

class QWidget;

// The first top-level window whose title (its first 255 characters) contains
// `text` in any capitals; null when there is none. An empty text matches the
// first window enumerated.
QWidget* FindWindowByTitle(QString& text);

// The enumeration callback: 0 ends the enumeration (the window matched),
// 1 goes on.
std::int32_t EnumWindowsProc(QWidget* window, std::int32_t value);
