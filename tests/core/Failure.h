#pragma once

#include <gtest/gtest.h>

#include <string>

#include "StateError.h"

namespace valdrake::test {

// Runs `action`, which must throw StateError of `kind`, and returns its message.
template <typename Action>
std::string FailureOf(Action action, StateErrorKind kind) {
    try {
        (void)action();
    } catch (const StateError& error) {
        EXPECT_EQ(error.kind(), kind) << error.what();
        return error.what();
    }
    ADD_FAILURE() << "no StateError was thrown";
    return {};
}

}  // namespace valdrake::test
