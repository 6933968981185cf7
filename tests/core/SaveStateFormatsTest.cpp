// The states that are rewritten whole (Snes9x, RetroArch with Snes9x or bsnes-mercury
// cores, Mednafen, Mesen) in every form: recognised, read, written back in the same form,
// and refused untouched when any layer does not add up.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "Compression.h"
#include "ExclusiveFile.h"
#include "Failure.h"
#include "FileAccess.h"
#include "LayerError.h"
#include "SaveStateFormat.h"
#include "StateFile.h"
#include "StateFixtures.h"
#include "TestFiles.h"

namespace valdrake {
namespace {

using test::Bytes;
using test::FailureOf;

// One form a state comes in: how its uncompressed content is made around work RAM, and
// how that content is packed into and out of the file.
struct Form {
    // Names the form in failure traces, and is also a key: the damage test finds its form by the
    // exact label, and Available looks for the word "Zstandard" in it. A form packed with
    // Zstandard must therefore say so here.
    const char* label;
    // The id DetectFormat must give. Several forms may share one: RZIP with zlib and RZIP with
    // Zstandard are both "retroarch-rzip".
    const char* formatId;
    const char* fileName;
    // Called once for the original and again with the work RAM as it should be after the edits, so
    // it must give the same bytes for the same RAM.
    std::function<Bytes(const Bytes& wram)> content;
    std::function<Bytes(const Bytes& content)> pack;
    // Undoes pack with the test helpers. Comparing unpacked content leaves the program free to
    // compress differently from the helper, while an error in the content still shows.
    std::function<Bytes(const Bytes& file)> unpack;
};

// Stands in for pack and unpack where the file is the content itself; the whole file is then
// compared byte for byte.
Bytes Same(const Bytes& bytes) {
    return bytes;
}

// Forms whose label names Zstandard need it in this build (the Windows cross-builds
// have none).
bool Available(const char* label) {
    // A label without the word passes in every build; one with it passes only if the build has
    // Zstandard.
    return HaveZstandard() || std::string(label).find("Zstandard") == std::string::npos;
}

// The order matters in one place: the gzip test takes the second entry by its index and asserts
// its label.
std::vector<Form> AllForms() {
    auto stream = [](const Bytes& wram) { return test::MakeSnes9xStream(wram); };
    // The same Snes9x stream as the bare form, put inside RetroArch's container, so two layers
    // have to be read and written back.
    auto container = [](const Bytes& wram) {
        return test::MakeRetroArchContainer(test::MakeSnes9xStream(wram));
    };
    auto mercury = [](std::string profile, std::size_t sram) {
        // Captures by value, since the function is kept in a Form and runs long after profile and
        // sram have gone out of scope.
        return [=](const Bytes& wram) {
            return test::MakeRetroArchContainer(test::MakeBsnesMercuryState(wram, profile, sram));
        };
    };
    auto mednafen = [](test::MednafenModule module) {
        return [=](const Bytes& wram) { return test::MakeMednafenState(wram, module); };
    };
    // The numbers given to Rzip are the version, 1 for zlib and 2 for Zstandard, and the chunk
    // size. One form uses 65536 instead of 131072, so a save that fell back to a fixed chunk size
    // would be noticed.
    return {
        {"Snes9x", "snes9x", "valdrake.000", stream, Same, Same},
        {"Snes9x gzip", "snes9x-gzip", "valdrake.001", stream, test::Gzip, test::Gunzip},
        {"RetroArch", "retroarch", "valdrake.state", container, Same, Same},
        {"RetroArch RZIP zlib", "retroarch-rzip", "valdrake.state1", container,
         [](const Bytes& c) { return test::Rzip(c, 1, 131072); }, test::Unrzip},
        {"RetroArch RZIP Zstandard", "retroarch-rzip", "valdrake.state.auto", container,
         [](const Bytes& c) { return test::Rzip(c, 2, 131072); }, test::Unrzip},
        {"RetroArch RZIP Zstandard around a bare Snes9x state with a block over 999999 bytes",
         "retroarch-rzip", "valdrake.state2",
         [](const Bytes& wram) { return test::MakeSnes9xStream(wram, true); },
         [](const Bytes& c) { return test::Rzip(c, 2, 65536); }, test::Unrzip},
        {"RetroArch bsnes-mercury Accuracy", "retroarch-bsnes-mercury", "valdrake.state3",
         mercury("Accuracy", 0), Same, Same},
        {"RetroArch bsnes-mercury Balanced with 8 KiB SRAM, RZIP zlib",
         "retroarch-bsnes-mercury-rzip", "valdrake.state4", mercury("Balanced", 8192),
         [](const Bytes& c) { return test::Rzip(c, 1, 131072); }, test::Unrzip},
        {"RetroArch bsnes-mercury Performance with 32 KiB SRAM, RZIP Zstandard",
         "retroarch-bsnes-mercury-rzip", "valdrake.state5", mercury("Performance", 32768),
         [](const Bytes& c) { return test::Rzip(c, 2, 131072); }, test::Unrzip},
        {"Mednafen snes_faust", "mednafen", "valdrake.mc0",
         mednafen(test::MednafenModule::SnesFaust), Same, Same},
        {"Mednafen snes", "mednafen", "valdrake.mc1", mednafen(test::MednafenModule::Snes), Same,
         Same},
        {"Mednafen snes_faust gzip", "mednafen-gzip", "valdrake.mca",
         mednafen(test::MednafenModule::SnesFaust), test::Gzip, test::Gunzip},
        {"Mednafen snes gzip", "mednafen-gzip", "valdrake.mc9",
         mednafen(test::MednafenModule::Snes), test::Gzip, test::Gunzip},
        // Bit 31 of the length marks a state saved on a big-endian machine; work RAM is
        // bytes, so only the length must be read without it.
        {"Mednafen snes_faust from a big-endian machine", "mednafen", "valdrake.mc2",
         [](const Bytes& wram) {
             Bytes state = test::MakeMednafenState(wram, test::MednafenModule::SnesFaust);
             // The total length is stored low byte first from offset 20, so byte 23 is its highest
             // and 0x80 there is bit 31.
             state[23] |= 0x80;
             return state;
         },
         Same, Same},
        // Mesen's whole file is compared: the header must stay as it was, and the console
        // data is compressed at Mesen's level by the same zlib.
        {"Mesen", "mesen", "valdrake_1.mss",
         [](const Bytes& wram) { return test::MakeMesenState(wram); }, Same, Same},
        {"Mesen with raw console data", "mesen", "valdrake_2.mss",
         [](const Bytes& wram) { return test::MakeMesenState(wram, false); }, Same, Same},
    };
}

// GoogleTest makes a new fixture object for each test, so the tests do not see each other's files.
class SaveStateFormatsTest : public ::testing::Test {
  protected:
    // Writes the bytes under the form's own file name and returns the full path, which the
    // expected messages quote.
    std::string write(const Form& form, const Bytes& file) {
        const std::string path = dir_.path(form.fileName);
        test::WriteFile(path, file);
        return path;
    }

    // The first test counts the entries in this folder, so it must hold nothing but the state
    // under test.
    test::TempDir dir_;
};

// For each form a state is built, recognised, read, edited and recharged through the public calls,
// then unpacked with the test helpers and compared with a state built afresh from the expected
// RAM.
TEST_F(SaveStateFormatsTest, EveryFormIsReadWrittenAndRechargedInTheSameForm) {
    for (const Form& form : AllForms()) {
        if (!Available(form.label)) {
            continue;
        }
        SCOPED_TRACE(form.label);
        // Holds scores 1234 and 500 and lives 3 and 2, as the first read below shows.
        const Bytes wram = test::MakeWram();
        const Bytes original = form.pack(form.content(wram));
        const std::string path = write(form, original);
#ifndef _WIN32
        // Readable by the group but not by others is a mode that neither a plain new file under
        // the usual umask (0644) nor a private temporary file (0600) has. A save that replaces the
        // file without carrying the mode over fails the check further down.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write |
                                               std::filesystem::perms::group_read);
#endif

        EXPECT_EQ(DetectFormat(path).id(), form.formatId);
        // No other form claims the file.
        std::vector<std::string_view> claimed;
        // Asks every format directly rather than through DetectFormat, which gives a single answer
        // and would hide a second format that also matches.
        for (const SaveStateFormat* format : KnownFormats()) {
            // The head is cut to the file's length, because taking more elements than a span has
            // is undefined. Any answer but No counts as a claim, so a hesitant match by another
            // format fails too.
            if (format->recognise(std::span(original).first(std::min(original.size(), kHeadLength)),
                                  original.size()) != SaveStateFormat::Match::No) {
                claimed.push_back(format->id());
            }
        }
        EXPECT_EQ(claimed, std::vector<std::string_view>{form.formatId});
        EXPECT_EQ(ReadPlayerValues(path), (PlayerValues{1234, 3, 500, 2}));
        // Both calls return warnings; an ordinary state gives none.
        EXPECT_TRUE(WritePlayerValues(path, PlayerValueEdits::All({4321, 7, 99, 5})).empty());
        // Recharges the state just saved, so the program must also be able to read and save its
        // own output.
        EXPECT_TRUE(RechargeHealth(path, Player::Two).empty());
        // Player 2's lives are shown from where the game reads them, not where they went.
        EXPECT_EQ(ReadPlayerValues(path), (PlayerValues{4321, 7, 99, 2}));

        // Unpacked by other means than the program's, the state differs from the original
        // in exactly the bytes written.
        Bytes expectedWram = wram;
        // Scores are kept as decimal digits, two to a byte, low byte first: 4321 becomes 21 43 and
        // 99 becomes 99 00. Player 2's 5 lives go to 0x03F6, and the recharge sets 0x04BA to FF.
        for (const auto& [address, value] : test::WramBytes{{0x1A9C, 0x21},
                                                            {0x1A9D, 0x43},
                                                            {0x1AA0, 0x07},
                                                            {0x1ADC, 0x99},
                                                            {0x1ADD, 0x00},
                                                            {0x03F6, 0x05},
                                                            {0x04BA, 0xFF}}) {
            expectedWram[address] = value;
        }
        const Bytes written = test::ReadFile(path);
        // The expected content is built whole from the edited RAM, so a byte changed anywhere
        // else, inside or outside work RAM, fails here.
        EXPECT_EQ(form.unpack(written), form.content(expectedWram));

        // The same wrapper as before, and the same permissions; nothing left beside it.
        if (std::string(form.formatId) == "snes9x-gzip") {
            // Covers the 10 fixed bytes of a gzip header and 13 for a name such as "valdrake.000"
            // with its closing zero.
            EXPECT_TRUE(std::equal(original.begin(), original.begin() + 23, written.begin()));
        } else if (std::string(form.formatId) == "retroarch-rzip") {
            EXPECT_EQ(written[6], original[6]);  // version: zlib or Zstandard
            EXPECT_EQ(test::RzipChunkSize(written), test::RzipChunkSize(original));
        }
#ifndef _WIN32
        // The mask leaves the permission bits alone and drops special ones such as set-user-ID.
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read);
#endif
        // The state itself is the one entry; a temporary file left by either save would make it
        // two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path("")),
                                std::filesystem::directory_iterator()),
                  1);
        // Clears the folder for the next form, whose file has another name and would otherwise be
        // counted as a second entry.
        std::filesystem::remove(path);
    }
}

// Applies one kind of damage to a whole file.
struct Damage {
    // Must equal a label in AllForms exactly, because the test looks the form up by it.
    const char* formLabel;
    const char* what;
    // Gets the packed file, not its content, and may change its length or replace it altogether.
    std::function<void(Bytes&)> apply;
};

// The count must not exceed the size: the subtraction is unsigned and would wrap round to a huge
// length.
void Cut(Bytes& bytes, std::size_t count) {
    bytes.resize(bytes.size() - count);
}

// The offset of `text` in `bytes`.
std::size_t Find(const Bytes& bytes, const std::string& text) {
    // Gives the first match. A text that does not occur gives the size of the bytes, which is no
    // valid index, so the damages below search only for text their form contains.
    const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    return static_cast<std::size_t>(at - bytes.begin());
}

// Each damage breaks one thing in an otherwise good file. Reading, writing and recharging must all
// refuse it as not a save state, and the damaged bytes must still be there afterwards.
TEST_F(SaveStateFormatsTest, ADamagedLayerInAnyFormIsRefusedAndTheFileLeftAlone) {
    const std::vector<Form> forms = AllForms();
    // Returns a reference into forms, which has to outlive it. The search result is used
    // unchecked, so an unknown label would not be reported as such.
    auto form = [&](const char* label) -> const Form& {
        return *std::find_if(forms.begin(), forms.end(),
                             [&](const Form& f) { return std::string(f.label) == label; });
    };
    // The offsets are counted from a name found in the file or from its start. "RAM:131072:" + 9
    // is the last digit of the length, which becomes 131071. "MEM " + 6 is the third byte of a
    // length stored low byte first, so adding 1 there makes the block 65536 bytes longer.
    const Damage damages[] = {
        {"Snes9x", "cut short", [](Bytes& b) { Cut(b, 1); }},
        {"Snes9x", "a byte too many", [](Bytes& b) { b.push_back(0); }},
        {"Snes9x", "RAM block of the wrong length",
         [](Bytes& b) { b[Find(b, "RAM:131072:") + 9] = '1'; }},
        {"Snes9x", "no RAM block", [](Bytes& b) { b[Find(b, "RAM:131072:")] = 'X'; }},
        {"Snes9x", "damaged block header", [](Bytes& b) { b[Find(b, "CPU:") + 3] = ';'; }},
        {"Snes9x", "damaged version", [](Bytes& b) { b[11] = 'x'; }},
        {"Snes9x gzip", "cut short", [](Bytes& b) { Cut(b, 1); }},
        {"Snes9x gzip", "a byte too many", [](Bytes& b) { b.push_back(0); }},
        {"Snes9x gzip", "wrong checksum", [](Bytes& b) { b[b.size() - 6] ^= 0xFF; }},
        {"Snes9x gzip", "not a Snes9x state inside",
         [](Bytes& b) {
             const std::string text = "just some text\n";
             // The gzip layer is made anew and is in order, so the refusal has to come from the
             // layer inside it.
             b = test::Gzip(Bytes(text.begin(), text.end()));
         }},
        {"RetroArch", "no END block", [](Bytes& b) { Cut(b, 8); }},
        {"RetroArch", "bytes after END", [](Bytes& b) { b.insert(b.end(), 8, 0); }},
        {"RetroArch", "MEM longer than the file", [](Bytes& b) { b[Find(b, "MEM ") + 6] += 1; }},
        {"RetroArch", "two MEM blocks",
         [](Bytes& b) {
             // Only the four letters of the ACHV block's name are overwritten. Its length stays,
             // so the blocks still follow each other correctly and the repeated name is the one
             // thing wrong.
             const std::size_t at = Find(b, "ACHV");
             std::copy_n("MEM ", 4, b.begin() + static_cast<std::ptrdiff_t>(at));
         }},
        {"RetroArch RZIP zlib", "cut short", [](Bytes& b) { Cut(b, 1); }},
        {"RetroArch RZIP zlib", "total size one too many", [](Bytes& b) { b[12] += 1; }},
        {"RetroArch RZIP zlib", "unknown version", [](Bytes& b) { b[6] = 3; }},
        {"RetroArch RZIP zlib", "damaged chunk", [](Bytes& b) { b[40] ^= 0x55; }},
        {"RetroArch RZIP zlib", "chunk length past the end", [](Bytes& b) { b[22] = 0x7F; }},
        {"RetroArch RZIP Zstandard", "cut short", [](Bytes& b) { Cut(b, 1); }},
        {"RetroArch RZIP Zstandard", "not a Zstandard frame", [](Bytes& b) { b[24] ^= 0xFF; }},
        {"RetroArch bsnes-mercury Accuracy", "unknown profile",
         [](Bytes& b) { b[Find(b, "Accuracy")] = 'X'; }},
        {"RetroArch bsnes-mercury Accuracy", "damaged ROM hash",
         [](Bytes& b) { b[Find(b, "BST1") + 8] = 'g'; }},
        {"RetroArch bsnes-mercury Accuracy", "MEM a byte short",
         [](Bytes& b) {
             // The block keeps its padding; the state inside fits no SRAM size.
             b[Find(b, "MEM ") + 4] -= 1;
         }},
        {"Mednafen snes_faust", "cut short", [](Bytes& b) { Cut(b, 1); }},
        {"Mednafen snes_faust", "total length one too many", [](Bytes& b) { b[20] += 1; }},
        {"Mednafen snes_faust", "version older than Mednafen loads",
         [](Bytes& b) { std::copy_n("\x00\x08\x00\x00", 4, b.begin() + 16); }},
        {"Mednafen snes_faust", "WRAM entry of the wrong size",
         [](Bytes& b) { b[Find(b, "WRAM") + 4] = 0xFF; }},
        {"Mednafen snes_faust", "section size past its end",
         [](Bytes& b) { b[Find(b, "CPU") + 32] += 1; }},
        {"Mednafen snes_faust", "no work RAM", [](Bytes& b) { b[Find(b, "WRAM")] = 'X'; }},
        {"Mednafen snes", "OmniCat of another bsnes version",
         [](Bytes& b) { b[Find(b, "BST1") + 4] = 5; }},
        {"Mednafen snes gzip", "wrong checksum", [](Bytes& b) { b[b.size() - 6] ^= 0xFF; }},
        {"Mesen", "cut short", [](Bytes& b) { Cut(b, 1); }},
        {"Mesen", "a byte too many", [](Bytes& b) { b.push_back(0); }},
        {"Mesen", "format version 3", [](Bytes& b) { b[7] = 3; }},
        {"Mesen", "another console", [](Bytes& b) { b[11] = 1; }},
        {"Mesen", "damaged screenshot", [](Bytes& b) { b[40] ^= 0xFF; }},
        // Refused before 2 GiB are set aside for it.
        {"Mesen", "screenshot frame of 2 GiB", [](Bytes& b) { b[18] = 0x7F; }},
        {"Mesen", "raw size one too many", [](Bytes& b) { b[Find(b, ".sfc") + 5] += 1; }},
        {"Mesen with raw console data", "damaged record name",
         [](Bytes& b) { b[Find(b, "memoryManager.workRam") + 3] = ' '; }},
        {"Mesen with raw console data", "work RAM record of the wrong length",
         [](Bytes& b) { b[Find(b, "memoryManager.workRam") + 22] = 0xFF; }},
        {"Mesen with raw console data", "record cut short", [](Bytes& b) { Cut(b, 1); }},
    };
    for (const Damage& damage : damages) {
        // Skipped before packing, which could not be done without Zstandard.
        if (!Available(damage.formLabel)) {
            continue;
        }
        SCOPED_TRACE(std::string(damage.formLabel) + ": " + damage.what);
        const Form& f = form(damage.formLabel);
        // Built anew for each damage, so that one damage never adds to another.
        Bytes file = f.pack(f.content(test::MakeWram()));
        damage.apply(file);
        const std::string path = write(f, file);
        const std::string message =
            FailureOf([&] { ReadPlayerValues(path); }, StateErrorKind::NotASaveState);
        // Searching backwards from position 0 can match only at the very start, so this checks how
        // the message begins. The rest, which differs by form and damage, is left open here.
        EXPECT_EQ(message.rfind("The file " + path + " is not a valid ", 0), 0u) << message;
        // Writing and recharging have to find the damage themselves; neither may rely on a read
        // having been tried first.
        FailureOf([&] { return WritePlayerValues(path, {.player1Lives = 9}); },
                  StateErrorKind::NotASaveState);
        FailureOf([&] { return RechargeHealth(path, Player::One); }, StateErrorKind::NotASaveState);
        // Compared with the damaged bytes after all three attempts, so none of them may have
        // written or tidied anything.
        EXPECT_EQ(test::ReadFile(path), file);
    }
}

TEST_F(SaveStateFormatsTest, AGzipStateThatDoesNotAddUpIsRefusedSayingHow) {
    const std::vector<Form> forms = AllForms();
    // Taken by position; the assertion on the next line stops the test if the list has been
    // reordered.
    const Form& form = forms[1];
    ASSERT_STREQ(form.label, "Snes9x gzip");
    const Bytes content = test::MakeSnes9xStream(test::MakeWram());
    const Bytes member = test::Gzip(content);
    const Bytes withHeaderCrc = test::GzipWithHeaderCrc(content);
    // Bit 1 of the flags in byte 3 announces a header checksum. Were it not set, the two checksum
    // bytes would not be read as one and the header cases would test something else.
    ASSERT_EQ(withHeaderCrc[3] & 0x02, 0x02);
    // Takes the bytes by value, so member itself stays whole for the following cases.
    auto cut = [](Bytes bytes, std::size_t count) {
        Cut(bytes, count);
        return bytes;
    };
    auto followedBy = [](Bytes bytes, const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return bytes;
    };
    // The header's checksum follows its 10 bytes and the name "valdrake.000".
    const std::size_t headerCrcAt = 10 + 13;
    Bytes wrongHeaderCrc = withHeaderCrc;
    // The header is right and its stored checksum is not; the next case is the reverse.
    wrongHeaderCrc[headerCrcAt] ^= 0x01;
    Bytes nameChangedUnderHeaderCrc = withHeaderCrc;
    // Byte 12 is the third letter of the name, which starts at 10. The name does not affect the
    // compressed data, so only the header checksum can reveal the change.
    nameChangedUnderHeaderCrc[12] = 'W';
    // A gzip member ends with 8 bytes, a CRC-32 and the length, 4 each. Cutting 4 takes the length
    // away, and cutting 9 takes the whole trailer and the last byte of compressed data. All the
    // cuts must give the same reason, as must anything that follows the member, even a second good
    // one.
    const struct {
        const char* what;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"cut short by a byte", cut(member, 1), "the gzip data is cut short"},
        {"cut short by its length", cut(member, 4), "the gzip data is cut short"},
        {"cut short by its trailer and a byte", cut(member, 9), "the gzip data is cut short"},
        {"cut short inside the compressed data", cut(member, 200), "the gzip data is cut short"},
        {"followed by a byte", followedBy(member, {0}),
         "the gzip data is followed by further bytes"},
        {"followed by three bytes", followedBy(member, {0x12, 0x34, 0x56}),
         "the gzip data is followed by further bytes"},
        {"followed by a second member", followedBy(member, member),
         "the gzip data is followed by further bytes"},
        {"wrong header checksum", wrongHeaderCrc,
         "the gzip header checksum does not match the header"},
        {"header changed under its checksum", nameChangedUnderHeaderCrc,
         "the gzip header checksum does not match the header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write(form, c.file);
        // The whole message is compared here, the reason included, unlike in the damage test.
        const std::string expected =
            "The file " + path + " is not a valid Snes9x (gzip) save state: " + c.reason;
        EXPECT_EQ(FailureOf([&] { ReadPlayerValues(path); }, StateErrorKind::NotASaveState),
                  expected);
        EXPECT_EQ(FailureOf([&] { return WritePlayerValues(path, {.player1Lives = 9}); },
                            StateErrorKind::NotASaveState),
                  expected);
        EXPECT_EQ(test::ReadFile(path), c.file);
    }

    // A right header checksum is read, and written back with the header as it was.
    const std::string path = write(form, withHeaderCrc);
    EXPECT_EQ(ReadPlayerValues(path), (PlayerValues{1234, 3, 500, 2}));
    EXPECT_TRUE(WritePlayerValues(path, {.player1Lives = 9}).empty());
    const Bytes written = test::ReadFile(path);
    // Two bytes more than the checksum's offset take in the checksum itself: 25 bytes must come
    // back unchanged.
    EXPECT_TRUE(std::equal(withHeaderCrc.begin(), withHeaderCrc.begin() + headerCrcAt + 2,
                           written.begin()));
    EXPECT_EQ(ReadPlayerValues(path).player1Lives, 9);
}

TEST_F(SaveStateFormatsTest, StatesOfOtherEmulatorsAndCoresAreRefusedNamingWhatWasFound) {
    // The refusals quote these first bytes, four as text and the next four in hex, so changing
    // them means changing the messages below.
    const Bytes other = {'B', 'S', 'T', '1', 0x10, 0x00, 0x00, 0x00, 0x01, 0x02};
    // Begins like a Snes9x state but with version 0007, so it must be told apart from a damaged
    // state of a version the program can edit.
    const std::string old = "#!snes9x:0007\nNAM:000010:Valdrake..";
    // The same foreign bytes come bare, inside RZIP and inside a RetroArch container. The message
    // changes with the layer in which they are found.
    const struct {
        const char* name;
        Bytes file;
        const char* message;  // after "The file <path> "
    } cases[] = {
        {"bsnes.bst", other,
         "is a bsnes, higan or ares state; those are tied to one emulator version, and this "
         "program cannot edit them"},
        {"old.000", Bytes(old.begin(), old.end()),
         "is a state of a very old Snes9x version, which this program cannot edit"},
        {"bsnes-core.state", test::Rzip(other, 1, 4096),
         "is not a valid RetroArch (RZIP) save state: it holds no state this program knows (it "
         "starts with "
         "\"BST1\" and the bytes 10 00 00 00)"},
        {"bsnes-core-rastate.state", test::MakeRetroArchContainer(other),
         "is not a valid RetroArch save state: the RetroArch state is of a core other than "
         "Snes9x and bsnes-mercury (it starts with \"BST1\" and the bytes 10 00 00 00)"},
    };
    for (const auto& c : cases) {
        const std::string path = dir_.path(c.name);
        test::WriteFile(path, c.file);
        EXPECT_EQ(FailureOf([&] { ReadPlayerValues(path); }, StateErrorKind::NotASaveState),
                  "The file " + path + " " + c.message);
        EXPECT_EQ(test::ReadFile(path), c.file);
    }
}

// bsnes-mercury's state does not say how much SRAM the cartridge has; it is found from
// the state's length, which only fits a cartridge with no SRAM or with 2 to 128 KiB.
TEST_F(SaveStateFormatsTest, BsnesMercurySramSizeIsFoundFromTheStateLength) {
    // The refused sizes lie around the accepted ones: 8 and 1024 are too small, 262144 is twice
    // the largest, and 3000 is within the range but still fits no cartridge.
    const struct {
        const char* profile;
        std::size_t sram;
        bool accepted;
    } cases[] = {
        {"Accuracy", 0, true},        {"Accuracy", 2048, true},   {"Balanced", 8192, true},
        {"Performance", 32768, true}, {"Accuracy", 131072, true}, {"Performance", 0, true},
        {"Accuracy", 1024, false},    {"Balanced", 3000, false},  {"Performance", 262144, false},
        {"Balanced", 8, false},
    };
    const Bytes wram = test::MakeWram();
    for (const auto& c : cases) {
        // Traces the profile and size, as the file name is the same for all cases.
        SCOPED_TRACE(std::string(c.profile) + " with " + std::to_string(c.sram) + " bytes of SRAM");
        const std::string path = dir_.path("mercury.state");
        const Bytes file = test::Rzip(
            test::MakeRetroArchContainer(test::MakeBsnesMercuryState(wram, c.profile, c.sram)), 1,
            131072);
        test::WriteFile(path, file);
        if (c.accepted) {
            EXPECT_EQ(ReadPlayerValues(path), (PlayerValues{1234, 3, 500, 2}));
            EXPECT_TRUE(WritePlayerValues(path, {.player2Score = 4321}).empty());
            // Only player 2's score is edited: 4321 is stored as 21 43 at 0x1ADC. Comparing the
            // whole container shows that the SRAM size was worked out correctly, since a wrong one
            // would put the bytes elsewhere.
            Bytes expected = wram;
            expected[0x1ADC] = 0x21;
            expected[0x1ADD] = 0x43;
            EXPECT_EQ(test::Unrzip(test::ReadFile(path)),
                      test::MakeRetroArchContainer(
                          test::MakeBsnesMercuryState(expected, c.profile, c.sram)));
        } else {
            const std::string message =
                FailureOf([&] { ReadPlayerValues(path); }, StateErrorKind::NotASaveState);
            // The length named is that of the state inside, not of the file: the profile's length
            // without SRAM plus the size tried, so 1024 more than the bare state in the first
            // refused case.
            EXPECT_EQ(message,
                      "The file " + path +
                          " is not a valid RetroArch (bsnes-mercury, RZIP) save state: "
                          "the bsnes-mercury state is " +
                          std::to_string(test::BsnesMercuryLengthWithoutSram(c.profile) + c.sram) +
                          " bytes long, which fits no cartridge of the " + c.profile + " profile");
            FailureOf([&] { return RechargeHealth(path, Player::One); },
                      StateErrorKind::NotASaveState);
            EXPECT_EQ(test::ReadFile(path), file);
        }
    }
}

// The damage test breaks the same two fields but checks only how the message begins; here the
// reason is checked too, which must name the version or the console instead of calling the file
// damaged.
TEST_F(SaveStateFormatsTest, OtherMesenVersionsAndConsolesAreRefusedClearly) {
    const struct {
        const char* what;
        Bytes file;
        const char* message;  // after "The file <path> is not a valid Mesen save state: "
    } cases[] = {
        {"format version 3", test::MakeMesenState(test::MakeWram(), true, 3),
         "the Mesen state is of format version 3; this program reads version 4 only"},
        {"format version 5", test::MakeMesenState(test::MakeWram(), true, 5),
         "the Mesen state is of format version 5; this program reads version 4 only"},
        {"a Game Boy state",
         [] {
             Bytes b = test::MakeMesenState(test::MakeWram());
             // Byte 11 holds the console. The rest remains a good SNES state, so nothing else
             // gives a reason to refuse it.
             b[11] = 1;
             return b;
         }(),
         "the Mesen state is of another console than the SNES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.path("other.mss");
        test::WriteFile(path, c.file);
        EXPECT_EQ(FailureOf([&] { ReadPlayerValues(path); }, StateErrorKind::NotASaveState),
                  "The file " + path + " is not a valid Mesen save state: " + c.message);
        EXPECT_EQ(test::ReadFile(path), c.file);
    }
}

// The About box takes its line from the list of formats (the Load dialog's entries are
// tested with src/app, which builds them from the same list).
TEST(SaveStateFormatList, NamesEveryEmulatorOnceAndEveryFormByADistinctId) {
    // Ten formats belong to five emulators, and the line must name each emulator once although
    // RetroArch alone has four formats.
    EXPECT_EQ(SupportedEmulatorsLine(),
              "Supports ZSNES, Snes9x, RetroArch, Mednafen and Mesen save states.");
    std::vector<std::string_view> ids;
    for (const SaveStateFormat* format : KnownFormats()) {
        ids.push_back(format->id());
    }
    // The order is compared too, so a format added or moved in the list has to be changed here as
    // well.
    EXPECT_EQ(ids, (std::vector<std::string_view>{"zsnes", "snes9x", "snes9x-gzip", "retroarch",
                                                  "retroarch-rzip", "retroarch-bsnes-mercury",
                                                  "retroarch-bsnes-mercury-rzip", "mednafen",
                                                  "mednafen-gzip", "mesen"}));
}

TEST_F(SaveStateFormatsTest, EditingAStateWithAReplayWarnsThatTheRecordingNoLongerMatches) {
    const std::string path = dir_.path("recorded.state");
    // The second argument puts a replay into the container, and the same argument is used for the
    // expected content at the end.
    const Bytes original = test::Rzip(
        test::MakeRetroArchContainer(test::MakeSnes9xStream(test::MakeWram()), true), 1, 131072);
    test::WriteFile(path, original);
    // A replay is a reason to warn, not to refuse: the call returns normally and the state is
    // saved.
    const std::vector<std::string> warnings = RechargeHealth(path, Player::One);
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "The state " + path +
                               " holds a replay recording, which will no longer match the edited "
                               "state");
    Bytes wram = test::MakeWram();
    wram[0x044A] = 0xFF;
    // Health is the one thing that changes. The recording is kept as it was, neither removed nor
    // adapted.
    EXPECT_EQ(test::Unrzip(test::ReadFile(path)),
              test::MakeRetroArchContainer(test::MakeSnes9xStream(wram), true));
}

// Windows gives links to administrators only.
#ifndef _WIN32
TEST_F(SaveStateFormatsTest, AWriteThroughALinkChangesTheStateItPointsTo) {
    const std::string target = dir_.path("real.state");
    const std::string link = dir_.path("link.state");
    test::WriteFile(target, test::MakeRetroArchContainer(test::MakeSnes9xStream(test::MakeWram())));
    std::filesystem::create_symlink(target, link);
    // Saves through the link's path, while the result is read through the target's.
    EXPECT_TRUE(WritePlayerValues(link, {.player1Score = 42}).empty());
    // Renaming a new file onto the link's path would leave a regular file there and the real state
    // unedited; this check and the next catch both.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadPlayerValues(target).player1Score, 42);
}
#endif

TEST_F(SaveStateFormatsTest, ALockedStateIsNeitherReadNorReplaced) {
    const std::string path = dir_.path("held.state");
    const Bytes original = test::Rzip(test::MakeSnes9xStream(test::MakeWram()), 1, 131072);
    test::WriteFile(path, original);
    {
        // Held until the end of the inner block, so that the comparison after it reads the file
        // with the lock released.
        test::ForeignLock lock(path);
        // The kind must be CannotOpen: the state is good and only out of reach, so calling it no
        // save state would mislead.
        FailureOf([&] { ReadPlayerValues(path); }, StateErrorKind::CannotOpen);
        FailureOf([&] { return WritePlayerValues(path, {.player2Score = 1}); },
                  StateErrorKind::CannotOpen);
    }
    EXPECT_EQ(test::ReadFile(path), original);
}

TEST_F(SaveStateFormatsTest, ALeftoverOfAKilledSaveNeitherBlocksNorOutlivesTheNextSave) {
    const std::string path = dir_.path("valdrake.state");
    test::WriteFile(path, test::Rzip(test::MakeSnes9xStream(test::MakeWram()), 1, 131072));
    // What a save killed outright leaves: its new file, named after the state.
    const std::string leftover = dir_.path(TemporaryPrefix("valdrake.state") + "Ab12Cd");
    // Three bytes that form no state: the save has to clear the file away by its name, not by what
    // it holds.
    test::WriteFile(leftover, {1, 2, 3});
    // The first round meets the leftover; the second saves again over the first one's result, in a
    // folder that should be clear by then.
    for (const int score : {11, 22}) {
        EXPECT_TRUE(WritePlayerValues(path, {.player1Score = score}).empty());
        EXPECT_EQ(ReadPlayerValues(path).player1Score, score);
        // Covers the leftover and the temporary file of the save just made.
        EXPECT_TRUE(test::TemporaryFilesIn(dir_.path("")).empty());
    }
}

TEST_F(SaveStateFormatsTest, ASaveCompressesAgainOnlyTheRzipChunksItChanges) {
    // Compressed at levels this program does not use: a chunk compressed again would
    // come out different, a chunk copied comes out the same.
    const Bytes content =
        test::MakeRetroArchContainer(test::MakeSnes9xStream(test::MakeWram()), false);
    // Small chunks split the state into many, so that most edits leave plenty of chunks to be
    // copied.
    constexpr std::uint32_t kChunkSize = 4096;
    // Pairs of RZIP version and level: zlib at 1 and Zstandard at 19.
    for (const auto& [version, level] : {std::pair{1, 1}, std::pair{2, 19}}) {
        if (version == 2 && !HaveZstandard()) {
            continue;
        }
        SCOPED_TRACE("RZIP version " + std::to_string(version));
        const std::string path = dir_.path("chunks.state");
        const Bytes original = test::Rzip(content, version, kChunkSize, level);
        test::WriteFile(path, original);
        (void)WritePlayerValues(path, PlayerValueEdits::All({4321, 9, 8765, 7}));
        const Bytes saved = test::ReadFile(path);

        // Which chunks should change is worked out from the unpacked bytes, independently of what
        // the program decided to compress again.
        const Bytes before = test::Unrzip(original), after = test::Unrzip(saved);
        // The loop indexes both by the same position, so a difference in length has to stop the
        // test first.
        ASSERT_EQ(before.size(), after.size());
        std::set<std::size_t> changedChunks;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i] != after[i]) {
                changedChunks.insert(i / kChunkSize);
            }
        }
        // Player 2's lives live in another chunk than the scores.
        EXPECT_EQ(changedChunks.size(), 2u);
        const std::vector<Bytes> oldChunks = test::RzipChunks(original);
        const std::vector<Bytes> newChunks = test::RzipChunks(saved);
        ASSERT_EQ(oldChunks.size(), newChunks.size());
        for (std::size_t i = 0; i < oldChunks.size(); ++i) {
            // Tests both directions: an untouched chunk must be identical in its compressed form,
            // and a changed one must differ.
            EXPECT_EQ(oldChunks[i] == newChunks[i], changedChunks.count(i) == 0) << "chunk " << i;
        }
        EXPECT_EQ(ReadPlayerValues(path).player2Score, 8765);
    }
}

TEST_F(SaveStateFormatsTest, APackedStateThatDoesNotReadBackAsWrittenIsCaught) {
    const Bytes content = test::MakeRetroArchContainer(test::MakeSnes9xStream(test::MakeWram()));
    // Keeps what is needed to pack the state again in the same form, which Pack and CheckPacked
    // both take as their model.
    const Unpacked like = packings::kRzip.unpack(test::Rzip(content, 1, 16384), true);
    Bytes patched = content;
    // Byte 100 lies in the first chunk of 16384, so that chunk is compressed again and the later
    // ones can be copied.
    patched[100] ^= 0xFF;
    const Bytes packed = Pack(like, patched);
    // The unharmed result must pass, or the failures expected below would prove nothing.
    EXPECT_NO_THROW(CheckPacked(like, patched, packed));
    EXPECT_THROW(CheckPacked(like, content, packed), LayerError);  // a chunk compressed again
    Bytes damaged = packed;
    damaged[damaged.size() - 10] ^= 0x55;  // inside the last chunk, which was copied
    EXPECT_THROW(CheckPacked(like, patched, damaged), LayerError);
    // The file is one byte short, so its last chunk is incomplete even though the chunks before it
    // are intact.
    EXPECT_THROW(CheckPacked(like, patched, Bytes(packed.begin(), packed.end() - 1)), LayerError);
}

}  // namespace
}  // namespace valdrake
