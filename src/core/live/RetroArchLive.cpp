#include "RetroArchLive.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>

#include "SaveStateLayout.h"
#include "StateError.h"
#include "SystemError.h"
#include "UdpSocket.h"

namespace valdrake {

namespace {

// Work RAM on the SNES bus: bank $7E (and $7F).
constexpr std::uint32_t kWramBus = 0x7E0000;

// RetroArch reads one datagram of up to 2047 bytes and cuts the rest silently.
constexpr std::size_t kLargestCommand = 2047;

std::string Hex6(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(address & 0xFFFFFF));
    return text;
}

// How RetroArch echoes an address: lower-case hex without leading zeros.
std::string Echoed(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(address & 0xFFFFFF));
    return text;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t end = line.find(' ', at);
        const std::size_t stop = end == std::string::npos ? line.size() : end;
        if (stop > at) {
            words.push_back(line.substr(at, stop - at));
        }
        at = stop + 1;
    }
    return words;
}

bool ParseHexByte(const std::string& word, std::uint8_t& byte) {
    if (word.empty() || word.size() > 2 ||
        word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    byte = static_cast<std::uint8_t>(std::stoul(word, nullptr, 16));
    return true;
}

// What RetroArch's "-1 <text>" answers mean for the player.
std::string ExplainRefusal(const std::string& text, std::uint32_t address) {
    if (text.find("no memory map") != std::string::npos) {
        return "this core publishes no memory map";
    }
    if (text.find("readonly") != std::string::npos) {
        return "the running core does not let $" + Hex6(address) + " be written";
    }
    if (text.find("no data for descriptor") != std::string::npos ||
        text.find("no descriptor") != std::string::npos) {
        return "the running core has no memory at $" + Hex6(address);
    }
    return "RetroArch answered: " + text;
}

}  // namespace

std::string LiveEndpoint::describe() const {
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// ---- the exchange: every command goes to RetroArch's address and port through one UDP
// socket (UdpSocket.h), and only answers from there are read. ----

namespace {

[[noreturn]] void ThrowNoAnswer(const LiveEndpoint& endpoint) {
    throw StateError(StateErrorKind::CannotOpen,
                     "RetroArch does not answer on " + endpoint.describe() +
                         " \u2014 is network control enabled in its settings?");
}

// The socket itself could not be made: no fault of RetroArch's, so the message does not
// send the user to its settings. The reason is the system's, in the program's words.
[[noreturn]] void ThrowNoSocket(const std::system_error& error) {
    throw StateError(StateErrorKind::CannotOpen, "Cannot open a network socket for RetroArch",
                     ReasonOf(error.code()));
}

// An answer as the user may read it: printable characters as they are, others as \xNN,
// and cut short when long.
std::string Printable(const std::string& text) {
    constexpr std::size_t kShown = 60;
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    return text.size() > kShown ? shown + "\u2026" : shown;
}

}  // namespace

RetroArchClient::RetroArchClient(LiveEndpoint endpoint, std::chrono::milliseconds timeout,
                                 int attempts)
    : endpoint_(std::move(endpoint)), timeout_(timeout), attempts_(std::max(1, attempts)) {
    if (endpoint_.port <= 0 || endpoint_.port > 65535) {
        throw StateError(StateErrorKind::CannotOpen,
                         "Port " + std::to_string(endpoint_.port) + " is not a valid port");
    }
    // Addresses only, no names: the user who points this at another machine knows its
    // address.
    const std::string host = endpoint_.host == "localhost" ? "127.0.0.1" : endpoint_.host;
    if (!UdpSocket::IsAddress(host)) {
        throw StateError(
            StateErrorKind::CannotOpen,
            "The host " + endpoint_.host + " is not an IP address (for example 127.0.0.1 or ::1)");
    }
    try {
        socket_ = std::make_unique<UdpSocket>(host, endpoint_.port);
    } catch (const std::system_error& error) {
        ThrowNoSocket(error);
    }
}

RetroArchClient::~RetroArchClient() = default;

std::vector<std::string> RetroArchClient::exchange(
    const std::string& datagram, const std::vector<std::string>& expectedPrefixes) {
    if (datagram.size() > kLargestCommand) {
        throw StateError(StateErrorKind::WriteFailed, "A command for RetroArch is too long");
    }
    std::vector<std::string> replies(expectedPrefixes.size());
    std::vector<bool> answered(expectedPrefixes.size(), false);
    const auto missing = [&] { return std::count(answered.begin(), answered.end(), false) > 0; };
    // What came instead of the answers, for the message when they never come.
    std::optional<std::string> unfitting;  // from RetroArch's address, fitting no command
    std::optional<std::string> elsewhere;  // the first other address and port that answered
    const auto overallDeadline = std::chrono::steady_clock::now() + timeout_ * attempts_;
    for (int attempt = 0; attempt < attempts_ && missing(); ++attempt) {
        if (!socket_->send(datagram)) {
            // Refused or not sendable now (a pending error report, a full buffer): this
            // try has no answer.
            continue;
        }
        const auto deadline =
            std::min(overallDeadline, std::chrono::steady_clock::now() + timeout_);
        bool tryOver = false;
        while (missing() && !tryOver) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            const UdpSocket::Readiness readiness = socket_->wait(left);
            if (readiness.state == UdpSocket::Readiness::State::Interrupted) {
                continue;
            }
            if (readiness.state == UdpSocket::Readiness::State::Nothing) {
                break;
            }
            // Take the datagrams waiting (a bounded number, so that a flood cannot hold
            // this past the deadline); the socket never blocks, so "nothing yet" comes
            // back at once.
            bool received = false;
            for (int taken = 0; taken < 64; ++taken) {
                UdpSocket::Datagram answer = socket_->receive();
                if (answer.result == UdpSocket::Datagram::Result::Interrupted) {
                    continue;
                }
                if (answer.result == UdpSocket::Datagram::Result::Failed) {
                    // The system's report that nothing listens there.
                    tryOver = true;
                }
                if (answer.result != UdpSocket::Datagram::Result::Received) {
                    break;
                }
                received = true;
                if (!answer.fromPeer) {
                    // Never read: only RetroArch's own address and port are trusted.
                    if (!elsewhere) {
                        elsewhere = LiveEndpoint{answer.fromHost, answer.fromPort}.describe();
                    }
                    continue;
                }
                std::string text = std::move(answer.data);
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
                    text.pop_back();
                }
                bool fits = false;
                for (std::size_t i = 0; i < expectedPrefixes.size(); ++i) {
                    if (!answered[i] && text.rfind(expectedPrefixes[i], 0) == 0) {
                        replies[i] = text.substr(expectedPrefixes[i].size());
                        answered[i] = true;
                        fits = true;
                        break;
                    }
                }
                // A late answer to an earlier try is dropped; it only matters when the
                // answers this command needs never come.
                if (!fits && !unfitting) {
                    unfitting = text;
                }
            }
            // An error or hang-up flag with nothing to read: no answer to this try.
            if (!received && readiness.flagged) {
                tryOver = true;
            }
            if (readiness.errorReport) {
                socket_->discardErrorReports();
            }
        }
    }
    if (!missing()) {
        return replies;
    }
    if (unfitting) {
        throw StateError(
            StateErrorKind::CannotOpen,
            "Something on " + endpoint_.describe() + " answers, but not as RetroArch does",
            "it answered \"" + Printable(*unfitting) + "\" to " +
                datagram.substr(0, datagram.find(' ')));
    }
    if (elsewhere) {
        throw StateError(
            StateErrorKind::CannotOpen,
            "An answer came from " + *elsewhere + " instead of " + endpoint_.describe(),
            "only answers from the address and port the commands go to are read");
    }
    ThrowNoAnswer(endpoint_);
}

LiveStatus RetroArchClient::status() {
    const std::string reply = exchange("GET_STATUS", {"GET_STATUS "})[0];
    const std::size_t space = reply.find(' ');
    const std::string state = reply.substr(0, space);
    if (state == "CONTENTLESS") {
        throw StateError(StateErrorKind::CannotOpen, "RetroArch is running no game");
    }
    if ((state != "PLAYING" && state != "PAUSED") || space == std::string::npos) {
        throw StateError(StateErrorKind::CannotOpen,
                         "RetroArch on " + endpoint_.describe() +
                             " gave a status this "
                             "program does not know",
                         reply);
    }
    LiveStatus status;
    status.paused = state == "PAUSED";
    const std::string rest = reply.substr(space + 1);
    const std::size_t firstComma = rest.find(',');
    const std::size_t crcAt = rest.rfind(",crc32=");
    status.system = rest.substr(0, firstComma);
    if (firstComma != std::string::npos && crcAt != std::string::npos && crcAt >= firstComma) {
        status.content = rest.substr(firstComma + 1, crcAt - firstComma - 1);
        status.crc32 = rest.substr(crcAt + 7);
    } else if (firstComma != std::string::npos) {
        status.content = rest.substr(firstComma + 1);
    }
    if (status.system != "super_nes") {
        throw StateError(StateErrorKind::CannotOpen,
                         "RetroArch is running a game of another system (" + status.system + ")");
    }
    return status;
}

std::vector<std::uint8_t> RetroArchClient::read(std::uint32_t address, std::size_t length) {
    // The answer repeats the command and spells each byte in three characters.
    if (length == 0 || length > 600) {
        throw StateError(StateErrorKind::ReadFailed, "Cannot read " + std::to_string(length) +
                                                         " bytes of the running game at once");
    }
    const std::string command = "READ_CORE_MEMORY " + Hex6(address) + " " + std::to_string(length);
    const std::string reply = exchange(command, {"READ_CORE_MEMORY " + Echoed(address) + " "})[0];
    const std::vector<std::string> words = Words(reply);
    if (!words.empty() && words[0] == "-1") {
        const std::string text = reply.substr(std::min(reply.size(), reply.find("-1") + 3));
        throw StateError(StateErrorKind::ReadFailed, "Cannot read the running game",
                         ExplainRefusal(text, address));
    }
    std::vector<std::uint8_t> bytes;
    for (const std::string& word : words) {
        std::uint8_t byte = 0;
        if (!ParseHexByte(word, byte)) {
            throw StateError(StateErrorKind::ReadFailed, "Cannot read the running game",
                             "RetroArch answered: " + reply);
        }
        bytes.push_back(byte);
    }
    if (bytes.size() != length) {
        throw StateError(StateErrorKind::ReadFailed, "Cannot read the running game",
                         "RetroArch gave " + std::to_string(bytes.size()) + " of " +
                             std::to_string(length) + " bytes at $" + Hex6(address));
    }
    return bytes;
}

std::string RetroArchClient::WriteCommands(std::span<const Run> runs) {
    std::string datagram;
    for (const Run& run : runs) {
        if (!datagram.empty()) {
            datagram += '\n';
        }
        datagram += "WRITE_CORE_MEMORY " + Hex6(run.address);
        for (const std::uint8_t byte : run.bytes) {
            char text[4];
            std::snprintf(text, sizeof text, " %02x", byte);
            datagram += text;
        }
    }
    return datagram;
}

void RetroArchClient::write(std::span<const Run> runs) {
    std::vector<std::string> prefixes;
    for (const Run& run : runs) {
        if (run.bytes.empty()) {
            throw StateError(StateErrorKind::WriteFailed,
                             "Nothing to write at $" + Hex6(run.address));
        }
        prefixes.push_back("WRITE_CORE_MEMORY " + Echoed(run.address) + " ");
    }
    const std::vector<std::string> replies = exchange(WriteCommands(runs), prefixes);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string& reply = replies[i];
        if (reply.rfind("-1", 0) == 0) {
            throw StateError(StateErrorKind::WriteFailed, "Cannot write the running game",
                             ExplainRefusal(reply.substr(std::min<std::size_t>(reply.size(), 3)),
                                            runs[i].address));
        }
        if (reply != std::to_string(runs[i].bytes.size())) {
            throw StateError(StateErrorKind::WriteFailed, "Cannot write the running game",
                             "RetroArch wrote " + reply + " of " +
                                 std::to_string(runs[i].bytes.size()) + " bytes at $" +
                                 Hex6(runs[i].address));
        }
    }
}

// ---- the player values ----

namespace {

// The values lie close together: one read covers them all.
std::vector<unsigned> ReadItems(RetroArchClient& client, std::span<const LayoutItem* const> items) {
    std::uint32_t first = UINT32_MAX, end = 0;
    for (const LayoutItem* item : items) {
        first = std::min(first, item->wramAddress);
        end = std::max(end, item->wramAddress + static_cast<std::uint32_t>(item->width));
    }
    const std::vector<std::uint8_t> bytes = client.read(kWramBus + first, end - first);
    std::vector<unsigned> values;
    for (const LayoutItem* item : items) {
        const std::size_t at = item->wramAddress - first;
        values.push_back(bytes[at] | (item->width == 2 ? unsigned{bytes[at + 1]} << 8 : 0u));
    }
    return values;
}

RetroArchClient::Run RunOf(const LayoutItem& item, unsigned value) {
    RetroArchClient::Run run{kWramBus + item.wramAddress, {}};
    for (int i = 0; i < item.width; ++i) {
        run.bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return run;
}

void WriteAndCheck(RetroArchClient& client, std::span<const RawField> fields) {
    std::vector<RetroArchClient::Run> runs;
    for (const RawField& field : fields) {
        runs.push_back(RunOf(*field.item, field.value));
    }
    client.write(runs);
    // Read back what the game now holds at the written addresses.
    for (const RawField& field : fields) {
        const LayoutItem* one[] = {field.item};
        if (ReadItems(client, one)[0] != field.value) {
            throw StateError(StateErrorKind::WriteFailed, "Cannot write the running game",
                             "the game holds other values at $" +
                                 Hex6(kWramBus + field.item->wramAddress) + " than were written");
        }
    }
}

}  // namespace

LiveReading ReadLivePlayerValues(RetroArchClient& client) {
    LiveReading reading;
    reading.status = client.status();
    // The digits come from the game's memory, not from the user: a value that is not
    // packed decimal is named as the running game's.
    reading.values =
        DecodePlayerValues(ReadItems(client, kPlayerValueItems),
                           "the game running in RetroArch (another game is probably running)");
    return reading;
}

void WriteLivePlayerValues(RetroArchClient& client, const PlayerValueEdits& edits) {
    const std::vector<RawField> fields = EncodePlayerValueEdits(edits);
    if (fields.empty()) {
        return;
    }
    // The game must be this one: its values read as packed decimal.
    (void)ReadLivePlayerValues(client);
    WriteAndCheck(client, fields);
}

void RechargeLiveHealth(RetroArchClient& client, Player player) {
    const RawField health = HealthRefill(player);
    (void)ReadLivePlayerValues(client);
    WriteAndCheck(client, std::span(&health, 1));
}

}  // namespace valdrake
