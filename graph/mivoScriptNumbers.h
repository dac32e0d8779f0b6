#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// Reading words and numbers from a scene script. A bad number is logged and
// left in the stream as the next word: the stream is never left failed, so
// one bad value cannot end the rest of the scene, and a command that follows
// a missing value still runs. A number glued to what follows ("40;") is read
// and the rest stays in the stream for the next read.

// Words and numbers read the same in every locale: white space is blanks,
// tabs, line and page ends; numbers are decimal with a point.

// The next white-space separated word; false at the end of the text.
bool readScriptWord(std::istream& script, std::string& word);
// The next word on the line being read; false, reading nothing more, at the
// line's end (LF, CR LF or CR alone, which stays unread) or at the end of the
// text.
bool readScriptWordOnLine(std::istream& script, std::string& word);
// Integers: an optional sign and decimal digits. Floats: an optional sign,
// decimal digits with an optional point and an optional exponent ("e" or
// "E", a sign, digits), or "inf" and "nan" as written by the writers'
// default notation; no hexadecimal. A float beyond the range reads as
// infinity or zero; an integer beyond it is bad. On a bad word: logged,
// value unchanged, false. Both are false without a message at the end of
// the text.
bool readScriptInt(std::istream& script, int32_t& value);
bool readScriptFloat(std::istream& script, float& value);
