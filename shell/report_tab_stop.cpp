#include "shell/report_tab_stop.h"

#include <QList>
#include <cmath>
#include <limits>
#include <optional>

namespace shell {
namespace {

// A line as the stops see it: the width of its label and how many TABs
// follow it.
struct TabbedLine {
  qreal labelWidth = 0;
  int tabs = 0;
};

std::optional<TabbedLine> tabbedLine(const QFontMetricsF& metrics, const QString& line) {
  const qsizetype first = line.indexOf(QLatin1Char('\t'));
  if (first <= 0) return std::nullopt;
  qsizetype after = first;
  while (after < line.size() && line[after] == QLatin1Char('\t')) ++after;
  if (after == line.size() || line.indexOf(QLatin1Char('\t'), after) >= 0) return std::nullopt;
  return TabbedLine{metrics.horizontalAdvance(line.left(first)), static_cast<int>(after - first)};
}

// The stop index at which the text after the TABs begins: a TAB moves to
// the next stop past the pen.
int column(const TabbedLine& line, qreal stop) {
  return static_cast<int>(std::floor(line.labelWidth / stop)) + line.tabs;
}

bool aligned(const QList<TabbedLine>& lines, qreal stop) {
  for (const TabbedLine& line : lines)
    if (column(line, stop) != column(lines.front(), stop)) return false;
  return true;
}

// The stops that put every text at stop index `k`: for each line,
// (k - tabs) stops fit at or below its label's end, (k - tabs + 1) do not.
// The middle of that range, away from its edges where rounding in the
// layout could tip a text over to the next stop; nothing if it is empty.
std::optional<qreal> stopForColumn(const QList<TabbedLine>& lines, int k) {
  qreal low = 0;
  qreal high = std::numeric_limits<qreal>::infinity();
  for (const TabbedLine& line : lines) {
    const int below = k - line.tabs;  // whole stops before the label's end
    if (below < 0) return std::nullopt;
    low = std::max(low, line.labelWidth / (below + 1));
    if (below > 0) high = std::min(high, line.labelWidth / below);
  }
  if (!(low < high) || std::isinf(high)) return std::nullopt;
  return (low + high) / 2;
}

}  // namespace

qreal ReportTabStop(const QFontMetricsF& metrics, const QStringList& lines) {
  const qreal rule = 8 * metrics.averageCharWidth();
  QList<TabbedLine> tabbed;
  for (const QString& line : lines)
    if (const std::optional<TabbedLine> t = tabbedLine(metrics, line)) tabbed.append(*t);
  if (tabbed.isEmpty() || aligned(tabbed, rule)) return rule;
  std::optional<qreal> best;
  constexpr int kFarthestColumn = 64;
  for (int k = 1; k <= kFarthestColumn; ++k) {
    const std::optional<qreal> stop = stopForColumn(tabbed, k);
    if (stop && (!best || std::abs(*stop - rule) < std::abs(*best - rule))) best = stop;
  }
  return best.value_or(rule);
}

}  // namespace shell
