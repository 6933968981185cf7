// StateEditor.h for JavaScript, through embind. Bytes travel as Uint8Array both ways,
// results as plain objects:
//
//   recognise(bytes, name)  -> {failure, format, emulator, player1Score, player1Lives,
//                               player2Score, player2Lives}
//   setValues(bytes, name, [p1Score, p1Lives, p2Score, p2Lives]), each null when not edited;
//   recharge(bytes, name, player)
//                           -> {failure, bytes, warnings}
//   sizeFailure(size, name) -> the failure of a file refused by its length, or ""
//
// `failure` is empty on success, else the text of the windows' message box.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "StateEditor.h"

namespace {

using emscripten::val;
using namespace valdrake;

std::vector<std::uint8_t> BytesOf(const val& array) {
    return emscripten::convertJSArrayToNumberVector<std::uint8_t>(array);
}

val ChangeObject(const web::Change& change) {
    val result = val::object();
    result.set("failure", change.failure);
    // A copy owned by JavaScript: the view on WebAssembly memory would not outlive `change`.
    result.set("bytes", val(emscripten::typed_memory_view(change.bytes.size(), change.bytes.data()))
                            .call<val>("slice"));
    val warnings = val::array();
    for (const std::string& warning : change.warnings) {
        warnings.call<void>("push", warning);
    }
    result.set("warnings", warnings);
    return result;
}

val Recognise(const val& bytes, const std::string& name) {
    const web::Recognition recognition = web::Recognise(BytesOf(bytes), name);
    val result = val::object();
    result.set("failure", recognition.failure);
    result.set("format", recognition.format);
    result.set("emulator", recognition.emulator);
    result.set("player1Score", recognition.values.player1Score);
    result.set("player1Lives", recognition.values.player1Lives);
    result.set("player2Score", recognition.values.player2Score);
    result.set("player2Lives", recognition.values.player2Lives);
    return result;
}

val SetValues(const val& bytes, const std::string& name, const val& edits) {
    const auto edit = [&edits](int index) -> std::optional<int> {
        const val value = edits[index];
        if (value.isNull() || value.isUndefined()) {
            return std::nullopt;
        }
        return value.as<int>();
    };
    return ChangeObject(
        web::Set(BytesOf(bytes), name, PlayerValueEdits{edit(0), edit(1), edit(2), edit(3)}));
}

val Recharge(const val& bytes, const std::string& name, int player) {
    return ChangeObject(web::Recharge(BytesOf(bytes), name, player));
}

std::string SizeFailure(double size, const std::string& name) {
    // A JavaScript number: a file's length is exact in it up to 8 PiB.
    return web::SizeFailure(size > 0 ? static_cast<std::uint64_t>(size) : 0, name);
}

}  // namespace

EMSCRIPTEN_BINDINGS(valdrake_core) {
    emscripten::function("recognise", &Recognise);
    emscripten::function("setValues", &SetValues);
    emscripten::function("recharge", &Recharge);
    emscripten::function("sizeFailure", &SizeFailure);
    emscripten::function("writeFailure", &valdrake::web::WriteFailure);
}
