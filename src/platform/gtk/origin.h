#pragma once

// The origin of a page's address, as the host and the page extension both work it out.
// Needs nothing but the standard library: the page extension builds it in as well.

#include <string>
#include <string_view>

namespace gtk {

// scheme://host[:port] of a URI, or "null" when it has no host (about:, data: …).
std::string origin_of(std::string_view uri);

}
