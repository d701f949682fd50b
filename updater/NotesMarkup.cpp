#include "NotesMarkup.h"

#include <QStringList>
#include <QUrl>

namespace updater {

namespace {

bool isWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A line's text, escaped, with its links made.
QString inlineHtml(const QString& line) {
    QString html;
    qsizetype at = 0;
    while (at < line.size()) {
        const qsizetype open = line.indexOf(QLatin1Char('['), at);
        const qsizetype middle = open < 0 ? -1 : line.indexOf(QLatin1String("]("), open);
        const qsizetype close = middle < 0 ? -1 : line.indexOf(QLatin1Char(')'), middle);
        if (close < 0) break;
        const QString text = line.mid(open + 1, middle - open - 1);
        const QString address = line.mid(middle + 2, close - middle - 2).trimmed();
        html += line.mid(at, open - at).toHtmlEscaped();
        if (isWebAddress(address)) {
            html += QStringLiteral("<a href=\"%1\">%2</a>")
                        .arg(QString::fromLatin1(QUrl(address).toEncoded()).toHtmlEscaped(),
                             text.toHtmlEscaped());
        } else {
            html += line.mid(open, close - open + 1).toHtmlEscaped();
        }
        at = close + 1;
    }
    return html + line.mid(at).toHtmlEscaped();
}

// The line's heading level (1 to 6) and text, or 0.
int headingLevel(const QString& line, QString* text) {
    int level = 0;
    while (level < line.size() && line[level] == QLatin1Char('#')) ++level;
    if (level == 0 || level > 6 || level >= line.size() || line[level] != QLatin1Char(' ')) return 0;
    *text = line.mid(level + 1).trimmed();
    return level;
}

bool listItem(const QString& line, QString* text) {
    if (line.size() < 2 || line[1] != QLatin1Char(' ') || !QStringLiteral("-*+").contains(line[0]))
        return false;
    *text = line.mid(2).trimmed();
    return true;
}

}  // namespace

QString noteToHtml(const QString& markdown) {
    QString html;
    bool inList = false;
    QStringList paragraph;
    const auto endParagraph = [&] {
        if (!paragraph.isEmpty())
            html += QStringLiteral("<p>") + paragraph.join(QStringLiteral("<br>")) + "</p>";
        paragraph.clear();
    };
    const auto endList = [&] {
        if (inList) html += QStringLiteral("</ul>");
        inList = false;
    };
    for (const QString& raw : markdown.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        QString text;
        if (line.isEmpty()) {
            endParagraph();
            endList();
        } else if (const int level = headingLevel(line, &text)) {
            endParagraph();
            endList();
            // The version heading is the largest; the note's own headings stay below it.
            const int shown = qMin(level + 3, 6);
            html += QStringLiteral("<h%1>%2</h%1>").arg(shown).arg(inlineHtml(text));
        } else if (listItem(line, &text)) {
            endParagraph();
            if (!inList) html += QStringLiteral("<ul>");
            inList = true;
            html += QStringLiteral("<li>") + inlineHtml(text) + QStringLiteral("</li>");
        } else {
            endList();
            paragraph << inlineHtml(line);
        }
    }
    endParagraph();
    endList();
    return html;
}

QString notesToHtml(const std::vector<ReleaseNote>& notes) {
    QString html;
    for (const ReleaseNote& note : notes) {
        html += QStringLiteral("<h3>%1</h3>").arg(QString::fromStdString(note.version).toHtmlEscaped());
        html += noteToHtml(QString::fromStdString(note.text));
    }
    return html;
}

}  // namespace updater
