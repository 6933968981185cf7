/*
 * Answers emulator-style memory commands over loopback UDP from a background thread, so that a
 * client can be tested without the real program. The constructor opens two sockets and then starts
 * the thread. It waits for a datagram, records it, splits it into lines and turns each line into
 * at most one reply, sent back to the sender. Test code steers and inspects the fake through the
 * public methods while the thread runs. One mutex guards the memory, the chosen behaviour and the
 * logs, and it is held while a datagram is worked through, so a setting never changes between two
 * of its lines.
 */
#include "FakeRetroArch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <stdexcept>

namespace valdrake::test {

namespace {

// These bus addresses bound the range as start and one past the end: 0x800000 - 0x7E0000 =
// 0x20000, the size given to memory_. A bus address becomes an index by subtracting kWramBus.
constexpr std::uint32_t kWramBus = 0x7E0000;
constexpr std::uint32_t kWramEnd = 0x800000;

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

namespace {

// A UDP socket on a free port of 127.0.0.1; returns its port.
int OpenLoopbackPort(int& handle) {
    handle = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The port stays zero here, which makes bind pick a free one; getsockname then reads back
    // which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (handle < 0 || ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot open a UDP port on 127.0.0.1");
    }
    return ntohs(address.sin_port);
}

}  // namespace

FakeRetroArch::FakeRetroArch() : memory_(0x20000, 0) {
    port_ = OpenLoopbackPort(socket_);
    otherPort_ = OpenLoopbackPort(otherSocket_);
    // Started last, because serve() uses the socket at once and a failure to open either port must
    // throw before a thread exists.
    thread_ = std::thread([this] { serve(); });
}

FakeRetroArch::~FakeRetroArch() {
    // The thread must have ended before its sockets are closed. It sees the flag after at most one
    // poll timeout, unless it is busy with a datagram.
    stop_ = true;
    thread_.join();
    ::close(socket_);
    ::close(otherSocket_);
}

void FakeRetroArch::setBehaviour(Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    behaviour_ = behaviour;
}

// Replaces any count still pending instead of adding to it.
void FakeRetroArch::dropNext(int count) {
    std::lock_guard lock(mutex_);
    drop_ = count;
}

void FakeRetroArch::sendStrayAnswers(bool on) {
    std::lock_guard lock(mutex_);
    stray_ = on;
}

// Takes an offset into memory_, not a bus address; 0x20000 or more throws std::out_of_range.
std::uint8_t FakeRetroArch::wram(std::uint32_t address) {
    std::lock_guard lock(mutex_);
    return memory_.at(address);
}

void FakeRetroArch::setWram(std::uint32_t address, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    std::copy(bytes.begin(), bytes.end(), memory_.begin() + address);
}

std::vector<std::string> FakeRetroArch::datagrams() {
    std::lock_guard lock(mutex_);
    return datagrams_;
}

std::vector<std::string> FakeRetroArch::violations() {
    std::lock_guard lock(mutex_);
    return violations_;
}

void FakeRetroArch::serve() {
    while (!stop_) {
        pollfd poll{socket_, POLLIN, 0};
        // The 20 ms timeout lets the loop look at stop_ again when nobody sends anything.
        if (::poll(&poll, 1, 20) <= 0) {
            continue;
        }
        char buffer[4096];
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = ::recvfrom(socket_, buffer, sizeof buffer, 0,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0) {
            continue;
        }
        const std::string datagram(buffer, static_cast<std::size_t>(received));
        std::vector<std::string> answers;
        int answerFrom = socket_;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the drop and silence checks, so datagrams() also shows those that
            // got no answer. Their commands are neither run nor checked for violations.
            datagrams_.push_back(datagram);
            if (drop_ > 0) {
                --drop_;
                continue;
            }
            if (behaviour_ == Behaviour::Silent) {
                continue;
            }
            if (behaviour_ == Behaviour::OtherPort) {
                answerFrom = otherSocket_;
            }
            std::size_t at = 0;
            // With <=, text after a final newline counts as a line even when empty: "GET_STATUS\n"
            // has 11 characters, so at becomes 11 and an empty line goes to answer(), which
            // normally logs it as a violation.
            while (at <= datagram.size()) {
                const std::size_t end = datagram.find('\n', at);
                const std::string line =
                    datagram.substr(at, end == std::string::npos ? std::string::npos : end - at);
                const std::string reply = answer(line);
                if (!reply.empty()) {
                    if (stray_) {
                        answers.push_back("READ_CORE_MEMORY 7e0000 00");
                    }
                    answers.push_back(reply);
                }
                if (end == std::string::npos) {
                    break;
                }
                at = end + 1;
            }
        }
        // Sent after the mutex is released, each reply as its own datagram.
        for (const std::string& reply : answers) {
            ::sendto(answerFrom, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                     fromLength);
        }
    }
}

// Called with the mutex held.
std::string FakeRetroArch::answer(const std::string& line) {
    // regex_match must cover the whole line, so upper-case hex, doubled spaces, a length with a
    // leading zero or trailing text all fall through to the violations.
    static const std::regex kRead("READ_CORE_MEMORY (7[ef][0-9a-f]{4}) ([1-9][0-9]*)");
    static const std::regex kWrite("WRITE_CORE_MEMORY (7[ef][0-9a-f]{4})((?: [0-9a-f]{2})+)");
    std::smatch match;
    if (behaviour_ == Behaviour::Garbage) {
        // What a web server would say to a line it cannot parse, in part.
        return "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\n\r\n\x01\xff";
    }
    if (behaviour_ == Behaviour::OtherCommand) {
        return line == "GET_STATUS" ? "READ_CORE_MEMORY 7e0000 00"
                                    : "GET_STATUS PLAYING super_nes,Valdrake (USA),crc32=5eed1234";
    }
    if (line == "GET_STATUS") {
        switch (behaviour_) {
            case Behaviour::Contentless:
                return "GET_STATUS CONTENTLESS";
            case Behaviour::OtherSystem:
                return "GET_STATUS PLAYING mega_drive,sonic,crc32=0badf00d";
            default:
                return "GET_STATUS PLAYING super_nes,Valdrake (USA),crc32=5eed1234";
        }
    }
    if (std::regex_match(line, match, kRead)) {
        const std::uint32_t address = std::stoul(match[1], nullptr, 16);
        const std::size_t length = std::stoul(match[2]);
        // Only the address in the reply is shifted; the bytes still come from the address asked
        // for.
        std::string reply = "READ_CORE_MEMORY " +
                            Hex(behaviour_ == Behaviour::OtherAddress ? address + 0x100 : address);
        if (behaviour_ == Behaviour::NoMemoryMap) {
            return reply + " -1 no memory map defined";
        }
        // The last byte may be read but not passed: 7fffff with length 1 gives 0x800000 and is
        // answered, with length 2 it is refused.
        if (address + length > kWramEnd) {
            return reply + " -1 no data for descriptor";
        }
        for (std::size_t i = 0; i < length; ++i) {
            char text[4];
            std::snprintf(text, sizeof text, " %02x", memory_[address - kWramBus + i]);
            reply += text;
        }
        return reply;
    }
    if (std::regex_match(line, match, kWrite)) {
        const std::uint32_t address = std::stoul(match[1], nullptr, 16);
        const std::string bytes = match[2];
        const std::string reply = "WRITE_CORE_MEMORY " + Hex(address);
        if (behaviour_ == Behaviour::NoMemoryMap) {
            return reply + " -1 no memory map defined";
        }
        if (behaviour_ == Behaviour::ReadOnly) {
            return reply + " -1 descriptor data is readonly";
        }
        // Each byte takes three characters, a space and two digits: " 0a ff" has 6, so 2 bytes,
        // with digits at 1 and 4.
        const std::size_t count = bytes.size() / 3;
        for (std::size_t i = 0; i < count; ++i) {
            memory_[address - kWramBus + i] =
                static_cast<std::uint8_t>(std::stoul(bytes.substr(i * 3 + 1, 2), nullptr, 16));
        }
        return reply + " " + std::to_string(count);
    }
    violations_.push_back(line);
    // The command and its space take 18 characters and the address 6, so a line over 24 has
    // something after the address.
    if (line.rfind("WRITE_CORE_MEMORY ", 0) == 0 && line.size() > 24) {
        // What RetroArch does with a write it misreads: zeros to the end of the region.
        const std::uint32_t address = std::stoul(line.substr(18, 6), nullptr, 16);
        if (address >= kWramBus && address < kWramEnd) {
            std::fill(memory_.begin() + (address - kWramBus), memory_.end(), 0);
        }
    }
    // A malformed command gets no answer at all.
    return {};
}

}  // namespace valdrake::test
