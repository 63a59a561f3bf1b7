#pragma once
// The program's own small pictures, drawn at start-up: the window icon
// (32 x 32, a database drum with a compaction arrow) and the picture on the
// main window's help button (16 x 16, a question mark).

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The window icon's picture at `size` x `size` pixels: the 32-pixel drawing
// scaled. Needs no application object, so that the build can write the
// installed icon files from it (tools/window_icon).
QImage mervaneIconImage(int size);
QIcon mervaneWindowIcon();
QPixmap helpButtonPicture();
