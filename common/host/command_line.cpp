/*
 * Walks the arguments once, left to right, yielding operands and options checked against the
 * caller's table. An option whose value stands apart takes two arguments in one call. False means
 * the end or a mistake, told apart by whether the error text is empty.
 */
#include "command_line.h"

namespace command_line {

const Option* Reader::find(std::string_view name) const {
    for (const Option& option : options)
        if (option.name == name) return &option;
    return nullptr;
}

bool Reader::next(Argument& out) {
    failure.clear();
    if (at >= args.size()) return false;
    std::string arg = args[at++];
    if (!operands_only && arg == "--") {
        // The flag outlasts this call: after "--", even "--stats" is an operand.
        operands_only = true;
        if (at >= args.size()) return false;
        arg = args[at++];
    }
    out = {};
    // A lone "-" is an operand (as a file name it means standard input or output).
    if (operands_only || arg.size() < 2 || arg[0] != '-') {
        out.value = std::move(arg);
        return true;
    }
    out.is_option = true;
    // Only names with two dashes split, at the first '=': "--size=a=b" gives "--size" and "a=b",
    // while "-h=1" is looked up whole.
    std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    out.name = arg.substr(0, equals);
    const Option* option = find(out.name);
    if (!option) {
        failure = "unknown option '" + out.name + "'";
        return false;
    }
    out.with_value = option->takes_value;
    if (equals != std::string::npos) {
        if (!option->takes_value) {
            failure = out.name + " takes no value: '" + arg + "'";
            return false;
        }
        out.value = arg.substr(equals + 1);
        return true;
    }
    if (!option->takes_value) return true;
    if (at >= args.size()) {
        failure = out.name + " needs a value";
        return false;
    }
    // "--screenshot --stats": the value forgotten, the next option taken for it.
    if (args[at].rfind("--", 0) == 0 && args[at].size() > 2) {
        failure = out.name + " needs a value, not the option '" + args[at] + "' (" + out.name + "=" +
                  args[at] + " if that is the value)";
        return false;
    }
    // A value may start with one dash, as "-5", or be exactly "--", which then does not end the
    // options.
    out.value = args[at++];
    return true;
}

std::string mistake(std::string_view tool, std::string_view message) {
    std::string line(tool);
    line.append(": ").append(message).append(" (see ").append(tool).append(" --help)");
    return line;
}

}  // namespace command_line
