/*
 * Answers the backend's page-asset requests from the bundled assets: a found asset gets its type,
 * body and, when given, a Content-Security-Policy header; a missing one a 404 with the error text
 * as body.
 */
#include "framework/app_host.h"

#include "framework/assets.h"
#include "framework/system.h"

namespace fw {

AssetResponse App::Host::on_asset_request(std::string_view, std::string_view path)
{
    AssetResponse response;
    auto served = serve_asset(m_app.m_context.assets, m_app.m_context.config.content_security_policy, path, random_u64);
    if (!served) {
        response.status = 404;
        response.content_type = "text/plain; charset=utf-8";
        response.body = Bytes(served.error().begin(), served.error().end());
        return response;
    }
    response.content_type = served->content_type;
    response.body = std::move(served->body);
    if (served->policy)
        response.headers.emplace_back("Content-Security-Policy", *served->policy);
    return response;
}

}
