#pragma once

#include "framework/json.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace testing_support {

// Runs a node harness beside the test's source on a script written to a temporary file, for one
// scenario; answers the JSON the harness printed.
inline fw::Json run_node_harness(
    std::filesystem::path const& harness, std::string_view script, std::string_view scenario)
{
    TempHome home;
    auto file = home.path() / "script.js";
    {
        std::ofstream out(file);
        out << script;
    }
    std::string command
        = std::string(LUMIVANE_NODE) + " '" + harness.string() + "' '" + file.string() + "' " + std::string(scenario);
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    auto parsed = fw::Json::parse(output, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << scenario << ": " << output;
    return parsed;
}

}
