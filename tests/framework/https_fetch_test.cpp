#include "framework/https_fetch.h"
#include "support/release_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::ReleaseServer;
using testing_support::write_bytes;

bool curl_loaded()
{
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return false;
    dlclose(library);
    return true;
}

class Fetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        options.ca_file = server.ca_file();
        options.stall_seconds = 2;
        write_bytes(server.root() / "small", "a small answer");
        write_bytes(server.root() / "large", std::string(512 * 1024, 'x'));
    }

    ReleaseServer server;
    fw::FetchOptions options;
};

TEST_F(Fetch, TheLibraryIsLetGoBetweenDownloadsAndLoadedAgain)
{
    ASSERT_FALSE(curl_loaded()) << "nothing has been downloaded yet";
    for (int round = 0; round < 3; ++round) {
        auto body = fw::https_get(server.url("/small"), options);
        ASSERT_TRUE(body) << round << ": " << body.error();
        EXPECT_EQ(*body, "a small answer");
        EXPECT_FALSE(curl_loaded()) << round;
    }
    // A failure lets it go too, and the next download works.
    auto missing = fw::https_get(server.url("/missing"), options);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("status 404"), std::string::npos) << missing.error();
    EXPECT_FALSE(curl_loaded());
    EXPECT_TRUE(fw::https_get(server.url("/small"), options));
}

TEST_F(Fetch, DownloadsAtTheSameTimeShareTheLibrary)
{
    constexpr int COUNT = 6;
    std::vector<std::string> bodies(COUNT);
    std::vector<std::string> errors(COUNT);
    std::atomic<bool> loaded_meanwhile { false };
    options.max_bytes = 1024 * 1024;
    options.on_chunk = [&](size_t) { loaded_meanwhile = loaded_meanwhile || curl_loaded(); };
    std::vector<std::thread> threads;
    for (int i = 0; i < COUNT; ++i)
        threads.emplace_back([&, i] {
            auto body = fw::https_get(server.url(i % 2 ? "/large" : "/small"), options);
            body ? bodies[i] = std::move(*body) : errors[i] = body.error();
        });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < COUNT; ++i) {
        EXPECT_EQ(errors[i], "") << i;
        EXPECT_EQ(bodies[i].size(), i % 2 ? 512 * 1024 : 14) << i;
    }
    EXPECT_TRUE(loaded_meanwhile);
    EXPECT_FALSE(curl_loaded());
}

TEST_F(Fetch, AStoppedOrTimedOutTransferLeavesLaterDownloadsWorking)
{
    struct Case {
        char const* name;
        bool stop;
        char const* error;
    } const cases[] = {
        { "stopped", true, "the program is ending" },
        { "stalled", false, "did not answer in time" },
    };
    for (auto const& c : cases) {
        fw::FetchOptions cut = options;
        cut.stop = std::make_shared<std::atomic<bool>>(c.stop);
        auto body = fw::https_get(server.url("/stall"), cut);
        ASSERT_FALSE(body) << c.name;
        EXPECT_NE(body.error().find(c.error), std::string::npos) << c.name << ": " << body.error();
        auto later = fw::https_get(server.url("/small"), options);
        ASSERT_TRUE(later) << c.name << ": " << later.error();
        EXPECT_EQ(*later, "a small answer") << c.name;
    }
}

}
