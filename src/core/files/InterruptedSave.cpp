#include "InterruptedSave.h"

#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

#include "StateError.h"
#include "StateSizeLimit.h"

namespace valdrake {

namespace {

std::string DigestText(std::uint64_t digest) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
    return text;
}

}  // namespace

std::vector<std::uint8_t> CurrentContent(ExclusiveFile& file) {
    const std::uint64_t size = file.currentSize();
    if (size > kMaxStateSize) {
        throw StateError(StateErrorKind::NotASaveState,
                         "The file " + file.path() + " is too large to be a save state");
    }
    std::vector<std::uint8_t> content(static_cast<std::size_t>(size));
    content.resize(file.readAt(0, content));
    return content;
}

std::string NoteOf(std::uint64_t size, std::uint64_t digest, std::span<const ByteWrite> writes,
                   std::span<const std::uint8_t> replaced) {
    std::string note = "v1 " + std::to_string(size) + ' ' + DigestText(digest);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        note += ' ' + std::to_string(writes[i].offset) + '=' + std::to_string(replaced[i]) + ':' +
                std::to_string(writes[i].value);
    }
    return note;
}

SaveProgress JudgeInterruptedSave(std::span<const std::uint8_t> now,
                                  std::span<const std::uint8_t> before,
                                  std::span<const ByteWrite> writes) {
    if (now.size() != before.size()) {
        return SaveProgress::OtherWriter;
    }
    std::vector<bool> written(now.size(), false);
    std::size_t landed = 0;    // bytes of the save that are in and change something
    std::size_t changing = 0;  // bytes of the save that change something
    for (const ByteWrite& write : writes) {
        if (write.offset >= now.size()) {
            return SaveProgress::OtherWriter;
        }
        const auto at = static_cast<std::size_t>(write.offset);
        written[at] = true;
        if (now[at] == write.value && now[at] != before[at]) {
            ++landed;
        } else if (now[at] != before[at]) {
            return SaveProgress::OtherWriter;  // neither old nor new: another program wrote here
        }
        changing += before[at] != write.value ? 1 : 0;
    }
    for (std::size_t at = 0; at < now.size(); ++at) {
        if (!written[at] && now[at] != before[at]) {
            return SaveProgress::OtherWriter;
        }
    }
    if (landed == 0) {
        return SaveProgress::Untouched;
    }
    return landed < changing ? SaveProgress::Part : SaveProgress::Whole;
}

namespace {

// Undoes what a stopped save left, as its note on the file tells (see NoteOf), with the
// lock of `file` (open for writing) held. A note that does not read, or a state changed
// since in any byte but the save's own, is left as it is.
std::vector<std::string> RepairFromNote(ExclusiveFile& file, const std::string& note) {
    std::istringstream in(note);
    std::string version, digestText;
    std::uint64_t size = 0;
    if (!(in >> version >> size >> digestText) || version != "v1") {
        return {};
    }
    const std::vector<std::uint8_t> now = CurrentContent(file);
    if (now.size() != size) {
        return {};
    }
    std::vector<std::uint8_t> before = now;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> olds;
    std::vector<ByteWrite> writes;
    for (std::string item; in >> item;) {
        unsigned long long offset = 0;
        unsigned old = 0, value = 0;
        if (std::sscanf(item.c_str(), "%llu=%u:%u", &offset, &old, &value) != 3 || old > 0xFF ||
            value > 0xFF || offset >= now.size()) {
            return {};
        }
        before[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(old);
        olds.emplace_back(offset, static_cast<std::uint8_t>(old));
        writes.push_back({offset, static_cast<std::uint8_t>(value)});
    }
    ContentDigest digest(before.size());
    digest.add(before);
    if (digestText != DigestText(digest.value()) ||
        JudgeInterruptedSave(now, before, writes) != SaveProgress::Part) {
        return {};  // changed since, or the save never began or is whole
    }
    UninterruptibleSection uninterruptible;
    for (const auto& [offset, old] : olds) {
        if (file.writeAt(offset, std::span(&old, 1)) != 1) {
            throw StateError(
                StateErrorKind::WriteFailed,
                "An interrupted save of " + BaseName(file.path()) + " cannot be undone",
                file.lastReason());
        }
    }
    if (!file.flush()) {
        throw StateError(StateErrorKind::WriteFailed,
                         "An interrupted save of " + BaseName(file.path()) + " cannot be undone",
                         file.lastReason());
    }
    return {"An interrupted save of " + BaseName(file.path()) + " was undone."};
}

// A save stopped part way through its in-place bytes left the state partly new: with the
// lock of `file` (open for writing) held, the bytes it wrote go back to what its version
// kept. The version is found by the file's identity, whichever path it was kept under. A
// state that the save finished, or never began, or that another program wrote over since,
// is left as it is. Either way the version then joins the others.
std::vector<std::string> RepairInterruptedSave(ExclusiveFile& file, VersionStore& store) {
    const std::uint64_t identity = file.stamp().identity;
    const std::optional<KeptVersion> version = store.unfinishedOf(identity);
    if (!version) {
        return {};
    }
    std::vector<std::uint8_t> kept;
    try {
        kept = store.contentOf(*version);
    } catch (const UntrustedPlace&) {
        throw;
    } catch (const std::exception&) {
        return {};  // not to be read now; it stays for the next operation
    }
    if (file.currentSize() != kept.size()) {
        // Another length than the save found: another program wrote the state since.
        store.finish(version->statePath, version->number, identity);
        return {};
    }
    std::vector<std::string> notices;
    const std::vector<std::uint8_t> now = CurrentContent(file);
    if (JudgeInterruptedSave(now, kept, version->unfinishedWrites) == SaveProgress::Part) {
        UninterruptibleSection uninterruptible;
        for (const ByteWrite& write : version->unfinishedWrites) {
            const auto at = static_cast<std::size_t>(write.offset);
            if (file.writeAt(write.offset, std::span(&kept[at], 1)) != 1) {
                throw StateError(
                    StateErrorKind::WriteFailed,
                    "An interrupted save of " + BaseName(file.path()) + " cannot be undone",
                    file.lastReason());
            }
        }
        if (!file.flush()) {
            throw StateError(
                StateErrorKind::WriteFailed,
                "An interrupted save of " + BaseName(file.path()) + " cannot be undone",
                file.lastReason());
        }
        notices.push_back("An interrupted save of " + BaseName(file.path()) + " was undone.");
    }
    store.finish(version->statePath, version->number, identity);
    return notices;
}

// What the user is told when no interrupted save can be looked for.
std::string UntrustedNotice(const std::string& fileName, const UntrustedPlace& why) {
    return "The versions of " + BaseName(fileName) + " cannot be trusted: " + why.what();
}

}  // namespace

std::vector<std::string> RepairUnderLock(ExclusiveFile& file, std::optional<VersionStore> store) {
    std::vector<std::string> notices;
    if (store) {
        try {
            notices = RepairInterruptedSave(file, *store);
        } catch (const UntrustedPlace& why) {
            notices.push_back(UntrustedNotice(file.path(), why));
        }
    }
    // A save another user made (whose versions are out of our sight), or one whose version
    // is gone, is judged by the note it left on the file.
    if (const std::optional<std::string> note = file.note()) {
        if (notices.empty()) {
            notices = RepairFromNote(file, *note);
        }
        if (!file.flush()) {
            return notices;  // the note stays until the state is on the disk
        }
        file.clearNote();
    }
    return notices;
}

}  // namespace valdrake
