#pragma once

#include <cstddef>
#include <string>

// Long texts as people paste and type them, for the tests and benchmarks of text layout.
namespace LongText {

// The GNU GPL (the licence file every Debian system carries) repeated until the text
// holds at least `bytes`: short lines, many paragraphs and empty lines. 1 MB is about
// 305 letter pages at the default font size.
std::string licence(std::size_t bytes);
// Running prose in paragraphs of about 4 kB, without line breaks inside them.
std::string prose(std::size_t bytes);
// One run of `chars` letters with no place to break but between letters, as a pasted
// key or a field of filler.
std::string unbroken(std::size_t chars);

}  // namespace LongText
