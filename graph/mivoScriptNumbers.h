#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

// Reading words and numbers from a scene script. A number is read from a
// whole word: "12" or "12;" (a ";" glued on stays in the stream for the next
// read), never the "1" of "1e2x". A bad number is logged with its word and
// the stream is never left failed, so one bad value cannot end the rest of
// the scene. A bad word that starts as a number, or that the float form
// reads ("nan", "inf"), is this value written wrongly and is consumed, all
// but a glued ";"; any other (a value left out, where the word in its place
// may be the next command) stays in the stream.

// Words and numbers read the same in every locale: white space is blanks,
// tabs, line and page ends; numbers are decimal with a point.

// The white space that separates words, whatever the locale.
bool isScriptSpace(int c);
// The next white-space separated word; false at the end of the text.
bool readScriptWord(std::istream& script, std::string& word);
// The next word on the line being read; false, reading nothing more, at the
// line's end (LF, CR LF or CR alone, which stays unread) or at the end of the
// text.
bool readScriptWordOnLine(std::istream& script, std::string& word);
// Numbers as every text reads them (core/mivoTextSource.h): a float is a
// finite number within the float range, and "nan", "inf", "1e400" or
// "1e-400" are bad, logged with why ("is no finite number", "is beyond the
// float range", "rounds to zero"). On a bad word: logged, value unchanged,
// false. Both are false without a message at the end of the text.
bool readScriptInt(std::istream& script, int32_t& value);
bool readScriptFloat(std::istream& script, float& value);
// Reads count floats into values. A bad word that starts as a number still
// takes its element's place, so that the words after it keep theirs; a word
// that is no number ends the reading. True when all were read; values holds
// what was read either way.
bool readScriptFloats(std::istream& script, float* values, size_t count);
