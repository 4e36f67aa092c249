#pragma once
// An Xvfb of the test's own on a display number nobody else uses: the server picks a free one and tells it
// through a pipe (-displayfd), so tests of several checkouts on one machine never meet on a display.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

struct FreeXvfb {
    pid_t pid = 0;
    std::string display;  // ":N" once started

    // Starts the server with one screen of `screen` ("1280x1024x24"); false when none came up within
    // `seconds`.
    bool Start(const std::string& screen, int seconds = 30) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        // The number arrives once the server listens, ended by a newline.
        while (poll(&p, 1, seconds * 1000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        return true;
    }
    void Stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = 0;
    }
    ~FreeXvfb() { Stop(); }
};
