#pragma once

// One UDP socket that sends to a single peer and reads whatever arrives, saying who
// sent it. It is bound to the local address the peer is reached from (the loopback
// address for a peer on the machine itself), so that nothing else on the network can
// reach it; it is not connected, so that an answer from another port (or another address
// that reaches that one) is seen and can be named instead of being dropped unseen. It never blocks:
// every wait is a poll bounded by the caller's deadline, so a system that flags an error
// and then has nothing to read (Wine after an ICMP "port unreachable") cannot hang the
// caller.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace valdrake {

class UdpSocket {
  public:
    // Whether `host` is written as an IPv4 or IPv6 address. No names are looked up: that
    // would need the system's resolver (and with it shared libraries a statically linked
    // program cannot load).
    static bool IsAddress(const std::string& host);

    // A socket for talking to `host` (an address, see IsAddress) on `port`, bound to the
    // local address that reaches it and a port the system chooses. Throws std::system_error with
    // the system's error when the system gives no such socket.
    UdpSocket(const std::string& host, int port);
    ~UdpSocket();

    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Sends one datagram to the peer; false when the system refused it or cannot send it
    // now (a pending error report, a full buffer).
    bool send(std::string_view datagram);

    struct Readiness {
        enum class State { Ready, Interrupted, Nothing } state = State::Nothing;
        bool flagged = false;      // an error or hang-up flag was raised
        bool errorReport = false;  // the error flag in particular
    };
    // Waits at most `timeout` (and a millisecond) for something to read.
    Readiness wait(std::chrono::milliseconds timeout);

    struct Datagram {
        enum class Result { Received, NothingYet, Interrupted, Failed } result = Result::NothingYet;
        std::string data;
        bool fromPeer = false;  // from the peer's own address and port
        std::string fromHost;   // where it came from, as text
        int fromPort = 0;
    };
    // Takes one waiting datagram, at once. Failed is the system's report that nothing
    // listens at the peer's port.
    Datagram receive();

    // Reads the system's reports of undeliverable datagrams that queue up on the socket
    // (on Linux, after an error flag), which clears its error flag.
    void discardErrorReports();

  private:
    struct Native;
    std::unique_ptr<Native> native_;
};

}  // namespace valdrake
