#pragma once
#include <QString>

#include <vector>

#include "ReleaseNotes.h"

namespace updater {

// The release notes as the rich text the check page shows: each version's number as a heading, newest
// first, then its note. Of Markdown only headings ("# "), list items ("- ", "* ", "+ ") and links
// ("[text](address)") are formatted; everything else, HTML included, is shown as the text it is. Only http
// and https addresses become links: any other is shown as its text.
QString notesToHtml(const std::vector<ReleaseNote>& notes);

// One note's Markdown as the rich text above, without the version heading.
QString noteToHtml(const QString& markdown);

}  // namespace updater
