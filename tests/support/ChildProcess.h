// A program run as a child process for a test, the way a caller would start it: its own
// arguments, changes to the environment, stdout and stderr kept, and a bounded wait.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ChildRun {
    bool exited = false;
    int code = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

// A change to the child's environment: set to the value, or unset without one.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Runs `program` with `args` and the environment changes; stdout and stderr go through files
// in `scratch`. A child still running after `timeoutSeconds` is killed and the test fails.
ChildRun RunChild(const std::string& program, const std::vector<std::string>& args,
                  const std::string& scratch, const std::vector<EnvChange>& env,
                  int timeoutSeconds = 180);

// The lines of a text that are not empty.
std::vector<std::string> NonEmptyLines(const std::string& text);
