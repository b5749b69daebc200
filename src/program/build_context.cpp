/*
 * Builds the application context from constants generated at build time, parsing the texts that
 * need it: the development URL in complete_config and the package version in build_app_context. A
 * text that does not parse ends the program through fw::fatal instead of being returned.
 * context_thread_main is the start-up thread's entry and only delegates.
 */
#include "program/build_context.h"

#include "framework/fatal.h"
#include "program/generated_config.h"

namespace lumivane {

fw::Config complete_config(fw::Config config)
{
    auto dev_url = fw::parse_http_url(config.dev_url_text);
    if (!dev_url)
        fw::fatal("the configured development URL does not parse: " + dev_url.error());
    config.dev_url = *dev_url;
    return config;
}

fw::AppContext build_app_context(fw::WebAssets assets)
{
    fw::AppContext context;
    context.config = complete_config(generated::config());
    context.assets = assets;
    context.default_window_icon = generated::default_window_icon();
    auto texts = generated::package_texts();
    auto version = fw::Version::parse(texts.version);
    if (!version)
        fw::fatal("the generated package version does not parse: " + version.error());
    context.package_info
        = fw::PackageInfo { texts.name, *version, texts.authors, texts.description, texts.package_name };
    context.permissions = generated::permission_tables();
    return context;
}

fw::AppContext context_thread_main(fw::WebAssets assets)
{
    return build_app_context(assets);
}

}
