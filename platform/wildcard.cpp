// Windows wildcard matching for the pattern listing.
#include "platform/files.h"

namespace platform {
namespace {

bool sameLetter(QChar a, QChar b) { return a.toCaseFolded() == b.toCaseFolded(); }

}  // namespace

bool hasWildcards(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString last = path.mid(slash + 1);
  return last.contains(QLatin1Char('*')) || last.contains(QLatin1Char('?'));
}

bool matchesWildcard(const QString& name, const QString& pattern) {
  // "*.*" asks for every name, also names without a dot, as on Windows.
  if (pattern == QLatin1String("*.*")) return true;
  // Greedy matching with one back-tracking point: the last "*" seen.
  qsizetype n = 0, p = 0;
  qsizetype starAt = -1, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() &&
               (pattern.at(p) == QLatin1Char('?') || sameLetter(pattern.at(p), name.at(n)))) {
      ++p;
      ++n;
    } else if (starAt >= 0) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) ++p;
  return p == pattern.size();
}

}  // namespace platform
