#pragma once

// A stand-in for RetroArch's network command interface on 127.0.0.1, for the live
// client's tests: it answers GET_STATUS, READ_CORE_MEMORY and WRITE_CORE_MEMORY as
// RetroArch 1.14 does (one answer per command, several commands per datagram), holds
// 128 KiB of work RAM, and can be told to misbehave the ways RetroArch does. It keeps
// every datagram it received, and checks each against the strict form the client must
// use; a malformed WRITE_CORE_MEMORY does here what it does in RetroArch (zeros to the
// end of the region), so a test sees the damage too.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace valdrake::test {

class FakeRetroArch {
  public:
    enum class Behaviour {
        Playing,      // a SNES game runs
        Silent,       // network commands off: nothing answers
        Contentless,  // RetroArch runs no game
        OtherSystem,  // a game of another console runs
        NoMemoryMap,  // the core publishes no memory map
        ReadOnly,     // the core refuses writes
        // Something else answers:
        Garbage,       // a program that is not RetroArch, with text of its own
        OtherCommand,  // every command gets the answer to another command
        OtherAddress,  // reads are answered for another address than asked
        OtherPort,     // RetroArch's right answers, but sent from another port
    };

    FakeRetroArch();
    ~FakeRetroArch();
    FakeRetroArch(const FakeRetroArch&) = delete;
    FakeRetroArch& operator=(const FakeRetroArch&) = delete;

    int port() const { return port_; }
    // The port Behaviour::OtherPort answers from.
    int otherPort() const { return otherPort_; }

    void setBehaviour(Behaviour behaviour);
    // The next `count` datagrams are lost.
    void dropNext(int count);
    // Before each answer, a stray answer to some other command is sent first.
    void sendStrayAnswers(bool on);

    // Work RAM, bank $7E first: address 0x1A9C is $7E:1A9C.
    std::uint8_t wram(std::uint32_t address);
    void setWram(std::uint32_t address, std::vector<std::uint8_t> bytes);

    std::vector<std::string> datagrams();
    // Lines of received datagrams that RetroArch would have misread or that the client
    // must never send.
    std::vector<std::string> violations();

  private:
    void serve();
    std::string answer(const std::string& line);

    int socket_ = -1;
    int port_ = 0;
    int otherSocket_ = -1;  // another port on 127.0.0.1, for Behaviour::OtherPort
    int otherPort_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    Behaviour behaviour_ = Behaviour::Playing;
    int drop_ = 0;
    bool stray_ = false;
    std::vector<std::uint8_t> memory_;
    std::vector<std::string> datagrams_;
    std::vector<std::string> violations_;
    std::thread thread_;
};

}  // namespace valdrake::test
