#pragma once

#include "framework/platform.h"

#include <string>
#include <utility>
#include <vector>
#include <webkit2/webkit2.h>

namespace gtk {

// Answers a custom-scheme request with a complete response.
void finish_request(WebKitURISchemeRequest* request, int status, std::string const& content_type,
    std::vector<std::pair<std::string, std::string>> const& headers, fw::Bytes const& body);
// The same without copying the body: the response holds it until WebKit has read it.
void finish_request(WebKitURISchemeRequest* request, int status, std::string const& content_type,
    std::vector<std::pair<std::string, std::string>> const& headers, fw::SharedBytes const& body);

}
