#include "framework/https_fetch.h"
#include "support/fetch_child_faults.h"

#include <gtest/gtest.h>

// The tests' own program is also the download process https_get starts, as the real program's is.
int main(int argc, char** argv)
{
    if (auto status = testing_support::play_fetch_child_fault(argc, argv))
        return *status;
    if (auto status = fw::serve_https_get_if_asked(argc, argv))
        return *status;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
