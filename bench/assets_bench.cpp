// How long serving the embedded files takes: every request decompresses its file.
#include "framework/assets.h"
#include "lib/app_context.h"

#include <benchmark/benchmark.h>

namespace {

void serve(benchmark::State& state, char const* path)
{
    auto context = lumivane::build_app_context(fw::embedded_web_assets());
    for (auto _ : state) {
        auto served = fw::serve_asset(context.assets, context.config.content_security_policy, path, [] { return 42u; });
        benchmark::DoNotOptimize(served);
    }
}

void largest_script(benchmark::State& state)
{
    auto assets = fw::embedded_web_assets();
    std::string_view key;
    size_t size = 0;
    for (auto const& file : assets.files)
        if (file.key.ends_with(".js") && file.brotli.size() > size) {
            size = file.brotli.size();
            key = file.key;
        }
    auto context = lumivane::build_app_context(assets);
    std::string path(key);
    for (auto _ : state) {
        auto served = fw::serve_asset(context.assets, context.config.content_security_policy, path, [] { return 42u; });
        benchmark::DoNotOptimize(served);
    }
    state.SetLabel(path);
}

}

BENCHMARK_CAPTURE(serve, index_page, "/");
BENCHMARK_CAPTURE(serve, fallback_route, "/some/route");
BENCHMARK(largest_script);
