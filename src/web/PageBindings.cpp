// What the page shows and says, from the tables the windows are built from, for
// JavaScript through embind:
//
//   form("main" | "about" | "versions") -> {caption, clientWidth, clientHeight, font,
//                          gradientStart, gradientSteps, controls: [{name, kind, rect,
//                          text, enabled, tabOrder, maximum}]}
//   shortcuts()          -> [{command, control, letter, functionKey}]
//   accessibleTexts()    -> [{control, name, description}] of the main window
//   aboutText()          -> {name, credits, linkText, linkTooltip, address}
//   texts()              -> the commands' captions and messages
//   fieldValue(text, maximum), textOnLeaving(text, maximum), mayBeTyped(codePoint):
//                           the spin fields' rules
//   noCopyQuestion(name, reason), noVersionKeptText(name),
//   versionValuesText(readable, p1Score, p1Lives, p2Score, p2Lives), isWebAddress(text)

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <optional>
#include <string>
#include <string_view>

#include "AboutText.h"
#include "AccessibleText.h"
#include "CommandTexts.h"
#include "FailureText.h"
#include "SpinFieldText.h"
#include "Version.h"
#include "WindowForms.h"

namespace {

using emscripten::val;
using namespace valdrake;

// Copies the view into a std::string, a type embind turns into a JavaScript string by itself.
std::string Text(std::string_view text) {
    return std::string(text);
}

// These strings reach the page's script as `kind`, so changing one changes what the script must
// compare with. The switch has no default, which lets a compiler warn when a ControlKind is added
// without a name here.
const char* KindName(app::ControlKind kind) {
    switch (kind) {
        case app::ControlKind::Label:
            return "label";
        case app::ControlKind::SpinField:
            return "spinField";
        case app::ControlKind::FlatButton:
            return "flatButton";
        case app::ControlKind::Button:
            return "button";
        case app::ControlKind::Picture:
            return "picture";
        case app::ControlKind::LinkLabel:
            return "linkLabel";
        case app::ControlKind::List:
            return "list";
    }
    // Reached only by a value that is none of the enumerators above; running off the end of the
    // function instead would be undefined behaviour.
    return "";
}

val Colour(const app::Colour& colour) {
    val rgb = val::array();
    rgb.call<void>("push", colour.red);
    rgb.call<void>("push", colour.green);
    rgb.call<void>("push", colour.blue);
    return rgb;
}

val Form(const std::string& which) {
    // Only "about" and "versions" are compared; every other string, "main" as well as a misspelt
    // or empty one, selects the main window, with no failure reported.
    const app::Form& form = which == "about"      ? app::AboutBoxForm()
                            : which == "versions" ? app::RestoreVersionForm()
                                                  : app::MainWindowForm();
    val result = val::object();
    result.set("caption", Text(form.caption));
    result.set("clientWidth", form.clientWidth);
    result.set("clientHeight", form.clientHeight);
    val font = val::object();
    font.set("family", Text(form.font.family));
    font.set("points", form.font.points);
    font.set("bold", form.font.bold);
    result.set("font", font);
    result.set("gradientStart", Colour(form.gradientStart));
    result.set("gradientSteps", form.gradientSteps);
    val controls = val::array();
    // The controls go out in the order of the form's table. Nothing here sorts them: the tab order
    // is a separate number on each.
    for (const app::FormControl& control : form.controls) {
        val item = val::object();
        item.set("name", Text(control.name));
        item.set("kind", std::string(KindName(control.kind)));
        // Left, top, width and height, not the right and bottom edges: [10, 20, 75, 25] is a
        // control whose right edge is at 85.
        val rect = val::array();
        for (const int n :
             {control.rect.left, control.rect.top, control.rect.width, control.rect.height}) {
            rect.call<void>("push", n);
        }
        item.set("rect", rect);
        item.set("text", Text(control.text));
        item.set("enabled", control.enabledAtStart);
        item.set("tabOrder", control.tabOrder);
        item.set("maximum", control.maximum);
        controls.call<void>("push", item);
    }
    result.set("controls", controls);
    return result;
}

// These identify a command to the script; the captions shown for UndoSave and AttachLive come from
// Texts.
const char* CommandName(app::KeyCommand command) {
    switch (command) {
        case app::KeyCommand::Load:
            return "Load";
        case app::KeyCommand::Save:
            return "Save";
        case app::KeyCommand::About:
            return "About";
        case app::KeyCommand::UndoSave:
            return "UndoSave";
        case app::KeyCommand::AttachLive:
            return "AttachLive";
    }
    return "";
}

val Shortcuts() {
    val result = val::array();
    for (const app::Shortcut& shortcut : app::MainWindowShortcuts()) {
        val item = val::object();
        item.set("command", std::string(CommandName(shortcut.command)));
        item.set("control", shortcut.control);
        // A letter of 0 stands for none and needs the empty string spelt out: std::string(1, 0)
        // would hold one NUL character, which JavaScript does not count as empty. 'S' becomes "S".
        item.set("letter", shortcut.letter != 0 ? std::string(1, shortcut.letter) : std::string());
        item.set("functionKey", shortcut.functionKey);
        item.set("text", app::ShortcutText(shortcut));
        result.call<void>("push", item);
    }
    return result;
}

// Shared by AccessibleTexts, for the main window, and Texts, for the versions list, so both reach
// the page in one shape.
val Accessible(const app::AccessibleText& text) {
    val item = val::object();
    item.set("control", Text(text.control));
    item.set("name", Text(text.name));
    item.set("description", Text(text.description));
    return item;
}

val AccessibleTexts() {
    val result = val::array();
    for (const app::AccessibleText& text : app::MainWindowAccessibleTexts()) {
        result.call<void>("push", Accessible(text));
    }
    return result;
}

val About() {
    const app::AboutText about = app::MakeAboutText();
    val result = val::object();
    result.set("name", about.name);
    result.set("credits", about.credits);
    result.set("linkText", about.linkText);
    result.set("linkTooltip", about.linkTooltip);
    result.set("address", about.address);
    return result;
}

val Texts() {
    val result = val::object();
    result.set("programTitle", std::string(kProgramTitle));
    // Worded through DisplayText just as FailureOf in StateEditor.cpp words an unknown exception,
    // so the page can show the same sentence for a failure of its own.
    result.set("unexpectedFailure", app::DisplayText(app::kUnexpectedFailure));
    result.set("undoSave", std::string(app::kUndoSaveCaption));
    result.set("restoreVersion", std::string(app::kRestoreVersionCaption));
    result.set("attachLive", std::string(app::kAttachLiveCaption));
    result.set("rechargedPlayer1", std::string(app::kPlayer1Recharged));
    result.set("rechargedPlayer2", std::string(app::kPlayer2Recharged));
    // What only the page says: a browser cannot write where it read, or reach RetroArch.
    result.set("downloadNote",
               std::string("This browser cannot write to the file it opened: Save and Recharge "
                           "download the edited state under its own name."));
    result.set("liveUnavailable",
               std::string("A page in a browser cannot reach RetroArch: use the program on "
                           "the computer RetroArch runs on."));
    // The one entry that is an object, {control, name, description}; the others are strings.
    result.set("versionsList", Accessible(app::kVersionsListText));
    return result;
}

// The range is 0 to `maximum`, a number Form gives for each control; the lower bound is fixed here
// and is not the page's to choose.
int FieldValue(const std::string& text, int maximum) {
    return app::FieldValue(text, {0, maximum});
}

// An empty optional becomes null, while a string, even an empty one, stays a string. Script must
// therefore compare with null, because "" is falsy in JavaScript too.
val TextOnLeaving(const std::string& text, int maximum) {
    const std::optional<std::string> shown = app::TextOnLeaving(text, {0, maximum});
    return shown ? val(*shown) : val::null();
}

bool MayBeTyped(int codePoint) {
    // The page's fields take no decimal separator: their numbers are whole.
    return app::MayBeTypedIntoField(static_cast<char32_t>(codePoint), U'\0');
}

// When `readable` is false the four numbers are ignored and the core is given no values at all.
// Otherwise PlayerValues is filled by position, score before lives and player 1 before player 2;
// all four are ints, so a swapped pair would still compile.
std::string VersionValuesText(bool readable, int player1Score, int player1Lives, int player2Score,
                              int player2Lives) {
    return app::VersionValuesText(readable
                                      ? std::optional<PlayerValues>(PlayerValues{
                                            player1Score, player1Lives, player2Score, player2Lives})
                                      : std::nullopt);
}

}  // namespace

// Registers the functions as the module starts, before script can call them. The quoted names are
// the ones script uses, so they cannot change without it.
EMSCRIPTEN_BINDINGS(valdrake_page) {
    emscripten::function("form", &Form);
    emscripten::function("shortcuts", &Shortcuts);
    emscripten::function("accessibleTexts", &AccessibleTexts);
    emscripten::function("aboutText", &About);
    emscripten::function("texts", &Texts);
    emscripten::function("fieldValue", &FieldValue);
    emscripten::function("textOnLeaving", &TextOnLeaving);
    emscripten::function("mayBeTyped", &MayBeTyped);
    // Bound without a wrapper, as are noVersionKeptText and isWebAddress: a change to the
    // signature of one of these changes what script must pass or gets back.
    emscripten::function("noCopyQuestion", &app::NoCopyQuestion);
    emscripten::function("noVersionKeptText", &app::NoVersionKeptText);
    emscripten::function("versionValuesText", &VersionValuesText);
    emscripten::function("isWebAddress", &app::IsWebAddress);
}
