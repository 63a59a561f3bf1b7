#pragma once
// The coordinate unit of a window (its scale mode). The program's own windows
// lay themselves out in twips, so a window says nothing and reads as twips;
// a window that measures in another unit says so with setScaleMode.
// clsMiscForm::CenterForm leaves a window alone that does not use twips.

class QWidget;

namespace formutil {

enum class ScaleMode : int { User = 0, Twips = 1, Points = 2, Pixels = 3, Characters = 4,
                             Inches = 5, Millimeters = 6, Centimeters = 7 };

ScaleMode scaleModeOf(const QWidget& window);
void setScaleMode(QWidget& window, ScaleMode mode);

}  // namespace formutil
