/*
 * Orders paths so that numbers inside names count by value and folders come before the files
 * beside them. SortAsFileManager splits each path once into parts, sorts on those keys with
 * NaturalCompare deciding between parts, and moves the strings back into the caller's vector.
 */
#include "NaturalSort.h"

#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <utility>

namespace queue {

int NaturalCompare(const QString& a, const QString& b) {
  int i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      int ei = i, ej = j;
      while (ei < a.size() && a[ei].isDigit()) ++ei;
      while (ej < b.size() && b[ej].isDigit()) ++ej;
      // Leading zeros do not count; then the longer run is the larger number.
      QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
      while (x.size() > 1 && x[0] == '0') x = x.mid(1);
      while (y.size() > 1 && y[0] == '0') y = y.mid(1);
      // "clip2" against "clip10": run lengths 1 and 2, so 2 comes first. Runs of equal length
      // compare correctly as text, and no number can overflow.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (const int c = x.compare(y)) return c;
      i = ei;
      j = ej;
      continue;
    }
    const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Names equal but for case or leading zeros, such as "a01" and "a1", still get a fixed order; 0
  // means identical strings.
  return a.compare(b);
}

void SortAsFileManager(std::vector<std::string>& files) {
  std::vector<std::pair<QStringList, std::string>> keyed;
  keyed.reserve(files.size());
  for (std::string& f : files) keyed.emplace_back(QString::fromStdString(f).split('/'), std::move(f));
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    const QStringList& x = a.first;
    const QStringList& y = b.first;
    for (int i = 0; i < x.size() && i < y.size(); ++i) {
      // Sub-folders come before the files beside them, as a file manager lists them.
      const bool xLast = i + 1 == x.size(), yLast = i + 1 == y.size();
      // At the first level where just one path has reached its file name, the other goes first:
      // "a/z/1.mp4" precedes "a/b.mp4".
      if (xLast != yLast) return yLast;
      if (const int c = NaturalCompare(x[i], y[i])) return c < 0;
    }
    return x.size() < y.size();
  });
  files.clear();
  for (auto& k : keyed) files.push_back(std::move(k.second));
}

}  // namespace queue
