// The shared check of an effect's paths against its plain one, on a made-up
// effect: a path that draws the same passes, one that differs fails at its
// first differing element (described by the caller), one that draws a
// different amount fails, and a path that is not available is never drawn.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paths_check.h"

namespace {

enum class Path { plain, same, differs, longer, missing };

std::vector<Path> drawn_paths;
std::vector<int> draw(Path path) {
    drawn_paths.push_back(path);
    std::vector<int> values = {1, 2, 3, 4, 5};
    if (path == Path::differs) values[3] = 9;
    if (path == Path::longer) values.push_back(6);
    return values;
}
bool available(Path path) { return path != Path::missing; }

constexpr NamedPath<Path> agreeing[] = {{Path::plain, "plain"}, {Path::same, "same"}, {Path::missing, "missing"}};
constexpr NamedPath<Path> disagreeing[] = {{Path::plain, "plain"}, {Path::same, "same"}, {Path::differs, "differs"}};
constexpr NamedPath<Path> drawing_more[] = {{Path::plain, "plain"}, {Path::longer, "longer"}};

TEST(PathsCheck, DrawsEachAvailablePathAndPassesWhenAllAgree) {
    drawn_paths.clear();
    test::expect_paths_match_plain(agreeing, available, draw);
    EXPECT_EQ(drawn_paths, (std::vector<Path>{Path::plain, Path::same}));
}

TEST(PathsCheck, NamesThePathAndItsFirstDifference) {
    EXPECT_NONFATAL_FAILURE(test::expect_paths_match_plain(disagreeing, available, draw),
                            "differs differs from plain at element 3: 9, plain 4");
    EXPECT_NONFATAL_FAILURE(
        test::expect_paths_match_plain(disagreeing, available, draw,
                                       [](std::size_t i) { return "pixel " + std::to_string(i); }),
        "differs differs from plain at pixel 3: 9, plain 4");
}

TEST(PathsCheck, APathThatDrawsADifferentAmountFails) {
    EXPECT_FATAL_FAILURE(test::expect_paths_match_plain(drawing_more, available, draw),
                         "longer drew a different amount");
}

}  // namespace
