/*
 * Exchanges datagrams with one peer over a non-blocking, unconnected UDP socket, with Winsock and
 * POSIX differences folded into a few helpers of the same names. The constructor parses the peer's
 * address, finds the local address that leads to it with a short-lived probe socket, and binds the
 * real socket there. The peer address kept in Native then serves twice: as the destination of each
 * send, and as the measure for whether a received datagram came from the peer. A caller normally
 * sends, waits for readiness, and then receives; on Linux it drains the error queue when the wait
 * shows an error report.
 */
#include "UdpSocket.h"

#include <array>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace valdrake {

namespace {

#ifdef _WIN32
using NativeSocket = SOCKET;
constexpr NativeSocket kNoSocket = INVALID_SOCKET;

// The static's initialiser runs WSAStartup once per process, even with several threads. Its result
// is not passed on, so a failed start shows only in the socket calls that follow.
void StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

int LastSocketError() {
    return WSAGetLastError();
}

void CloseSocket(NativeSocket handle) {
    closesocket(handle);
}

bool MakeNonBlocking(NativeSocket handle) {
    u_long on = 1;
    return ioctlsocket(handle, FIONBIO, &on) == 0;
}

// Read straight after the failed recvfrom, before another socket call can replace the error code.
// Whatever is neither "would block" nor "interrupted" counts as Failed.
UdpSocket::Datagram::Result LastReceiveError() {
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
        return UdpSocket::Datagram::Result::NothingYet;
    }
    return error == WSAEINTR ? UdpSocket::Datagram::Result::Interrupted
                             : UdpSocket::Datagram::Result::Failed;
}
#else
using NativeSocket = int;
constexpr NativeSocket kNoSocket = -1;

void StartWinsock() {}

int LastSocketError() {
    return errno;
}

void CloseSocket(NativeSocket handle) {
    ::close(handle);
}

bool MakeNonBlocking(NativeSocket handle) {
    const int flags = ::fcntl(handle, F_GETFL, 0);
    return flags >= 0 && ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

UdpSocket::Datagram::Result LastReceiveError() {
    // POSIX allows these two codes to differ, so both are tested.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        return UdpSocket::Datagram::Result::NothingYet;
    }
    return errno == EINTR ? UdpSocket::Datagram::Result::Interrupted
                          : UdpSocket::Datagram::Result::Failed;
}
#endif

// Fills `address` with `host` and `port`; false when `host` is no IP address.
bool ToAddress(const std::string& host, int port, sockaddr_storage& address, socklen_t& length) {
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, host.c_str(), &ipv4->sin_addr) == 1) {
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in);
        return true;
    }
    if (inet_pton(AF_INET6, host.c_str(), &ipv6->sin6_addr) == 1) {
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// The loopback address of the peer's family, with port 0.
sockaddr_storage LoopbackLike(const sockaddr_storage& peer) {
    sockaddr_storage local{};
    local.ss_family = peer.ss_family;
    if (peer.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in&>(local).sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else {
        reinterpret_cast<sockaddr_in6&>(local).sin6_addr.s6_addr[15] = 1;  // ::1
    }
    return local;
}

// The local address the system sends to `peer` from, with port 0: asked of a socket
// connected for that only (a connected socket would drop the answers from any other
// port, which the caller wants to see and name). Where no route leads to the peer,
// nothing can be sent there anyway: the loopback address, which nobody outside reaches.
sockaddr_storage LocalAddressFor(const sockaddr_storage& peer, socklen_t peerLength) {
    sockaddr_storage local = LoopbackLike(peer);
    const NativeSocket probe = ::socket(peer.ss_family, SOCK_DGRAM, 0);
    if (probe == kNoSocket) {
        return local;
    }
    sockaddr_storage found{};
    socklen_t foundLength = sizeof found;
    // Connecting a UDP socket sends nothing; it only makes the system pick a route and a local
    // address, which getsockname then reads. If either call fails, the loopback address set above
    // stays.
    if (::connect(probe, reinterpret_cast<const sockaddr*>(&peer), static_cast<int>(peerLength)) ==
            0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&found), &foundLength) == 0 &&
        found.ss_family == peer.ss_family) {
        // The address found carries the port the system gave the probe. Zeroing it leaves the
        // address alone and lets the later bind get a port of its own.
        local = found;
        if (local.ss_family == AF_INET) {
            reinterpret_cast<sockaddr_in&>(local).sin_port = 0;
        } else {
            reinterpret_cast<sockaddr_in6&>(local).sin6_port = 0;
        }
    }
    CloseSocket(probe);
    return local;
}

}  // namespace

// Keeps the platform's socket types out of the header. The handle stays kNoSocket until the
// constructor has succeeded, and peerLength also fits the local address, which has the same
// family.
struct UdpSocket::Native {
    NativeSocket handle = kNoSocket;
    sockaddr_storage peer{};
    socklen_t peerLength = 0;

    bool isPeer(const sockaddr_storage& from) const {
        // The family decides which structure the casts below may read, so it is compared first.
        // Ports and addresses are both in network order and need no conversion. The structures are
        // not compared whole, since other fields, such as the IPv6 flow information, may differ
        // for the same sender.
        if (from.ss_family != peer.ss_family) {
            return false;
        }
        if (peer.ss_family == AF_INET) {
            const auto& a = reinterpret_cast<const sockaddr_in&>(from);
            const auto& b = reinterpret_cast<const sockaddr_in&>(peer);
            return a.sin_port == b.sin_port &&
                   std::memcmp(&a.sin_addr, &b.sin_addr, sizeof a.sin_addr) == 0;
        }
        const auto& a = reinterpret_cast<const sockaddr_in6&>(from);
        const auto& b = reinterpret_cast<const sockaddr_in6&>(peer);
        return a.sin6_port == b.sin6_port &&
               std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0;
    }
};

bool UdpSocket::IsAddress(const std::string& host) {
    StartWinsock();
    sockaddr_storage address{};
    socklen_t length = 0;
    return ToAddress(host, 0, address, length);
}

UdpSocket::UdpSocket(const std::string& host, int port) : native_(std::make_unique<Native>()) {
    StartWinsock();
    sockaddr_storage& address = native_->peer;
    if (!ToAddress(host, port, address, native_->peerLength)) {
        throw std::system_error(std::make_error_code(std::errc::address_not_available));
    }
    // Only the local address the peer is reached from, and a port the system chooses:
    // nothing outside the machine can reach a socket that talks to the machine itself.
    const sockaddr_storage local = LocalAddressFor(address, native_->peerLength);
    const NativeSocket handle = ::socket(address.ss_family, SOCK_DGRAM, 0);
    if (handle == kNoSocket) {
        throw std::system_error(LastSocketError(), std::system_category());
    }
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&local),
               static_cast<int>(native_->peerLength)) != 0 ||
        !MakeNonBlocking(handle)) {
        // The error is saved before closing, because the close may overwrite it.
        const int error = LastSocketError();
        CloseSocket(handle);
        throw std::system_error(error, std::system_category());
    }
#ifdef __linux__
    // Have the system report "port unreachable" on this unconnected socket too, so that
    // an absent peer is known at once rather than after every wait.
    const int on = 1;
    if (address.ss_family == AF_INET) {
        ::setsockopt(handle, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    } else {
        ::setsockopt(handle, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
    }
#endif
    // Stored last: a constructor that throws runs no destructor, so until here each failure path
    // must close the handle itself.
    native_->handle = handle;
}

UdpSocket::~UdpSocket() {
    if (native_->handle != kNoSocket) {
        CloseSocket(native_->handle);
    }
}

bool UdpSocket::send(std::string_view datagram) {
    // The result is a byte count, so an empty datagram that was sent gives 0 and still counts as
    // success.
    return ::sendto(native_->handle, datagram.data(), static_cast<int>(datagram.size()), 0,
                    reinterpret_cast<const sockaddr*>(&native_->peer),
                    static_cast<int>(native_->peerLength)) >= 0;
}

UdpSocket::Readiness UdpSocket::wait(std::chrono::milliseconds timeout) {
    Readiness readiness;
#ifdef _WIN32
    WSAPOLLFD poll{native_->handle, POLLIN, 0};
    const int ready = WSAPoll(&poll, 1, static_cast<INT>(timeout.count()) + 1);
#else
    pollfd poll{native_->handle, POLLIN, 0};
    // The added millisecond turns a timeout of 0 into a wait of up to 1 ms, and 250 into 251. An
    // interrupted wait is reported rather than resumed, leaving the caller to work out the time
    // that remains.
    const int ready = ::poll(&poll, 1, static_cast<int>(timeout.count()) + 1);
    if (ready < 0 && errno == EINTR) {
        readiness.state = Readiness::State::Interrupted;
        return readiness;
    }
#endif
    // A timeout gives 0 and a failed poll a negative number; both leave the default state,
    // Nothing.
    if (ready <= 0) {
        return readiness;
    }
    readiness.state = Readiness::State::Ready;
    // Ready can mean that only an error flag was raised, with no datagram to read. POLLERR sets
    // both fields, POLLHUP only flagged.
    readiness.flagged = (poll.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    readiness.errorReport = (poll.revents & POLLERR) != 0;
    return readiness;
}

UdpSocket::Datagram UdpSocket::receive() {
    Datagram datagram;
    // The buffer bounds what one call can return: a datagram of 5000 bytes is cut to 4096 on POSIX
    // systems, while Winsock reports an error, which becomes Failed.
    std::array<char, 4096> buffer{};
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const auto length = ::recvfrom(native_->handle, buffer.data(), static_cast<int>(buffer.size()),
                                   0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // Only a negative length is an error; 0 is a valid empty datagram and is returned as Received
    // with empty data.
    if (length < 0) {
        datagram.result = LastReceiveError();
        return datagram;
    }
    datagram.result = Datagram::Result::Received;
    datagram.data.assign(buffer.data(), static_cast<std::size_t>(length));
    datagram.fromPeer = native_->isPeer(from);
    // Large enough for either family's text. The "?" remains as the host if the sender's family is
    // neither IPv4 nor IPv6.
    char text[INET6_ADDRSTRLEN] = "?";
    if (from.ss_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(from);
        inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text);
        datagram.fromPort = ntohs(ipv4.sin_port);
    } else if (from.ss_family == AF_INET6) {
        const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(from);
        inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text);
        datagram.fromPort = ntohs(ipv6.sin6_port);
    }
    datagram.fromHost = text;
    return datagram;
}

void UdpSocket::discardErrorReports() {
#ifdef __linux__
    // Each recvmsg takes one report off the error queue, and its content is ignored. MSG_DONTWAIT
    // makes an empty queue end the loop through the failure return, and the limit of 64 keeps a
    // steady flow of new reports from holding the caller here.
    for (int i = 0; i < 64; ++i) {
        char data[256];
        char control[512];
        iovec part{data, sizeof data};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (::recvmsg(native_->handle, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
            return;
        }
    }
#endif
}

}  // namespace valdrake
