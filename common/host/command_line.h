// One way to read a command line, for every program and tool: "--name VALUE"
// and "--name=VALUE" alike, "--" ends the options, and a mistake is one line
// that names it and points to --help.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace command_line {

struct Option {
    std::string_view name;  // "--frames", or a short form such as "-h"
    bool takes_value = false;
};

struct Argument {
    bool is_option = false;  // else an operand (a name, a file)
    std::string name;        // the option as written before any '=': "--frames"
    std::string value;       // the option's value, or the operand
    bool with_value = false; // the option takes a value (which may be empty)
};

class Reader {
public:
    Reader(std::vector<std::string> args, std::span<const Option> options)
        : args(std::move(args)), options(options) {}
    Reader(int argc, char** argv, std::span<const Option> options)
        : Reader(std::vector<std::string>(argv + (argc > 0), argv + argc), options) {}

    // Reads the next argument into `out`. False at the end, and on a mistake,
    // which error() then describes (an unknown option, a missing value, a
    // value where none belongs).
    bool next(Argument& out);
    const std::string& error() const { return failure; }

private:
    const Option* find(std::string_view name) const;
    std::vector<std::string> args;
    std::span<const Option> options;
    std::size_t at = 0;
    bool operands_only = false;
    std::string failure;
};

// "TOOL: MESSAGE (see TOOL --help)": every option mistake, one line.
std::string mistake(std::string_view tool, std::string_view message);

}  // namespace command_line
