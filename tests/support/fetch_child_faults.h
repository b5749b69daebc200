#pragma once

// Download processes that misbehave, for the tests of what https_get does about them. The test
// binary acts as the download's process (see test_main.cpp); with FETCH_CHILD_FAULT set in its
// environment it acts as a faulty one instead.

#include <optional>

namespace testing_support {

inline constexpr char const* FETCH_CHILD_FAULT = "LUMIVANE_TEST_FETCH_CHILD_FAULT";

// Plays the fault named in the environment when this process was started as a download's process
// and one is named; answers its exit status then.
std::optional<int> play_fetch_child_fault(int argc, char** argv);

// Names the fault the download processes started while it lives play.
class FetchChildFault {
public:
    explicit FetchChildFault(char const* fault);
    ~FetchChildFault();
    FetchChildFault(FetchChildFault const&) = delete;
    FetchChildFault& operator=(FetchChildFault const&) = delete;
};

}
