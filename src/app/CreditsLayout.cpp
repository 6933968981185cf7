/*
 * Breaks text into lines that fit a width and shares out a box's spare height. WrapParagraphs cuts
 * at blank lines and hands each piece to WrapToWidth, which measures through the caller's
 * inkWidth. ParagraphGap then needs only the resulting counts.
 */
#include "CreditsLayout.h"

#include <algorithm>

namespace valdrake::app {

std::vector<std::string> WrapToWidth(std::string_view paragraph, int width,
                                     const InkWidth& inkWidth) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start <= paragraph.size()) {
        std::size_t end = paragraph.find(' ', start);
        if (end == std::string_view::npos) {
            end = paragraph.size();
        }
        const std::string_view word = paragraph.substr(start, end - start);
        start = end + 1;
        // Repeated, leading and trailing spaces give empty words, so they leave no trace in the
        // lines.
        if (word.empty()) {
            continue;
        }
        std::string longer = line.empty() ? std::string(word) : line + ' ' + std::string(word);
        // A word wider than the whole width still gets a line of its own, unsplit.
        if (!line.empty() && inkWidth(longer) > width) {
            lines.push_back(std::move(line));
            line = std::string(word);
        } else {
            line = std::move(longer);
        }
    }
    // An empty paragraph still yields one empty line.
    if (!line.empty() || lines.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::vector<std::string>> WrapParagraphs(std::string_view text, int width,
                                                     const InkWidth& inkWidth) {
    std::vector<std::vector<std::string>> paragraphs;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find("\n\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        paragraphs.push_back(WrapToWidth(text.substr(start, end - start), width, inkWidth));
        start = end + 2;
    }
    return paragraphs;
}

int ParagraphGap(int boxHeight, int lineCount, int paragraphCount, int lineHeight) {
    const int gaps = std::max(1, paragraphCount - 1);
    // Height 100 with 5 lines of 16 in 3 paragraphs leaves 20 over 2 gaps, so 10; text too tall
    // gives 0.
    return std::clamp((boxHeight - lineCount * lineHeight) / gaps, 0, lineHeight);
}

}  // namespace valdrake::app
