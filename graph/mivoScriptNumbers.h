#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// Reading words and numbers from a scene script. A bad number is logged and
// left in the stream as the next word: the stream is never left failed, so
// one bad value cannot end the rest of the scene, and a command that follows
// a missing value still runs. A number glued to what follows ("40;") is read
// and the rest stays in the stream for the next read.

// The next white-space separated word; false at the end of the text.
bool readScriptWord(std::istream& script, std::string& word);
// Integers in decimal; floats also accept "inf" and "nan" as written by the
// writers' default notation. On a bad word: logged, value unchanged, false.
// Both are false without a message at the end of the text.
bool readScriptInt(std::istream& script, int32_t& value);
bool readScriptFloat(std::istream& script, float& value);
