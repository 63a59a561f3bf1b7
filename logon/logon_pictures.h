#pragma once
// The log-on window's pictures, drawn in code: its 32 x 32 icon (a table
// and a wrench) and the help button's yellow question mark.

#include <QPixmap>

namespace logon {

QPixmap tableAndWrenchIcon();
QPixmap yellowQuestionMark();

}  // namespace logon
