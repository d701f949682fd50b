#pragma once
// Text helpers for the pages: escaping and filling {{name}} slots.

#include <map>
#include <string>
#include <string_view>

namespace portal {

// Escapes &, <, >, " and ' for use in element text and quoted attributes.
std::string EscapeHtml(std::string_view text);

// Replaces every {{name}} in the template with vars[name] (empty when unknown). Inserted text is not
// scanned again, so a value can never pull in another slot.
std::string Render(std::string_view tmpl, const std::map<std::string, std::string>& vars);

// Percent-encodes everything but unreserved characters (for a Content-Disposition filename*).
std::string PercentEncode(std::string_view text);

}  // namespace portal
