#pragma once
// A loopback socket that listens and never accepts: the kernel completes the TCP handshake, and nothing ever
// answers. What a hung backend looks like to a client, for time-out tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tools {

class SilentServer {
  public:
    SilentServer() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (mFd < 0 || ::bind(mFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(mFd, 64) != 0)
            return;
        socklen_t length = sizeof addr;
        if (::getsockname(mFd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            mPort = ntohs(addr.sin_port);
    }
    ~SilentServer() {
        if (mFd >= 0) ::close(mFd);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // 0 when the socket could not be set up.
    int Port() const { return mPort; }

  private:
    int mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int mPort = 0;
};

}  // namespace tools
