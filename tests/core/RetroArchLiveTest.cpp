// The live client against a stand-in for RetroArch's network commands on 127.0.0.1:
// every answer and refusal RetroArch gives, lost datagrams and stray answers, and the
// strict form of every command the client sends.

#include "RetroArchLive.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <system_error>

#include "FakeRetroArch.h"
#include "StateError.h"
#include "TestFiles.h"

namespace valdrake {
namespace {

using Behaviour = test::FakeRetroArch::Behaviour;

class RetroArchLiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Player 1 score 1234, lives 3, Player 2 score 500, lives 2, as the game keeps them.
        fake_.setWram(0x1A9C, {0x34, 0x12});
        fake_.setWram(0x1AA0, {0x03});
        fake_.setWram(0x1ADC, {0x00, 0x05});
        fake_.setWram(0x1AE0, {0x02});
    }

    void TearDown() override {
        // Whatever happened, nothing the client sent was malformed.
        EXPECT_EQ(fake_.violations(), std::vector<std::string>{});
        for (const std::string& datagram : fake_.datagrams()) {
            EXPECT_EQ(datagram.find("CORE_RAM"), std::string::npos) << datagram;
            EXPECT_LE(datagram.size(), 2047u);
        }
    }

    RetroArchClient client() {
        return RetroArchClient({"127.0.0.1", fake_.port()}, std::chrono::milliseconds(150), 3);
    }

    // The message and reason of the StateError `action` throws.
    static std::string Outcome(const std::function<void()>& action) {
        try {
            action();
        } catch (const StateError& error) {
            return std::string(error.what()) +
                   (error.reason().empty() ? "" : " | " + error.reason());
        }
        return "no failure";
    }

    test::FakeRetroArch fake_;
};

TEST_F(RetroArchLiveTest, ReadsTheRunningGamesValuesAndWhatRuns) {
    RetroArchClient live = client();
    const LiveReading reading = ReadLivePlayerValues(live);
    EXPECT_EQ(reading.values, (PlayerValues{1234, 3, 500, 2}));
    EXPECT_EQ(reading.status.content, "Valdrake (USA)");
    EXPECT_EQ(reading.status.crc32, "5eed1234");
    EXPECT_FALSE(reading.status.paused);
    // One status and one read that covers all four values.
    EXPECT_EQ(fake_.datagrams(),
              (std::vector<std::string>{"GET_STATUS", "READ_CORE_MEMORY 7e1a9c 69"}));
}

TEST_F(RetroArchLiveTest, WritesAllValuesInOneDatagramThenReadsThemBack) {
    RetroArchClient live = client();
    WriteLivePlayerValues(live, PlayerValueEdits::All({9876, 54, 10, 7}));
    EXPECT_EQ(fake_.wram(0x1A9C), 0x76);
    EXPECT_EQ(fake_.wram(0x1A9D), 0x98);
    EXPECT_EQ(fake_.wram(0x1AA0), 0x54);
    EXPECT_EQ(fake_.wram(0x1ADC), 0x10);
    EXPECT_EQ(fake_.wram(0x1ADD), 0x00);
    // Player 2's lives go to their write address; the shown ones stay.
    EXPECT_EQ(fake_.wram(0x03F6), 0x07);
    EXPECT_EQ(fake_.wram(0x1AE0), 0x02);
    const std::vector<std::string> sent = fake_.datagrams();
    EXPECT_NE(std::find(sent.begin(), sent.end(),
                        "WRITE_CORE_MEMORY 7e1a9c 76 98\nWRITE_CORE_MEMORY 7e1aa0 54\n"
                        "WRITE_CORE_MEMORY 7e1adc 10 00\nWRITE_CORE_MEMORY 7e03f6 07"),
              sent.end());

    RechargeLiveHealth(live, Player::Two);
    EXPECT_EQ(fake_.wram(0x04BA), 0xFF);
    EXPECT_EQ(fake_.wram(0x044A), 0x00);
}

TEST_F(RetroArchLiveTest, EveryRefusalReadsAsAClearMessage) {
    const std::string target = "127.0.0.1:" + std::to_string(fake_.port());
    // Something answered, so the hint for silence would mislead.
    const std::string wrongAnswer =
        "Something on " + target + " answers, but not as RetroArch does";
    const std::string fromElsewhere =
        "An answer came from 127.0.0.1:" + std::to_string(fake_.otherPort()) + " instead of " +
        target + " | only answers from the address and port the commands go to are read";
    const struct {
        Behaviour behaviour;
        std::string read, write;
    } cases[] = {
        {Behaviour::Silent,
         "RetroArch does not answer on " + target +
             " \u2014 is network control enabled in its settings?",
         "RetroArch does not answer on " + target +
             " \u2014 is network control enabled in its settings?"},
        {Behaviour::Contentless, "RetroArch is running no game", "RetroArch is running no game"},
        {Behaviour::OtherSystem, "RetroArch is running a game of another system (mega_drive)",
         "RetroArch is running a game of another system (mega_drive)"},
        {Behaviour::NoMemoryMap, "Cannot read the running game | this core publishes no memory map",
         "Cannot read the running game | this core publishes no memory map"},
        {Behaviour::ReadOnly, "no failure",
         "Cannot write the running game | the running core does not let $7e1a9c be written"},
        {Behaviour::Garbage,
         wrongAnswer + " | it answered \"HTTP/1.1 400 Bad Request\\x0d\\x0aContent-Type: "
                       "text/html\\x0d\\x0a\\x0d\\x0a\\x01\\xff\" to GET_STATUS",
         wrongAnswer + " | it answered \"HTTP/1.1 400 Bad Request\\x0d\\x0aContent-Type: "
                       "text/html\\x0d\\x0a\\x0d\\x0a\\x01\\xff\" to GET_STATUS"},
        {Behaviour::OtherCommand,
         wrongAnswer + " | it answered \"READ_CORE_MEMORY 7e0000 00\" to GET_STATUS",
         wrongAnswer + " | it answered \"READ_CORE_MEMORY 7e0000 00\" to GET_STATUS"},
        {Behaviour::OtherAddress,
         wrongAnswer + " | it answered \"READ_CORE_MEMORY 7e1b9c 34 12 00 00 03 00 00 00 00 00 00 "
                       "00 \u2026\" to READ_CORE_MEMORY",
         wrongAnswer + " | it answered \"READ_CORE_MEMORY 7e1b9c 34 12 00 00 03 00 00 00 00 00 00 "
                       "00 \u2026\" to READ_CORE_MEMORY"},
        {Behaviour::OtherPort, fromElsewhere, fromElsewhere},
    };
    for (const auto& c : cases) {
        fake_.setBehaviour(c.behaviour);
        RetroArchClient live = client();
        EXPECT_EQ(Outcome([&] { ReadLivePlayerValues(live); }), c.read);
        EXPECT_EQ(Outcome([&] { WriteLivePlayerValues(live, {.player1Score = 1}); }), c.write);
    }
    EXPECT_EQ(fake_.wram(0x1A9C), 0x34);
}

TEST_F(RetroArchLiveTest, AnotherGameIsRefusedBeforeAnythingIsWritten) {
    fake_.setWram(0x1AA0, {0x1F});
    RetroArchClient live = client();
    // The digits are the game's, not the user's: the reason says whose they are.
    const std::string refusal =
        "'1F' is not a valid integer value | Player 1 lives of the game running in RetroArch "
        "(another game is probably running)";
    EXPECT_EQ(Outcome([&] { ReadLivePlayerValues(live); }), refusal);
    EXPECT_EQ(Outcome([&] { RechargeLiveHealth(live, Player::One); }), refusal);
    EXPECT_EQ(Outcome([&] { WriteLivePlayerValues(live, {.player2Score = 1}); }), refusal);
    EXPECT_EQ(fake_.wram(0x044A), 0x00);
    for (const std::string& datagram : fake_.datagrams()) {
        EXPECT_EQ(datagram.rfind("WRITE", 0), std::string::npos) << datagram;
    }
}

TEST_F(RetroArchLiveTest, LostDatagramsAreSentAgainAndStrayAnswersIgnored) {
    fake_.dropNext(2);
    fake_.sendStrayAnswers(true);
    RetroArchClient live = client();
    EXPECT_EQ(ReadLivePlayerValues(live).values, (PlayerValues{1234, 3, 500, 2}));
    WriteLivePlayerValues(live, {.player2Score = 4321});
    EXPECT_EQ(fake_.wram(0x1ADC), 0x21);
    EXPECT_EQ(fake_.wram(0x1ADD), 0x43);
}

TEST(RetroArchLive, NothingListeningAndHostsThatAreNotAddressesFailClearly) {
    int port = 0;
    {
        test::FakeRetroArch closed;  // take a free port, then let it go
        port = closed.port();
    }
    // The system answers each try with "port unreachable", which flags the socket with an
    // error and leaves nothing to read: every try ends as unanswered, none waits for ever
    // (the test's time limit in ctest catches a hang).
    for (const int attempts : {1, 3}) {
        RetroArchClient live({"127.0.0.1", port}, std::chrono::milliseconds(300), attempts);
        for (int call = 0; call < 2; ++call) {
            try {
                live.status();
                ADD_FAILURE() << "no failure";
            } catch (const StateError& error) {
                EXPECT_EQ(error.kind(), StateErrorKind::CannotOpen);
                EXPECT_EQ(std::string(error.what()),
                          "RetroArch does not answer on 127.0.0.1:" + std::to_string(port) +
                              " \u2014 is network control enabled in its settings?");
            }
        }
    }
    EXPECT_THROW(RetroArchClient({"retroarch.example", 55355}), StateError);
    EXPECT_THROW(RetroArchClient({"127.0.0.1", 70000}), StateError);
}

// A socket the system will not give (here: no file descriptor is left) is no fault of
// RetroArch's, and the message says what failed instead of sending the user to its
// settings.
TEST(RetroArchLive, ASocketTheSystemRefusesIsNamedAsSuch) {
#ifdef VALDRAKE_SANITIZED
    // The undefined-behaviour checker opens a pipe of its own to see whether an object's
    // memory can be read; with no descriptor left it takes every object for a bad one.
    GTEST_SKIP() << "needs a run without the sanitizers: it leaves no file descriptor free";
#endif
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest = ::open("/dev/null", O_RDONLY);  // the descriptor a socket would get
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
    std::optional<StateError> failure;
    try {
        RetroArchClient live({"127.0.0.1", 55355});
    } catch (const StateError& error) {
        failure = error;
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), StateErrorKind::CannotOpen);
    EXPECT_EQ(std::string(failure->what()), "Cannot open a network socket for RetroArch");
    // The system's reason, worded as every other reason of the program is (SystemError.h).
    EXPECT_EQ(failure->reason(), "too many open files");
}

// The local addresses of this process's UDP sockets of `family`, as text, but for those
// bound to `except` (the stand-in's own).
std::vector<std::string> LocalUdpAddresses(int family, const std::vector<int>& exceptPorts) {
    std::vector<std::string> found;
    for (int fd = 0; fd < 1024; ++fd) {
        int type = 0;
        socklen_t typeLength = sizeof type;
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_DGRAM ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.ss_family != family) {
            continue;
        }
        char text[INET6_ADDRSTRLEN] = "?";
        int port = 0;
        if (family == AF_INET) {
            const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(local);
            ::inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text);
            port = ntohs(ipv4.sin_port);
        } else {
            const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(local);
            ::inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text);
            port = ntohs(ipv6.sin6_port);
        }
        if (std::find(exceptPorts.begin(), exceptPorts.end(), port) == exceptPorts.end()) {
            found.push_back(text);
        }
    }
    return found;
}

// The client's socket is reached only where RetroArch is: on the machine itself for a
// target there, and otherwise at the one local address that leads to the target, never
// on every interface.
TEST_F(RetroArchLiveTest, TheClientsSocketListensOnlyWhereItsTargetIs) {
    const int ours[] = {fake_.port(), fake_.otherPort()};
    const std::vector<int> theFakes(std::begin(ours), std::end(ours));
    {
        RetroArchClient live = client();
        EXPECT_EQ(LocalUdpAddresses(AF_INET, theFakes), std::vector<std::string>{"127.0.0.1"});
        // Answers from another port of the machine are still seen, and named.
        fake_.setBehaviour(Behaviour::OtherPort);
        EXPECT_EQ(Outcome([&] { live.status(); }),
                  "An answer came from 127.0.0.1:" + std::to_string(fake_.otherPort()) +
                      " instead of 127.0.0.1:" + std::to_string(fake_.port()) +
                      " | only answers from the address and port the commands go to are read");
    }
    {
        RetroArchClient live({"localhost", 55355});
        EXPECT_EQ(LocalUdpAddresses(AF_INET, theFakes), std::vector<std::string>{"127.0.0.1"});
    }
    const int probe = ::socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 loopback6{};
    loopback6.sin6_family = AF_INET6;
    loopback6.sin6_addr = in6addr_loopback;
    const bool haveIpv6 =
        probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&loopback6), sizeof loopback6) == 0;
    if (probe >= 0) {
        ::close(probe);
    }
    if (haveIpv6) {
        RetroArchClient live({"::1", 55355});
        EXPECT_EQ(LocalUdpAddresses(AF_INET6, theFakes), std::vector<std::string>{"::1"});
    }
    {
        // Another machine (a documentation address): the local address that leads there,
        // or where none does, the loopback address; never any address at all.
        RetroArchClient live({"192.0.2.1", 55355});
        const std::vector<std::string> bound = LocalUdpAddresses(AF_INET, theFakes);
        ASSERT_EQ(bound.size(), 1u);
        EXPECT_NE(bound.front(), "0.0.0.0");
    }
}

TEST(RetroArchLive, WriteCommandsAreStrictlyFormed) {
    const RetroArchClient::Run runs[] = {{0x7E1A9C, {0x00, 0xFF}}, {0x7E03F6, {0x0A}}};
    EXPECT_EQ(RetroArchClient::WriteCommands(runs),
              "WRITE_CORE_MEMORY 7e1a9c 00 ff\nWRITE_CORE_MEMORY 7e03f6 0a");
}

// The real command-line tool against the stand-in.
class LiveCliTest : public RetroArchLiveTest {
  protected:
    std::pair<int, std::string> cli(const std::string& arguments) {
        const std::string out = dir_.path("out");
        const std::string command = std::string("'") + VALDRAKE_CLI_PATH + "' live --port " +
                                    std::to_string(fake_.port()) + " " + arguments + " >'" + out +
                                    "' 2>&1 </dev/null";
        const int raw = std::system(command.c_str());
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    }

    test::TempDir dir_;
};

TEST_F(LiveCliTest, ShowSetAndRechargeTheRunningGame) {
    auto [status, out] = cli("show --json");
    ASSERT_EQ(status, 0) << out;
    const auto json = nlohmann::json::parse(out);
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0].at("format"), "retroarch-live");
    EXPECT_EQ(json[0].at("content"), "Valdrake (USA)");
    EXPECT_EQ(json[0].at("crc32"), "5eed1234");
    EXPECT_EQ(json[0].at("p1_score"), 1234);
    EXPECT_EQ(json[0].at("p2_lives"), 2);

    std::tie(status, out) = cli("set --p1-score 0100 --p2-lives 9");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(fake_.wram(0x1A9C), 0x00);
    EXPECT_EQ(fake_.wram(0x1A9D), 0x01);
    EXPECT_EQ(fake_.wram(0x03F6), 0x09);
    std::tie(status, out) = cli("recharge 1");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(fake_.wram(0x044A), 0xFF);

    fake_.setWram(0x1A9C, {0x34, 0x1B});
    std::tie(status, out) = cli("show");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out,
              "valdrake-hacker-cli: '1B34' is not a valid integer value: Player 1 score of the "
              "game running in RetroArch (another game is probably running)\n");

    fake_.setBehaviour(Behaviour::Contentless);
    std::tie(status, out) = cli("show");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "valdrake-hacker-cli: RetroArch is running no game\n");
    std::tie(status, out) = cli("set --p1-lives 0x5");
    EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace valdrake
