/*
 * Checks the four routines that read or write one byte or one little-endian word at a position in
 * a file. Each test starts from a known 10000-byte file on disk with a copy in memory, calls the
 * routines by path, then compares returned values, whole file contents or the error raised.
 * Failures go through FailureOf, which checks the error's kind and hands back its message for a
 * second comparison. Refusal tests also check that the file's bytes are unchanged or that no file
 * was created.
 */
#include "Functions.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <functional>

#include "Failure.h"
#include "StateError.h"
#include "TestFiles.h"

namespace valdrake {
namespace {

using test::Bytes;
using test::FailureOf;

class FunctionsTest : public ::testing::Test {
  protected:
    // Runs before each test, on a fresh fixture, so a write in one test can't reach another.
    void SetUp() override {
        original_ = Bytes(10000);
        for (std::size_t i = 0; i < original_.size(); ++i) {
            // Neighbouring bytes differ by 31 modulo 256, so a read or write that lands one
            // position off shows up.
            original_[i] = static_cast<std::uint8_t>(i * 31);
        }
        // Low byte first: 0x34 + 0x12 * 256 = 4660, the word expected at 9903.
        original_[9903] = 0x34;
        original_[9904] = 0x12;
        test::WriteFile(file_, original_);
    }

    // Every routine, each at a valid position of the fixture file.
    std::vector<std::pair<const char*, std::function<void(const std::string&)>>> allRoutines() {
        return {{"ReadByteAt", [](const std::string& f) { ReadByteAt(9903, f); }},
                {"WriteByteAt", [](const std::string& f) { WriteByteAt(9903, f, 1); }},
                {"ReadWordAt", [](const std::string& f) { ReadWordAt(9903, f); }},
                {"WriteWordAt", [](const std::string& f) { WriteWordAt(9903, f, 1); }}};
    }

    test::TempDir dir_;
    // Built from dir_, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string file_ = dir_.path("state.zst");
    Bytes original_;
};

TEST_F(FunctionsTest, ReadsBytesAndLittleEndianWords) {
    EXPECT_EQ(ReadByteAt(9903, file_), 0x34);
    EXPECT_EQ(ReadByteAt(0, file_), original_[0]);
    EXPECT_EQ(ReadByteAt(9999, file_), original_[9999]);
    EXPECT_EQ(ReadWordAt(9903, file_), 4660);
}

TEST_F(FunctionsTest, WritesOnlyTheAddressedBytesAndKeepsTheLength) {
    const struct {
        bool word;
        std::int32_t offset;
        int value;
        Bytes expected;
    } cases[] = {
        {true, 9903, 0x1234, {0x34, 0x12}},
        {true, 9903, 5, {0x05, 0x00}},
        {true, 0, 0xFFFF, {0xFF, 0xFF}},
        {true, 9998, 0xBEEF, {0xEF, 0xBE}},  // the last two bytes of the file
        {false, 4189, 255, {0xFF}},
        {false, 9999, 0, {0x00}},
    };
    for (const auto& c : cases) {
        // Restores the file for each case, since the comparison below starts from original_ and
        // would otherwise see earlier writes.
        test::WriteFile(file_, original_);
        if (c.word) {
            WriteWordAt(c.offset, file_, c.value);
        } else {
            WriteByteAt(c.offset, file_, c.value);
        }
        Bytes expected = original_;
        // For 0xBEEF at 9998, this sets index 9998 to 0xEF and 9999 to 0xBE. Comparing the whole
        // vector then catches stray writes and a changed length alike.
        std::copy(c.expected.begin(), c.expected.end(), expected.begin() + c.offset);
        EXPECT_EQ(test::ReadFile(file_), expected) << "offset " << c.offset;
    }
}

TEST_F(FunctionsTest, RefusesValuesThatDoNotFitBeforeOpeningTheFile) {
    const std::string missing = dir_.path("missing.zst");
    // The missing path proves the order of checks: opening first would give CannotOpen instead of
    // ValueOutOfRange.
    for (const std::string& path : {file_, missing}) {
        for (int value : {256, -1, 1000}) {
            FailureOf([&] { WriteByteAt(9903, path, value); }, StateErrorKind::ValueOutOfRange);
        }
        for (int value : {65536, -1}) {
            FailureOf([&] { WriteWordAt(9903, path, value); }, StateErrorKind::ValueOutOfRange);
        }
    }
    EXPECT_EQ(test::ReadFile(file_), original_);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(FunctionsTest, MissingFileFailsToOpenAndIsNotCreated) {
    const std::string missing = dir_.path("missing.zst");
    for (auto& [name, routine] : allRoutines()) {
        EXPECT_EQ(FailureOf([&] { routine(missing); }, StateErrorKind::CannotOpen),
                  "Cannot open file " + missing)
            << name;
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(FunctionsTest, EveryRoutineFailsWhileAnotherProgramHoldsTheFile) {
    {
        test::ForeignLock lock(file_);
        for (auto& [name, routine] : allRoutines()) {
            EXPECT_EQ(FailureOf([&] { routine(file_); }, StateErrorKind::CannotOpen),
                      "Cannot open file " + file_)
                << name;
        }
    }
    EXPECT_EQ(test::ReadFile(file_), original_);
    // Once the other program lets go, the file is ours again: no lock of ours was left.
    EXPECT_EQ(ReadByteAt(9903, file_), 0x34);
}

TEST_F(FunctionsTest, PositionsOutsideTheFileAreRefusedAndNothingIsWritten) {
    // Both reads below report position 10000: the byte asked for there, and the high byte of the
    // word at 9999, whose low byte is the last one in the file.
    const std::string end = "position 10000 of file " + file_ + ": the file is 10000 bytes long";
    EXPECT_EQ(FailureOf([&] { ReadByteAt(10000, file_); }, StateErrorKind::ReadFailed),
              "Cannot read " + end);
    EXPECT_EQ(FailureOf([&] { ReadWordAt(9999, file_); }, StateErrorKind::ReadFailed),
              "Cannot read " + end);
    EXPECT_EQ(FailureOf([&] { WriteByteAt(10000, file_, 1); }, StateErrorKind::WriteFailed),
              "Cannot write " + end);
    // A word whose high byte would lengthen the file leaves its low byte alone too.
    EXPECT_EQ(FailureOf([&] { WriteWordAt(9999, file_, 0x1234); }, StateErrorKind::WriteFailed),
              "Cannot write " + end);
    FailureOf([&] { ReadByteAt(-1, file_); }, StateErrorKind::ReadFailed);
    FailureOf([&] { WriteByteAt(-1, file_, 1); }, StateErrorKind::WriteFailed);
    // The largest 32-bit position: the word's second byte would be at 2147483648, which no longer
    // fits in std::int32_t.
    FailureOf([&] { WriteWordAt(2147483647, file_, 1); }, StateErrorKind::WriteFailed);
    FailureOf([&] { ReadWordAt(2147483647, file_); }, StateErrorKind::ReadFailed);
    EXPECT_EQ(test::ReadFile(file_), original_);
}

TEST_F(FunctionsTest, WhatIsNotARegularFileFailsToOpenWithoutHanging) {
    const std::string folder = dir_.path("folder.zst");
    std::filesystem::create_directory(folder);
#ifdef _WIN32
    const std::vector<std::string> paths{folder, "NUL"};
#else
    const std::string pipe = dir_.path("pipe.zst");
    // Opening a pipe for reading normally waits for a writer, and none exists here, so a blocking
    // open could hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::vector<std::string> paths{folder, pipe, "/dev/null"};
#endif
    for (const std::string& path : paths) {
        for (auto& [name, routine] : allRoutines()) {
            EXPECT_EQ(FailureOf([&] { routine(path); }, StateErrorKind::CannotOpen),
                      "Cannot open file " + path)
                << name << " on " << path;
        }
    }
}

}  // namespace
}  // namespace valdrake
