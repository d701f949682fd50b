#pragma once
// The files of tools/demo-portal/pages, compiled in.

#include <optional>
#include <string_view>

namespace portal {

// The bytes of the page file with that name (e.g. "vlq_client.html"), or nothing.
std::optional<std::string_view> PortalPage(std::string_view name);

}  // namespace portal
