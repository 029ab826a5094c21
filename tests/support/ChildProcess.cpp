// Child processes for tests: fork, the environment changed in the child only, exec.
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace
{
// Starts a program in a forked child and gathers what came of it. The child changes its own
// environment, points stdout and stderr at two files in the scratch folder and execs; the parent
// polls for its end, decodes the wait status and reads both files back whole. Because the output
// goes to files and not pipes, a child that prints a lot does not block on a reader. Runs that
// share a scratch folder overwrite each other's files.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

ChildRun RunChild(const std::string& program, const std::vector<std::string>& args,
                  const std::string& scratch, const std::vector<EnvChange>& env,
                  int timeoutSeconds)
{
    const std::string outFile = scratch + "/stdout.txt";
    const std::string errFile = scratch + "/stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        for (const EnvChange& change : env) {
            if (change.second)
                setenv(change.first.c_str(), change.second->c_str(), 1);
            else
                unsetenv(change.first.c_str());
        }
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit, unlike exit, runs no atexit handlers and flushes no stdio buffers inherited from
        // the test program. The parent sees 126 for a failed redirection and 127 for a failed exec
        // as ordinary exit codes.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ChildRun run;
    // A failed fork returns the defaults: exited false, code -1, signal 0.
    if (pid < 0)
        return run;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pid_t done = 0;
    // Polls the child's end; the child runs on its own, nothing of the test waits on it.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // waitpid gave 0 if the child is still running at the deadline. The second wait blocks until
    // the killed child is reaped, so no zombie stays behind and status holds its real end.
    if (done != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << program << " did not end within " << timeoutSeconds << " seconds";
    }
    run.exited = WIFEXITED(status);
    run.code = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = ReadAll(outFile);
    run.err = ReadAll(errFile);
    return run;
}

std::vector<std::string> NonEmptyLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}
