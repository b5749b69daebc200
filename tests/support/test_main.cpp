#include "framework/https_fetch.h"
#include "support/fetch_child_faults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

// The tests' own program is also the download process https_get starts, as the real program's is.
int main(int argc, char** argv)
{
    // A restart of this program, asked for by updater_restart_test.cpp: it writes the arguments it
    // got, one a line, to the report its first start made, and ends.
    if (char const* report = std::getenv("LUMIVANE_TEST_RESTART_REPORT"); report && std::filesystem::exists(report)) {
        std::ofstream out(report, std::ios::app);
        for (int i = 0; i < argc; ++i)
            out << argv[i] << "\n";
        return 0;
    }
    if (auto status = testing_support::play_fetch_child_fault(argc, argv))
        return *status;
    if (auto status = fw::serve_https_get_if_asked(argc, argv))
        return *status;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
