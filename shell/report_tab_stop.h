#pragma once
// Where the results box puts its tab stops. The run's report lines its
// numbers up with TABs written for a text box whose stops fall every 8
// average character widths of its font: "Original File Size    " takes
// two TABs, the three longer labels one, and the four numbers fall in one
// column. In a font whose labels are wider or narrower than that rule
// expects, the same TABs would scatter them; then the stop nearest to 8
// average widths that does put them in one column is taken instead.

#include <QFontMetricsF>
#include <QStringList>

namespace shell {

// The tab stop distance, in pixels, for `lines` shown in the font of
// `metrics`. The lines considered are those with a label, TABs and then a
// text without TABs; the text after the TABs of each starts at one x.
qreal ReportTabStop(const QFontMetricsF& metrics, const QStringList& lines);

}  // namespace shell
