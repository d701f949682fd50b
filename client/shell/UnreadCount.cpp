#include "UnreadCount.h"

namespace velquist {

namespace {

constexpr int kMaxDigits = 6;

}  // namespace

std::optional<int> unreadCountInTitle(const QString& title) {
    qsizetype at = 0;
    while (at < title.size() && title.at(at).isSpace()) ++at;
    if (at >= title.size() || title.at(at) != QLatin1Char('(')) return std::nullopt;
    ++at;
    int count = 0;
    int digits = 0;
    while (at < title.size() && title.at(at) >= QLatin1Char('0') && title.at(at) <= QLatin1Char('9')) {
        if (++digits > kMaxDigits) return std::nullopt;
        count = count * 10 + (title.at(at).unicode() - '0');
        ++at;
    }
    if (digits == 0 || at >= title.size() || title.at(at) != QLatin1Char(')')) return std::nullopt;
    ++at;
    if (at < title.size() && !title.at(at).isSpace()) return std::nullopt;
    if (count == 0) return std::nullopt;
    return count;
}

QString unreadTipLine(int count) { return QStringLiteral("%1 条未读").arg(count); }

QString unreadBadgeText(int count) { return count > 99 ? QStringLiteral("99+") : QString::number(count); }

}  // namespace velquist
