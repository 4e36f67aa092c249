/*
 * Filters web addresses and hands the accepted ones to the desktop's opener program in a separate
 * process. Open checks the address first, then adds it to the opener's list, and forks only when
 * launching is switched on. The list therefore also holds addresses that were only logged.
 */
#include "platform/url/UrlOpener.h"

#include <sys/wait.h>
#include <unistd.h>

#include "platform/log/Log.h"

namespace platform {

bool IsOpenableUrl(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    // The <= also turns away a bare scheme with nothing after it.
    if (url.size() <= scheme.size() || url.substr(0, scheme.size()) != scheme) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '`' || c == '<' || c == '>')
            return false;
    return true;
}

UrlOpener& UrlOpener::Instance() {
    static UrlOpener opener;
    return opener;
}

bool UrlOpener::Open(std::string_view url) {
    const std::string address(url);
    if (!IsOpenableUrl(url)) {
        Log::Error("Url: refusing to open \"" + address + "\" (only plain https:// addresses)");
        return false;
    }
    mOpened.push_back(address);
    if (!mLaunch) {
        Log::Info("Url: would open " + address);
        return true;
    }
    // The opener runs in a grandchild so nothing is left for the game to reap: the child exits at once.
    const pid_t child = fork();
    if (child < 0) {
        Log::Error("Url: cannot start the system opener for " + address);
        return false;
    }
    if (child == 0) {
        if (fork() == 0) {
            char opener[] = "xdg-open";
            char* argv[] = {opener, const_cast<char*>(address.c_str()), nullptr};
            execvp(opener, argv);
            // _exit, unlike exit, keeps the forked copy from running the game's exit handlers and
            // flushing output buffers it inherited.
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Log::Info("Url: opened " + address);
    return true;
}

}  // namespace platform
