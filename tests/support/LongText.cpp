/*
 * Builds filler text of a requested size by repeating whole pieces, so the licence and prose texts
 * may run slightly past the size asked for.
 */
#include "LongText.h"

#include <fstream>
#include <iterator>

namespace LongText {

std::string licence(std::size_t bytes) {
    std::ifstream file("/usr/share/common-licenses/GPL-3", std::ios::binary);
    std::string one(std::istreambuf_iterator<char>(file), {});
    // Stands in when the file can't be read; with an empty piece the loop below would never end.
    if (one.empty()) one = "GNU GENERAL PUBLIC LICENSE\n\n";
    std::string text;
    while (text.size() < bytes) text += one;
    return text;
}

std::string prose(std::size_t bytes) {
    static const char* words[] = {"the",   "printer", "takes", "a",      "page",   "of",    "running",
                                  "text,", "and",     "every", "line",   "breaks", "where", "a",
                                  "word",  "ends;",   "some",  "longer", "words",  "make",  "ragged",
                                  "edges", "on",      "the",   "right.", "Then",   "more"};
    std::string text;
    std::size_t paragraph = 0;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        // The i / 13 term shifts the pattern, so the 27 words don't simply cycle. For i = 13 the
        // index is (91 + 1) % 27 = 11, "breaks".
        text += words[(i * 7 + i / 13) % std::size(words)];
        if (text.size() - paragraph > 4000) {
            text += "\n";
            paragraph = text.size();
        } else {
            text += " ";
        }
    }
    return text;
}

std::string unbroken(std::size_t chars) {
    std::string text;
    // 7 and 26 share no factor, so all 26 letters appear before the sequence repeats: a, h, o, v,
    // c and so on.
    for (std::size_t i = 0; i < chars; ++i) text += static_cast<char>('a' + (i * 7) % 26);
    return text;
}

}  // namespace LongText
