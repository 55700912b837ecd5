// Runs a program as a child process with a fixed argument list (no shell), collecting what it
// writes to its standard output and error.
#pragma once

#include <string>
#include <vector>

namespace quorvi_test {

struct ProcessResult {
    int status = -1;     // exit status, or -1 when it did not exit normally
    std::string output;  // standard output
    std::string errors;  // standard error
};

// stdinText is written to the child's standard input, which is then closed.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& stdinText = {});

}  // namespace quorvi_test
