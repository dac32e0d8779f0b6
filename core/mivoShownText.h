#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text read from a file as the log quotes it. The log is an HTML file that
// must never receive raw control bytes: every byte that is not printable
// ASCII is written as \xNN.

// The text whole, with its bytes that are not printable ASCII as \xNN.
std::string mivoPrintableText(std::string_view text);
// A word of a file: its first kMivoShownWordCharacters characters, printable
// as above, followed by how many characters were left out.
constexpr size_t kMivoShownWordCharacters = 200;
std::string mivoShownWord(std::string_view word);

// A count and its noun as a message says it: "1 member", "2 members".
std::string mivoCounted(uint64_t count, std::string_view noun);
