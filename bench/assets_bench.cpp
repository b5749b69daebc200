// Serving the embedded files: every file through the asset protocol, against decoding every
// Brotli-compressed file once (what serving cost when each request decompressed its file).
#include "framework/assets.h"
#include "program/build_context.h"

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

namespace {

std::vector<std::string> every_key(fw::WebAssets const& assets)
{
    std::vector<std::string> keys;
    for (auto const& file : assets.files)
        keys.emplace_back(file.key);
    return keys;
}

// Every file as a page asks for it, once the run has served it before.
void serve_all_files(benchmark::State& state)
{
    auto context = lumivane::build_app_context(fw::embedded_web_assets());
    auto keys = every_key(context.assets);
    size_t bytes = 0;
    for (auto _ : state) {
        for (auto const& key : keys) {
            auto served
                = fw::serve_asset(context.assets, context.config.content_security_policy, key, [] { return 42u; });
            bytes += served->body.size();
            benchmark::DoNotOptimize(served);
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
}

// Every file served for the first time in a run (a fresh table each time).
void serve_all_files_first_time(benchmark::State& state)
{
    auto context = lumivane::build_app_context(fw::embedded_web_assets());
    auto keys = every_key(context.assets);
    for (auto _ : state) {
        auto assets = context.assets;
        assets.decoded = std::make_shared<fw::DecodedAssets>();
        for (auto const& key : keys) {
            auto served = fw::serve_asset(assets, context.config.content_security_policy, key, [] { return 42u; });
            benchmark::DoNotOptimize(served);
        }
    }
}

// Plain Brotli decoding of every compressed file into a buffer of its size.
void brotli_decode_all(benchmark::State& state)
{
    auto assets = fw::embedded_web_assets();
    std::vector<uint8_t> out(16 * 1024 * 1024);
    size_t bytes = 0;
    for (auto _ : state) {
        for (auto const& file : assets.files) {
            if (file.stored)
                continue;
            size_t size = out.size();
            BrotliDecoderDecompress(file.bytes.size(), file.bytes.data(), &size, out.data());
            bytes += size;
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void serve(benchmark::State& state, char const* path)
{
    auto context = lumivane::build_app_context(fw::embedded_web_assets());
    for (auto _ : state) {
        auto served = fw::serve_asset(context.assets, context.config.content_security_policy, path, [] { return 42u; });
        benchmark::DoNotOptimize(served);
    }
}

}

BENCHMARK(serve_all_files);
BENCHMARK(serve_all_files_first_time);
BENCHMARK(brotli_decode_all);
BENCHMARK_CAPTURE(serve, index_page, "/");
BENCHMARK_CAPTURE(serve, fallback_route, "/some/route");
