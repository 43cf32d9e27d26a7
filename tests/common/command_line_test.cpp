/*
 * Checks how command-line arguments are split into options, values and operands, and how a mistake
 * is worded. Each argument list goes through one Reader into a flat list of strings plus an error
 * text, which the tests compare with the expected ones. The tests share a single option table, so
 * changing an entry there can affect any of them.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using command_line::Argument;
using command_line::Option;
using command_line::Reader;

// True marks an option that needs a value; without it, "--headless=yes" is a mistake.
const Option options[] = {{"--frames", true}, {"--headless"}, {"--record", true}, {"-h"}};

// The arguments as "option=value", "option" or "operand", and the mistake.
struct Read {
    std::vector<std::string> items;
    std::string error;
};

Read read_all(std::vector<std::string> args) {
    Reader reader(std::move(args), options);
    Read result;
    Argument a;
    // An empty value is written like no value, so "--record=" gives "--record". The error is
    // fetched only once next() returns false, and items read before a mistake are kept.
    while (reader.next(a))
        result.items.push_back(a.is_option ? (a.name + (a.value.empty() ? "" : "=" + a.value)) : "operand " + a.value);
    result.error = reader.error();
    return result;
}

struct Case {
    std::vector<std::string> args;
    std::vector<std::string> items;
    std::string error;
};

TEST(OptionReader, ReadsEveryFormTheSameWay) {
    const Case cases[] = {
        {{"--frames", "10", "--headless"}, {"--frames=10", "--headless"}, ""},
        {{"--frames=10", "burrow_a"}, {"--frames=10", "operand burrow_a"}, ""},
        {{"--record=a=b.gif"}, {"--record=a=b.gif"}, ""},  // only the first '=' splits
        {{"-h", "-"}, {"-h", "operand -"}, ""},
        // After "--" everything is an operand, "--" itself only once.
        {{"--", "--headless", "--"}, {"operand --headless", "operand --"}, ""},
        {{"--"}, {}, ""},
    };
    for (const Case& c : cases) {
        Read got = read_all(c.args);
        // front() labels a failure with the first argument, so a case needs at least one.
        EXPECT_EQ(got.items, c.items) << c.args.front();
        EXPECT_EQ(got.error, c.error) << c.args.front();
    }
}

TEST(OptionReader, MistakesStopTheReadingWithOneReason) {
    const Case cases[] = {
        {{"--headless", "--lok", "crt"}, {"--headless"}, "unknown option '--lok'"},
        {{"--lok=crt"}, {}, "unknown option '--lok'"},
        {{"-x"}, {}, "unknown option '-x'"},
        {{"--frames"}, {}, "--frames needs a value"},
        {{"--headless=yes"}, {}, "--headless takes no value: '--headless=yes'"},
        {{"--record", "--headless"}, {},
         "--record needs a value, not the option '--headless' (--record=--headless if that is the value)"},
    };
    for (const Case& c : cases) {
        Read got = read_all(c.args);
        EXPECT_EQ(got.items, c.items) << c.args.front();
        EXPECT_EQ(got.error, c.error) << c.args.front();
    }
}

TEST(OptionReader, ValuesMayBeEmptyOrLookLikeShortOptions) {
    // "-1" is accepted as the value of --frames despite its dash, whereas "--headless" after
    // "--record" is refused.
    Read got = read_all({"--record=", "--frames", "-1"});
    EXPECT_EQ(got.items, (std::vector<std::string>{"--record", "--frames=-1"}));
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(command_line::mistake("burrow_a", "unknown option '--x'"),
              "burrow_a: unknown option '--x' (see burrow_a --help)");
}

}  // namespace
