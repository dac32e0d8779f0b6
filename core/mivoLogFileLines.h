#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lines of the log file "mivoLog.html", both ways. A line's text is
// escaped for HTML ("&", "<" and ">" as "&amp;", "&lt;" and "&gt;"), so that a
// browser shows what the line quotes (an element <Page>, a word "<!--") as
// written rather than taking it for markup, and is ended by "<br>" and a
// newline.

// Appends the file's form of one line of text.
void mivoAppendLogFileLine(std::string& file, std::string_view text);

// The texts of the lines the log file holds, as they were logged. What
// follows the last line end (a line still being written) is the last text.
std::vector<std::string> mivoLogFileTexts(std::string_view file);
