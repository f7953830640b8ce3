// Paging by the Link header (RFC 8288): a server names the next page of an answer as
// `<https://...>; rel="next"`, among other links, in one header or several.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace takahe::uplink {

// The target of the first link whose relation types include "next" (in any case), the rel
// parameter quoted or not and its name in any case; nullopt when there is none. Links that
// cannot be read are passed over.
[[nodiscard]] std::optional<std::string> nextPageLink(std::span<const std::string> linkValues);

} // namespace takahe::uplink
