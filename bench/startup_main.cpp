// mode13-startup BIN_DIR DATA_DIR [ROUNDS]: start-up as a user feels it, every
// program started as a fresh process, headless, beside /bin/true started the
// same way in the same round. Prints JSON: every sample in seconds.
//
// Per round and program, in this order: /bin/true; the program with --frames 0
// (the whole process: loading, start-up, exit); the program with --frames 1
// (from the spawn until it has shown its first frame and ended). A round's
// ratio is its --frames 0 against its /bin/true. The most resident memory
// (kB, of the process itself) comes from whole runs: 300 frames, or a ray
// tracer to its end. This process is small, so that what a child inherits
// before its exec (its parent's resident size counts towards its own most) is
// small too; /bin/true's figure is that floor.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    double seconds = 0;
    long max_resident_kb = 0;
};

// Runs `args` with standard output and error on /dev/null; stops this
// process if it cannot be started or does not end with status 0.
Outcome spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        std::fprintf(stderr, "mode13-startup: cannot start %s: %s\n", argv[0], std::strerror(failed));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "mode13-startup: %s did not end with status 0\n", argv[0]);
        std::exit(1);
    }
    Outcome outcome;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.max_resident_kb = usage.ru_maxrss;
    return outcome;
}

struct Program {
    std::string name, start_keys;
    bool ray_tracer = false;
    std::vector<double> frames_0, first_frame, beside_true;
    long max_resident_kb = 0;
};

// Every program with its start keys, from mode13-list --tsv (name, summary,
// keys, start keys, data files, ray tracer, own frame rate).
std::vector<Program> list_programs(const std::string& bin_dir) {
    std::vector<Program> programs;
    FILE* list = popen(("'" + bin_dir + "/mode13-list' --tsv").c_str(), "r");
    if (!list) return programs;
    char line[4096];
    while (std::fgets(line, sizeof line, list)) {
        std::vector<std::string> fields(1);
        for (const char* c = line; *c && *c != '\n'; ++c) {
            if (*c == '\t')
                fields.emplace_back();
            else
                fields.back() += *c;
        }
        if (fields.size() < 6) continue;
        Program program;
        program.name = fields[0];
        program.start_keys = fields[3];
        program.ray_tracer = fields[5] == "1";
        programs.push_back(program);
    }
    pclose(list);
    return programs;
}

void print_samples(const char* name, const std::vector<double>& samples, const char* after) {
    std::printf("\"%s\": [", name);
    for (std::size_t i = 0; i < samples.size(); ++i) std::printf("%s%.9f", i ? ", " : "", samples[i]);
    std::printf("]%s", after);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: mode13-startup BIN_DIR DATA_DIR [ROUNDS]\n");
        return 2;
    }
    const std::string bin_dir = argv[1], data_dir = argv[2];
    char* end = nullptr;
    const long rounds = argc == 4 ? std::strtol(argv[3], &end, 10) : 15;
    if (argc == 4 && (end == argv[3] || *end != '\0' || rounds < 5 || rounds > 1000)) {
        std::fprintf(stderr, "mode13-startup: ROUNDS is a whole number from 5 to 1000: '%s'\n", argv[3]);
        return 2;
    }
    std::vector<Program> programs = list_programs(bin_dir);
    if (programs.empty()) {
        std::fprintf(stderr, "mode13-startup: no programs from %s/mode13-list\n", bin_dir.c_str());
        return 1;
    }
    const std::vector<std::string> true_command = {"/bin/true"};
    auto command = [&](const Program& program, std::vector<std::string> extra) {
        std::vector<std::string> args = {bin_dir + "/" + program.name, "--headless", "--data", data_dir};
        if (!program.start_keys.empty()) args.insert(args.end(), {"--keys", program.start_keys});
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // A round not counted first, so that every file is in the page cache.
    for (const Program& program : programs) {
        spawn(true_command);
        spawn(command(program, {"--frames", "1"}));
    }
    for (int round = 0; round < rounds; ++round) {
        for (Program& program : programs) {
            program.beside_true.push_back(spawn(true_command).seconds);
            program.frames_0.push_back(spawn(command(program, {"--frames", "0"})).seconds);
            program.first_frame.push_back(spawn(command(program, {"--frames", "1"})).seconds);
        }
    }
    long true_resident = 0;
    for (Program& program : programs) {
        std::vector<long> resident;
        for (int i = 0; i < 3; ++i) {
            true_resident = std::max(true_resident, spawn(true_command).max_resident_kb);
            resident.push_back(spawn(program.ray_tracer ? command(program, {})
                                                        : command(program, {"--frames", "300"}))
                                   .max_resident_kb);
        }
        std::sort(resident.begin(), resident.end());
        program.max_resident_kb = resident[1];
    }
    std::printf("{\"true_max_resident_kb\": %ld, \"programs\": {\n", true_resident);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const Program& program = programs[i];
        std::printf(" \"%s\": {", program.name.c_str());
        print_samples("true", program.beside_true, ", ");
        print_samples("frames_0", program.frames_0, ", ");
        print_samples("first_frame", program.first_frame, ", ");
        std::printf("\"max_resident_kb\": %ld}%s\n", program.max_resident_kb, i + 1 < programs.size() ? "," : "");
    }
    std::printf("}}\n");
    return 0;
}
