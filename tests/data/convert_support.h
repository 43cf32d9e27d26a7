// Running mode13-convert's command line in the test process, and reading
// back what it wrote.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "convert.h"

namespace convert_test {

struct Outcome {
    int status;
    std::string out, err;
};

inline Outcome convert_run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = convert::main(args, out, err);
    return {status, out.str(), err.str()};
}

inline std::vector<std::uint8_t> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace convert_test
