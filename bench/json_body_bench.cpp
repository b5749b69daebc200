// Reading a page's 1 MiB JSON argument: the host's check before dispatch and its full reader,
// against nlohmann's plain parse and its validation alone.
#include "framework/json_body.h"

#include <benchmark/benchmark.h>

namespace {

// About 1 MiB of task-like records, as a page sends them.
std::vector<uint8_t> tasks_body()
{
    // Records are appended until the text reaches 1 MiB, so it ends at most one record past that
    // before the closing brackets.
    std::string text = "{\"tasks\":[";
    for (int n = 0; text.size() < 1024 * 1024; ++n) {
        if (n)
            text += ',';
        // Records differ by n: done is true when n is a multiple of 3 (n = 0, 3, 6), and due grows
        // by 60000 per record.
        text += "{\"id\":\"task-" + std::to_string(n) + "\",\"title\":\"Task number " + std::to_string(n)
            + " with a title\",\"done\":" + (n % 3 ? "false" : "true") + ",\"tags\":[\"home\",\"work\"],\"due\":"
            + std::to_string(1700000000000LL + n * 60000LL) + ",\"notes\":null}";
    }
    text += "]}";
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The host's full reader, over the byte vector as a page's body arrives.
void read_json_body(benchmark::State& state)
{
    auto body = tasks_body();
    for (auto _ : state)
        benchmark::DoNotOptimize(fw::parse_json_body(body));
    // Throughput counts the whole body once per iteration.
    state.SetBytesProcessed(int64_t(state.iterations() * body.size()));
}

// The check alone, over a text view of the same bytes; it builds no value.
void check_json_body(benchmark::State& state)
{
    auto body = tasks_body();
    std::string_view text(reinterpret_cast<char const*>(body.data()), body.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(fw::check_json_body(text));
    state.SetBytesProcessed(int64_t(state.iterations() * body.size()));
}

void plain_parse(benchmark::State& state)
{
    auto body = tasks_body();
    // With no callback and exceptions off, nlohmann returns a discarded value on bad input instead
    // of throwing.
    for (auto _ : state)
        benchmark::DoNotOptimize(fw::Json::parse(body.begin(), body.end(), nullptr, false));
    state.SetBytesProcessed(int64_t(state.iterations() * body.size()));
}

void validate_only(benchmark::State& state)
{
    auto body = tasks_body();
    // accept validates the text without building a value.
    for (auto _ : state)
        benchmark::DoNotOptimize(fw::Json::accept(body.begin(), body.end()));
    state.SetBytesProcessed(int64_t(state.iterations() * body.size()));
}

}

BENCHMARK(check_json_body)->Unit(benchmark::kMillisecond);
BENCHMARK(read_json_body)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(validate_only)->Unit(benchmark::kMillisecond);
