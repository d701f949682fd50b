#pragma once
#include <QString>

#include <optional>

namespace velquist {

// Where a download's data lives on disk: under a name that does not look like the finished file while it
// arrives, and under the member's chosen name only once it is whole.

// Suffix of a download still arriving (or cut): "report.pdf.velquist-part".
inline const QString kPartialSuffix = QStringLiteral(".velquist-part");

// path with " (n)" before its type: "/d/report.pdf", 2 → "/d/report (2).pdf"; "/d/.profile" → "/d/.profile
// (2)".
QString numberedPath(const QString& path, int n);

// A path for the arriving data of a download to be saved at target, in target's folder, not taken yet.
QString freePartialPath(const QString& target);

// Puts the finished data at target: over a file there only when the member agreed to replace it; when a
// file appeared there meanwhile, at the first free numbered name instead. Returns the path the file got,
// or nullopt when it could not be placed (the data is left at partial).
std::optional<QString> moveIntoPlace(const QString& partial, const QString& target, bool replaceAgreed);

}  // namespace velquist
