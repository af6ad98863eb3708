// The validator's library tests: they load the library themselves, once per test.

#include "harness.h"

#include <dlfcn.h>

#include <chrono>
#include <string>

namespace {

// The ids under which a library offers preset discovery (final and draft).
constexpr const char* PRESET_DISCOVERY_IDS[] = {"clap.preset-discovery-factory/2",
                                                "clap.preset-discovery-factory.draft/2"};

std::string randomId(std::mt19937& rng) {
    std::uniform_int_distribution<int> length(1, 40), ch(0x21, 0x7e);
    std::string id(std::size_t(length(rng)), ' ');
    for (char& c : id) c = char(ch(rng));
    return id;
}

struct LibraryTest : ::testing::Test {
    th::Library lib;
    th::Host host;

    void SetUp() override {
        host.validator = true;
        lib = th::openLibrary(KORVO_PLUGIN_PATH);
        ASSERT_EQ(lib.error, "");
    }
    void TearDown() override {
        if (lib.handle) th::closeLibrary(lib);
    }

    const void* presetDiscoveryFactory() const {
        for (const char* id : PRESET_DISCOVERY_IDS)
            if (const void* f = lib.entry->get_factory(id)) return f;
        return nullptr;
    }

    // The preset-discovery tests index what that factory declares. The library offers no
    // such factory, so they are skipped as the validator skips them; should one appear,
    // this suite does not carry the indexing and says so.
    void skipWithoutPresetDiscovery() const {
        if (!presetDiscoveryFactory()) GTEST_SKIP() << "the library has no preset-discovery factory";
        FAIL() << "the library offers a preset-discovery factory, whose indexing this suite does not carry";
    }
};

TEST_F(LibraryTest, QueryNonexistentFactory) {
    std::mt19937 rng = cf::newRng();
    for (int i = 0; i < 10; ++i) {
        const std::string id = randomId(rng);
        EXPECT_EQ(lib.entry->get_factory(id.c_str()), nullptr) << '"' << id << '"';
    }
}

TEST_F(LibraryTest, CreateIdWithTrailingGarbage) {
    const clap_plugin_descriptor* d = lib.factory->get_plugin_descriptor(lib.factory, 0);
    ASSERT_NE(d, nullptr);
    const std::string id = std::string(d->id) + "foobar";
    const clap_plugin* plugin = th::createPlugin(lib, host, id.c_str());
    EXPECT_EQ(plugin, nullptr);
    if (plugin) plugin->destroy(plugin);
}

// Immediate binding and local scope: every symbol the library needs must resolve on load.
TEST(LibraryScan, ScanRtldNow) {
    void* handle = dlopen(KORVO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    if (handle) dlclose(handle);
}

// Load, init, read every descriptor, unload. Over 100 ms is only a warning for the
// validator, so the time is recorded, never judged.
TEST(LibraryScan, ScanTime) {
    const auto start = std::chrono::steady_clock::now();
    th::Library lib = th::openLibrary(KORVO_PLUGIN_PATH);
    ASSERT_EQ(lib.error, "");
    const std::uint32_t n = lib.factory->get_plugin_count(lib.factory);
    for (std::uint32_t i = 0; i < n; ++i) EXPECT_NE(lib.factory->get_plugin_descriptor(lib.factory, i), nullptr);
    th::closeLibrary(lib);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("scan_ms", std::to_string(ms));
    if (ms > 100) std::printf("warning: scanning took %.1f ms (the validator warns above 100 ms)\n", ms);
}

TEST_F(LibraryTest, PresetDiscoveryCrawl) { skipWithoutPresetDiscovery(); }
TEST_F(LibraryTest, PresetDiscoveryDescriptorConsistency) { skipWithoutPresetDiscovery(); }
TEST_F(LibraryTest, PresetDiscoveryLoad) { skipWithoutPresetDiscovery(); }

}  // namespace
