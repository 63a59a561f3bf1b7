#pragma once
// The program's own small pictures, drawn at start-up: the window icon
// (32 x 32, a database drum with a compaction arrow) and the picture on the
// main window's help button (16 x 16, a question mark).

#include <QIcon>
#include <QPixmap>

QIcon mervaneWindowIcon();
QPixmap helpButtonPicture();
