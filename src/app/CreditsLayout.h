#pragma once

// How the About box lays its credits out in the label's fixed box, whatever draws them:
// paragraphs apart at blank lines, each broken at spaces into lines whose drawn glyphs stay
// within the label's width, and the space left between the paragraphs. Each window
// measures the lines in its own font and draws them its own way.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace valdrake::app {

// How far right of its start a line's glyphs reach when drawn, in pixels: its ink, not its
// advance (a full stop whose advance runs past the edge while its dot does not still fits).
using InkWidth = std::function<int(std::string_view line)>;

// `paragraph` broken at spaces into lines whose ink stays within `width`; runs of spaces
// count as one. A word wider than the whole width keeps a line of its own; a paragraph
// without words is one empty line.
std::vector<std::string> WrapToWidth(std::string_view paragraph, int width,
                                     const InkWidth& inkWidth);

// `text` split into paragraphs at each blank line ("\n\n"), each wrapped as WrapToWidth
// does.
std::vector<std::vector<std::string>> WrapParagraphs(std::string_view text, int width,
                                                     const InkWidth& inkWidth);

// The space between paragraphs of `lineCount` lines in all, each `lineHeight` high, in a
// box `boxHeight` high: a whole line where the box has room for it, otherwise what room it
// leaves, shared between the gaps, and none once the lines alone fill it.
int ParagraphGap(int boxHeight, int lineCount, int paragraphCount, int lineHeight);

}  // namespace valdrake::app
