// A state edited in memory against the same edit saved into a real file: for every form
// the tool edits, the same bytes and the same warnings; for every kind of bad input, the
// same failure, word for word.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Compression.h"
#include "StateError.h"
#include "StateFile.h"
#include "StateFixtures.h"
#include "StateInMemory.h"
#include "StateSizeLimit.h"
#include "TestFiles.h"
#include "ZsnesFormat.h"

namespace valdrake {
namespace {

using test::Bytes;

// One kind of state the tool can open. The label goes into failure traces, and one label is also
// compared by its text in the edit test below. Several forms may share a formatId when they differ
// in layout or compression but not in the format they are recognized as.
struct Form {
    const char* label;
    const char* formatId;
    // Builds the bytes anew on each call, so a form costs nothing until the test reaches it.
    std::function<Bytes()> make;
};

// The builders nest: a compressed form calls its container builder, which calls the stream
// builder, which makes the work RAM. Each lambda captures the ones it needs by value, because the
// returned functions are called after these locals are gone.
std::vector<Form> Forms() {
    const auto wram = [] { return test::MakeWram(); };
    const auto stream = [=] { return test::MakeSnes9xStream(wram()); };
    const auto container = [=] { return test::MakeRetroArchContainer(stream()); };
    const auto mercury = [=] {
        return test::MakeRetroArchContainer(test::MakeBsnesMercuryState(wram(), "Balanced", 8192));
    };
    const auto faust = [=] {
        return test::MakeMednafenState(wram(), test::MednafenModule::SnesFaust);
    };
    std::vector<Form> forms = {
        {"ZSNES", "zsnes", test::MakeExampleState},
        {"Snes9x", "snes9x", stream},
        {"Snes9x gzip", "snes9x-gzip", [=] { return test::Gzip(stream()); }},
        {"RetroArch", "retroarch", container},
        {"RetroArch with a replay", "retroarch",
         [=] { return test::MakeRetroArchContainer(stream(), true); }},
        {"RetroArch RZIP zlib", "retroarch-rzip",
         [=] { return test::Rzip(container(), 1, 131072); }},
        {"RetroArch bsnes-mercury", "retroarch-bsnes-mercury", mercury},
        {"RetroArch bsnes-mercury RZIP zlib", "retroarch-bsnes-mercury-rzip",
         [=] { return test::Rzip(mercury(), 1, 65536); }},
        {"Mednafen snes_faust", "mednafen", faust},
        {"Mednafen snes", "mednafen",
         [=] { return test::MakeMednafenState(wram(), test::MednafenModule::Snes); }},
        {"Mednafen gzip", "mednafen-gzip", [=] { return test::Gzip(faust()); }},
        {"Mesen", "mesen", [=] { return test::MakeMesenState(wram()); }},
        {"Mesen with raw console data", "mesen",
         [=] { return test::MakeMesenState(wram(), false); }},
    };
    // Without Zstandard the list stops at the thirteen forms above; with it there are fifteen. The
    // two added here carry the same ids as their zlib twins, since the compression inside an RZIP
    // file does not change the format expected.
    if (HaveZstandard()) {
        forms.push_back({"RetroArch RZIP Zstandard", "retroarch-rzip",
                         [=] { return test::Rzip(container(), 2, 131072); }});
        forms.push_back({"RetroArch bsnes-mercury RZIP Zstandard", "retroarch-bsnes-mercury-rzip",
                         [=] { return test::Rzip(mercury(), 2, 131072); }});
    }
    return forms;
}

// An edit as the command line's `set` and `recharge` make it.
using Edit = std::variant<PlayerValueEdits, Player>;

// The label tells the edits apart in a failure trace; the edit itself holds either new values or
// the player to recharge.
struct NamedEdit {
    const char* label;
    Edit edit;
};

// Each edit of values differs from the fixtures' 1234, 3, 500 and 2, because the test demands that
// the saved bytes change. A field not named stays unset, which is not the same as zero: setting
// Player 2's lives to 0 is a real edit.
const NamedEdit kEdits[] = {
    {"all four values", PlayerValueEdits::All({4321, 7, 99, 5})},
    {"Player 1 score alone", PlayerValueEdits{.player1Score = 9999}},
    {"Player 2 lives alone", PlayerValueEdits{.player2Lives = 0}},
    {"Player 1 recharged", Player::One},
    {"Player 2 recharged", Player::Two},
};

// What an operation ended with: the state's bytes and the warnings, or the failure.
struct Outcome {
    // Set only by an operation that ran to its end and stored a state. Operations that merely read
    // leave it empty even when they succeed.
    std::optional<Bytes> bytes;
    Warnings warnings;
    // Present only for a StateError. Another exception leaves it empty and shows up in the message
    // alone, so a test expecting a kind fails on it.
    std::optional<StateErrorKind> kind;
    std::string message;
    std::string reason;
};

// Runs the operation and turns an exception into data, so that two runs can be compared field by
// field. The operation fills the outcome through a reference, so whatever it stored before
// throwing is kept.
template <typename Operation>
Outcome OutcomeOf(Operation operation) {
    Outcome outcome;
    try {
        operation(outcome);
    } catch (const StateError& error) {
        outcome.kind = error.kind();
        outcome.message = error.what();
        outcome.reason = error.reason();
    } catch (const std::exception& error) {
        outcome.message = std::string("not a StateError: ") + error.what();
    }
    return outcome;
}

// The edit saved into the file at `path` by the file operations; the file afterwards.
Outcome Saved(const std::string& path, const Edit& edit) {
    return OutcomeOf([&](Outcome& outcome) {
        // The edit comes first and the file is read back only once it has returned. If the edit
        // throws, the bytes stay unset, and whether the file was left alone is for the caller to
        // check.
        outcome.warnings = std::holds_alternative<Player>(edit)
                               ? RechargeHealth(path, std::get<Player>(edit))
                               : WritePlayerValues(path, std::get<PlayerValueEdits>(edit));
        outcome.bytes = test::ReadFile(path);
    });
}

// The same edit made in memory to `state`, named `path`.
Outcome Edited(const Bytes& state, const std::string& path, const Edit& edit) {
    return OutcomeOf([&](Outcome& outcome) {
        EditedState edited = std::holds_alternative<Player>(edit)
                                 ? EditHealth(state, path, std::get<Player>(edit))
                                 : EditPlayerValues(state, path, std::get<PlayerValueEdits>(edit));
        outcome.bytes = std::move(edited.bytes);
        outcome.warnings = std::move(edited.warnings);
    });
}

void ExpectSame(const Outcome& inMemory, const Outcome& saved) {
    EXPECT_EQ(inMemory.message, saved.message);
    EXPECT_EQ(inMemory.reason, saved.reason);
    EXPECT_EQ(inMemory.kind, saved.kind);
    EXPECT_EQ(inMemory.warnings, saved.warnings);
    // Guards the dereference of both optionals below. A failed ASSERT returns from this function
    // only, so the calling test goes on and needs its own check before it uses the bytes.
    ASSERT_EQ(inMemory.bytes.has_value(), saved.bytes.has_value());
    if (inMemory.bytes) {
        // Not EXPECT_EQ: a difference in a state of hundreds of kilobytes is found, not printed.
        EXPECT_TRUE(*inMemory.bytes == *saved.bytes) << "the bytes differ";
    }
}

class StateInMemoryTest : public ::testing::Test {
  protected:
    test::TempDir dir_;
};

TEST_F(StateInMemoryTest, EveryFormIsEditedToTheBytesASaveWritesWithTheSameWarnings) {
    for (const Form& form : Forms()) {
        const Bytes original = form.make();
        const std::string path = dir_.path("valdrake.state");
        test::WriteFile(path, original);
        {
            // The inner block ends this trace before the loop over the edits, which sets a longer
            // one with the same label.
            SCOPED_TRACE(form.label);
            const StateValues read = ReadStateOf(original, path);
            ASSERT_NE(read.format, nullptr);
            EXPECT_EQ(read.format->id(), form.formatId);
            EXPECT_EQ(read.values, ReadPlayerValues(path));
            EXPECT_EQ(read.values, (PlayerValues{1234, 3, 500, 2}));
        }
        for (const NamedEdit& edit : kEdits) {
            SCOPED_TRACE(std::string(form.label) + ", " + edit.label);
            // The previous round's save has changed the file. Without this rewrite the edits would
            // pile up on disk, while the edit in memory starts from the original each time.
            test::WriteFile(path, original);
            const Outcome inMemory = Edited(original, path, edit.edit);
            const Outcome saved = Saved(path, edit.edit);
            ExpectSame(inMemory, saved);
            ASSERT_TRUE(saved.bytes.has_value()) << saved.message;
            // The edit changed the state, and only the edit: read back, the values are
            // the edited ones.
            EXPECT_NE(*saved.bytes, original);
            // For a recharge the changed bytes must lie outside the four values, which are
            // expected to read back as before.
            const PlayerValues values = ReadStateOf(*inMemory.bytes, path).values;
            if (const auto* edits = std::get_if<PlayerValueEdits>(&edit.edit)) {
                // An unset field falls back to the fixture's value. For the edit of Player 1's
                // score alone, the expected values are 9999, 3 and 500.
                EXPECT_EQ(values.player1Score, edits->player1Score.value_or(1234));
                EXPECT_EQ(values.player1Lives, edits->player1Lives.value_or(3));
                EXPECT_EQ(values.player2Score, edits->player2Score.value_or(500));
            } else {
                EXPECT_EQ(values, (PlayerValues{1234, 3, 500, 2}));
            }
            // Warnings are expected from the replay form and from no other. Wrapping the label in
            // a string compares text instead of pointers; renaming that form in the list means
            // renaming it here too.
            EXPECT_EQ(inMemory.warnings.empty(),
                      std::string(form.label) != "RetroArch with a replay");
        }
    }
}

// Work RAM of the fixtures, with `address` set to `value`.
Bytes WramWith(std::uint32_t address, std::uint8_t value) {
    // The address is an index into the work RAM and is not checked, so it must lie below its size.
    Bytes wram = test::MakeWram();
    wram[address] = value;
    return wram;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The count must not exceed the size, or the unsigned subtraction wraps. For the short ZSNES case,
// removing size - RequiredLength + 1 bytes leaves RequiredLength - 1, one too few.
Bytes Cut(Bytes bytes, std::size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

// An index past the end throws while the cases are being built. The wrong checksum case uses size
// - 6: a gzip file ends in four bytes of CRC and four of length, so this hits the third CRC byte.
Bytes Changed(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

// `head` followed by zeros up to `length` bytes.
Bytes Padded(const Bytes& head, std::size_t length) {
    // A length shorter than the head cuts the head off instead of overrunning the buffer.
    Bytes bytes(length, 0);
    std::copy_n(head.begin(), std::min(head.size(), length), bytes.begin());
    return bytes;
}

TEST_F(StateInMemoryTest, BadStatesAndValuesFailWithTheSameWordsAsTheFileOperations) {
    const Bytes stream = test::MakeSnes9xStream(test::MakeWram());
    const Bytes container = test::MakeRetroArchContainer(stream);
    const Bytes zsnes = test::MakeExampleState();
    // Unpacked, far more than any state; packed, a few hundred kilobytes.
    const Bytes zeros(kMaxStateSize + 1024 * 1024, 0);
    const Bytes gzipBomb = test::Gzip(zeros);
    // The same, its trailer claiming a content of a few bytes.
    Bytes lyingGzipBomb = gzipBomb;
    // The last four bytes of a gzip file give the unpacked length, lowest byte first. Clearing
    // them and then setting the first to 100 makes the trailer claim 100 bytes.
    std::fill(lyingGzipBomb.end() - 4, lyingGzipBomb.end(), 0);
    lyingGzipBomb[lyingGzipBomb.size() - 4] = 100;
    const Bytes rzipBomb = test::Rzip(zeros, 1, 131072);
    const PlayerValueEdits someEdit{.player1Lives = 9};

    const struct {
        const char* what;
        Bytes state;
        Edit edit;
        // Reading and editing are expected to fail unless a case says otherwise. Values out of
        // range clear the first flag, since the state itself is good; the value that is not packed
        // decimal (0x3A, whose low digit is A) clears the second.
        bool readFails = true;
        bool editFails = true;
    } cases[] = {
        {"an empty file", {}, someEdit},
        {"a text file", Text("just some text\n"), someEdit},
        {"a bsnes state", Text("BST1\x10\x00\x00\x00\x01\x02"), someEdit},
        {"an old Snes9x state", Text("#!snes9x:0007\nNAM:000010:Valdrake.."), Player::One},
        {"a ZSNES state cut short", Cut(zsnes, zsnes.size() - ZsnesFormat::RequiredLength() + 1),
         someEdit},
        {"a ZSNES state longer than ZSNES writes", Padded(zsnes, 8 * 1024 * 1024), someEdit},
        {"a file larger than any state",
         Padded(test::Rzip(container, 1, 131072), kMaxStateSize + 1), someEdit},
        {"a Snes9x state cut short", Cut(stream, 1), someEdit},
        {"a gzip state with a wrong checksum",
         Changed(test::Gzip(stream), test::Gzip(stream).size() - 6, 0), Player::Two},
        {"a gzip state cut short", Cut(test::Gzip(stream), 200), someEdit},
        {"a RASTATE container without its END", Cut(container, 8), someEdit},
        {"an RZIP state with a damaged chunk", Changed(test::Rzip(container, 1, 131072), 40, 0x55),
         someEdit},
        {"an RZIP state cut short", Cut(test::Rzip(container, 1, 131072), 1), Player::One},
        {"a Mednafen state cut short",
         Cut(test::MakeMednafenState(test::MakeWram(), test::MednafenModule::SnesFaust), 1),
         someEdit},
        {"a Mesen state of format version 3", Changed(test::MakeMesenState(test::MakeWram()), 7, 3),
         someEdit},
        {"a gzip compression bomb", gzipBomb, someEdit},
        {"a gzip compression bomb that hides its size", lyingGzipBomb, Player::One},
        {"an RZIP compression bomb", rzipBomb, someEdit},
        {"a score out of range", stream, PlayerValueEdits{.player1Score = 10000}, false},
        {"lives out of range", zsnes, PlayerValueEdits{.player2Lives = -1}, false},
        // Only read: a Save writes the values given and leaves the others unread.
        {"a value that is not packed decimal",
         test::Gzip(test::MakeSnes9xStream(WramWith(0x1AA0, 0x3A))), Player::One, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.path("bad.state");
        test::WriteFile(path, c.state);

        // Nothing is stored in the outcome, so only the failures of the two reads are compared.
        // Both reads come before the save, which may change the file.
        const Outcome readInMemory = OutcomeOf([&](Outcome&) { (void)ReadStateOf(c.state, path); });
        const Outcome read = OutcomeOf([&](Outcome&) { (void)ReadState(path); });
        const Outcome inMemory = Edited(c.state, path, c.edit);
        const Outcome saved = Saved(path, c.edit);
        ExpectSame(readInMemory, read);
        ExpectSame(inMemory, saved);
        EXPECT_EQ(read.kind.has_value(), c.readFails) << read.message;
        EXPECT_EQ(saved.kind.has_value(), c.editFails) << saved.message;
        // Checked only for edits that must fail, as a successful one does rewrite the file. A
        // failed save has to leave every byte as it was.
        if (c.editFails) {
            EXPECT_TRUE(test::ReadFile(path) == c.state) << "the file was changed";
        }
    }
}

}  // namespace
}  // namespace valdrake
