// The validator's invalid-state tests. Accepting an empty or random state is only a warning
// there, so it is reported here as a property of the test and does not fail it; crashing or
// breaking a host rule does.

#include "param_checks.h"

#include <iostream>

namespace {

using cf::ConformanceTest;

void warn(const std::string& text) {
    ::testing::Test::RecordProperty("warning", text);
    std::cout << "[ WARNING  ] " << text << "\n";
}

// An empty stream is the state of a fresh instance for this plug-in (it loads the values an
// old project without those lines had), so the load returns true and the validator warns.
TEST_F(ConformanceTest, StateInvalidEmpty) {
    cf::Instance& inst = create();
    th::InStream empty;
    const bool loaded = cf::load(inst, empty);
    cf::pollHost(inst);
    if (loaded) warn("load returned true for an empty state");
}

TEST_F(ConformanceTest, StateInvalidRandom) {
    cf::Instance& inst = create();
    cf::pollHost(inst);
    std::mt19937 rng = cf::newRng();
    bool loaded = false;
    for (int i = 0; i < 3; ++i) {
        th::InStream random;
        random.bytes.resize(1024 * 1024);
        for (char& c : random.bytes) c = char(rng());
        loaded |= cf::load(inst, random);
    }
    cf::pollHost(inst);
    if (loaded) warn("load returned true for random bytes");
}

}  // namespace
