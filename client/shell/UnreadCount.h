#pragma once
#include <QString>

#include <optional>

namespace velquist {

// The unread count a page's title starts with, as web mail and portals write it: "(3) 站内消息" → 3. A
// count is 1 to 6 ASCII digits in round brackets at the title's start (spaces before it allowed), followed
// by a space or by nothing; anything else, and zero, is no count.
std::optional<int> unreadCountInTitle(const QString& title);

// The tray tip's line for a count: "3 条未读".
QString unreadTipLine(int count);

// What the badge on the tray icon says: the count up to 99, "99+" above.
QString unreadBadgeText(int count);

}  // namespace velquist
