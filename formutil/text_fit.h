#pragma once
// Whether a control's text fits the control: the room its text takes in
// the control's own font, with the margins and frame its style draws round
// it. Windows laid out in twips for one font use it to grow their layout
// when the font they get is wider or taller than that one.
//
// Labels, push buttons, one-line text boxes (one line of text, whatever
// the text) and frames (their caption) are measured; other controls need
// no room for a text.

#include <QList>
#include <QSize>

class QWidget;

namespace formutil {

// The size `control` must at least have for its text to show whole.
QSize textRoom(const QWidget& control);

// The factor by which a layout must grow for every control's text to fit
// at its present size: 1 when all fit already, more when one does not.
double growthToFit(const QList<const QWidget*>& controls);

}  // namespace formutil
