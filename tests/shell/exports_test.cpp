// The library's dynamic symbol table defines one symbol: the data object clap_entry.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

// Defined dynamic symbols, name (without version) to nm's type letter.
std::map<std::string, char> definedSymbols(const std::string& path, int& status) {
    std::map<std::string, char> symbols;
    const std::string command = std::string(KORVO_NM) + " -D --defined-only '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return symbols;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string value, type, name;
        if (!(fields >> value >> type >> name)) continue;
        symbols[name.substr(0, name.find('@'))] = type[0];
    }
    status = pclose(pipe);
    return symbols;
}

TEST(Exports, OnlyClapEntryIsExported) {
    int status = 0;
    const auto symbols = definedSymbols(KORVO_PLUGIN_PATH, status);
    ASSERT_EQ(status, 0) << KORVO_NM << " failed";
    ASSERT_EQ(symbols.size(), 1u) << [&] {
        std::string all;
        for (const auto& [name, type] : symbols) all += std::string(1, type) + " " + name + "\n";
        return all;
    }();
    ASSERT_EQ(symbols.begin()->first, "clap_entry");
    const char type = symbols.begin()->second;
    EXPECT_TRUE(type == 'D' || type == 'R' || type == 'B') << "clap_entry is a data object, nm says " << type;
}

}  // namespace
