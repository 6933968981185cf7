/*
 * Runs the core's in-memory reading and editing of a state for the page, and turns what it throws
 * into text. Recognise, Set and Recharge work inside FailureOf, so an exception ends as the
 * result's `failure`, and an empty one means success. SizeFailure answers from the length alone,
 * before any bytes are loaded; WriteFailure words a refusal the browser has already given. No
 * state is kept between calls.
 */
#include "StateEditor.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "FailureText.h"
#include "SaveStateFormat.h"
#include "StateError.h"
#include "StateInMemory.h"
#include "StateSizeLimit.h"

namespace valdrake::web {

namespace {

// The message box's text for whatever `action` throws; empty when it throws nothing.
template <typename Action>
std::string FailureOf(Action&& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return app::FailureText(error);
    } catch (...) {
        return app::DisplayText(app::kUnexpectedFailure);
    }
    return {};
}

Change Changed(EditedState&& edited) {
    Change change;
    change.bytes = std::move(edited.bytes);
    for (const std::string& warning : edited.warnings) {
        change.warnings.push_back(app::DisplayText(warning));
    }
    return change;
}

}  // namespace

Recognition Recognise(std::span<const std::uint8_t> state, const std::string& fileName) {
    Recognition recognition;
    recognition.failure = FailureOf([&] {
        // The fields are filled only after the read has returned; if it throws, format and
        // emulator stay empty.
        const StateValues read = ReadStateOf(state, fileName);
        recognition.format = std::string(read.format->id());
        recognition.emulator = std::string(read.format->name());
        recognition.values = read.values;
    });
    return recognition;
}

Change Set(std::span<const std::uint8_t> state, const std::string& fileName,
           const PlayerValueEdits& edits) {
    Change change;
    // The lambda replaces the whole of `change`, its `failure` included; the text is assigned
    // after FailureOf returns, so it is not overwritten. A throw leaves the bytes empty.
    change.failure = FailureOf([&] { change = Changed(EditPlayerValues(state, fileName, edits)); });
    return change;
}

Change Recharge(std::span<const std::uint8_t> state, const std::string& fileName, int player) {
    Change change;
    change.failure = FailureOf([&] {
        // Without this check a 3 would recharge player 2, since the choice below tests only for 1.
        if (player != 1 && player != 2) {
            throw std::invalid_argument("There is no player " + std::to_string(player));
        }
        change = Changed(EditHealth(state, fileName, player == 1 ? Player::One : Player::Two));
    });
    return change;
}

std::string SizeFailure(std::uint64_t size, const std::string& fileName) {
    if (size <= kMaxStateSize) {
        return {};
    }
    // Refused by its length alone, before the start is asked for.
    return FailureOf([&] {
        (void)DetectFormatOf(size, fileName, [](std::span<std::uint8_t>) -> std::size_t {
            // If the start is asked for after all, this too ends as failure text.
            throw std::logic_error("a state larger than any was to be read");
        });
    });
}

std::string WriteFailure(const std::string& fileName, const std::string& refusal,
                         const std::string& browserText) {
    // Kept for a name not listed below: "AbortError" leaves the browser's own words.
    std::string reason = browserText;
    if (refusal == "NotAllowedError" || refusal == "SecurityError") {
        reason = kPermissionDenied;
    } else if (refusal == "QuotaExceededError") {
        reason = kNoSpaceLeft;
    } else if (refusal == "NoModificationAllowedError") {
        // Another tab or program is writing the same file.
        reason = kHeldByAnother;
    }
    return app::FailureText(CannotWrite(fileName, kContentNotWritten, reason));
}

}  // namespace valdrake::web
