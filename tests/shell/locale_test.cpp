// Texts the plug-in writes and reads do not depend on the process locale: a host running
// under a decimal-comma locale saves "0.5", not "0,5", and reads it back.

#include "shell_fixture.h"

#include <clocale>
#include <cstring>
#include <string>

namespace {

struct CommaLocaleTest : kt::ShellTest {
    std::string saved;

    void SetUp() override {
        // setlocale returns a pointer to storage that later calls may overwrite, so the name is
        // copied before the loop below switches locales.
        saved = std::setlocale(LC_ALL, nullptr);
        bool found = false;
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (std::setlocale(LC_ALL, name)) {
                found = true;
                break;
            }
        // A skip here leaves the base SetUp uncalled, but TearDown still runs in full.
        if (!found) GTEST_SKIP() << "no decimal-comma locale installed (generate de_DE.UTF-8 with locale-gen)";
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        // The base set-up comes last, so whatever it creates already runs under the decimal comma.
        kt::ShellTest::SetUp();
    }

    void TearDown() override {
        kt::ShellTest::TearDown();
        std::setlocale(LC_ALL, saved.c_str());
    }
};

TEST_F(CommaLocaleTest, StateUsesDecimalPoints) {
    set(1, 0.5);
    set(12, -7.25);
    const std::string text = save();
    // The leading newline pins the whole line; without it, 11=0.5 would match too.
    EXPECT_NE(text.find("\n1=0.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n12=-7.25\n"), std::string::npos) << text;

    set(1, 9);
    // A locale-bound reader would stop at the point and take 0.5 as 0. Parameter 1 was moved to 9
    // first, so only a real load brings 0.5 back.
    ASSERT_TRUE(load(text + "3=0.125\n999=0.75\n"));
    EXPECT_EQ(value(1), 0.5);
    EXPECT_EQ(value(12), -7.25);
    EXPECT_EQ(value(3), 0.125);
    // Id 999 is no parameter, yet its line must survive load and save.
    EXPECT_NE(save().find("\n999=0.75\n"), std::string::npos);
}

TEST_F(CommaLocaleTest, ValueTextsUseDecimalPoints) {
    const struct {
        clap_id id;
        double value;
        const char* text;
    } cases[] = {{1, 5.5, "5.5"}, {12, 6, "+6.0 dB"}, {10, 100, "100 mV (-20.8 dBu)"}, {13, 2.5, "2.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char text[256];
        ASSERT_TRUE(params->value_to_text(plugin, c.id, c.value, text, sizeof text));
        EXPECT_STREQ(text, c.text);
        double v = 0;
        ASSERT_TRUE(params->text_to_value(plugin, c.id, c.text, &v));
        EXPECT_EQ(v, c.value);
    }
}

}  // namespace
