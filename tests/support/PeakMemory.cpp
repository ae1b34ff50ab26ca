// peak_memory REPORT COMMAND [ARG...]: runs COMMAND with its output streams on /dev/null, writes
// its peak resident memory in KiB to the file REPORT and exits with its status (128 + the signal
// when a signal ended it).
//
// A process started by a test counts the test's memory as its own: the kernel takes the peak of
// the process it replaces at exec, which for a child spawned by the test is the test itself. This
// helper is small when it forks COMMAND, so the peak it reports is COMMAND's own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3)
        return 64;
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 71;
    if (FILE* report = std::fopen(argv[1], "w")) {
        std::fprintf(report, "%ld\n", usage.ru_maxrss);
        std::fclose(report);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
