// Every available path of an effect against its plain one (common/paths.h).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iostream>
#include <set>
#include <string>

#include "paths.h"

namespace test {

// `draw(path)` draws the inputs that matter on `path` and returns what they
// made, as one vector of values (the frames in turn, the tables they leave).
// Each other path available here must give exactly plain's vector; a
// difference is reported at its first element, which `where(i)` describes.
// A path not available here is named on the error stream (once), unchecked.
template <class Path, std::size_t N, class Draw>
void expect_paths_match_plain(const NamedPath<Path> (&paths)[N], bool (*available)(Path), Draw draw,
                              const std::function<std::string(std::size_t)>& where = {}) {
    static_assert(N > 1, "an effect with one path has nothing to compare");
    ASSERT_EQ(paths[0].path, Path::plain) << "plain comes first";
    const auto plain = draw(Path::plain);
    ASSERT_FALSE(plain.empty()) << "the plain path drew nothing to compare";
    for (std::size_t p = 1; p < N; ++p) {
        const NamedPath<Path>& path = paths[p];
        if (!available(path.path)) {
            static std::set<std::string> said;
            if (said.insert(path.name).second)
                std::cerr << "not available here, not checked: the " << path.name << " path\n";
            continue;
        }
        const auto got = draw(path.path);
        ASSERT_EQ(got.size(), plain.size()) << path.name << " drew a different amount";
        std::size_t i = 0;
        while (i < got.size() && got[i] == plain[i]) ++i;
        if (i < got.size())
            ADD_FAILURE() << path.name << " differs from plain at " << (where ? where(i) : "element " + std::to_string(i))
                          << ": " << +got[i] << ", plain " << +plain[i];
    }
}

}  // namespace test
