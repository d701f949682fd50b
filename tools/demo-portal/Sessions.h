#pragma once
// Logged-in members, kept in memory: the cookie holds only a random token, never the name.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace portal {

class SessionStore {
public:
    // Starts a session for the member and returns its token.
    std::string Create(const std::string& member);
    // The member of a token, if it is a live session.
    std::optional<std::string> Find(std::string_view token) const;
    void Remove(std::string_view token);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> members_;
};

// The value of cookie `name` in a Cookie header, or empty.
std::string CookieValue(std::string_view header, std::string_view name);

// A member name as typed into the login form: trimmed, 1 to 20 characters of valid UTF-8, no control
// characters. Returns nothing when it does not qualify.
std::optional<std::string> CleanMemberName(std::string_view typed);

}  // namespace portal
