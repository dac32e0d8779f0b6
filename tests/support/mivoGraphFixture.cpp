/*
 * Filters the log by the prefix of one message level, so that tests can compare bare messages.
 */
#include "tests/support/mivoGraphFixture.h"

#include <sstream>

namespace
{
std::vector<std::string> linesOfLevel(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream text(log);
    std::string line;
    while (std::getline(text, line))
    {
        if (line.rfind(prefix, 0) != 0)
            continue;
        line = line.substr(prefix.size());
        // A closing "<br>" is not part of the message.
        if (line.size() >= 4 && line.compare(line.size() - 4, 4, "<br>") == 0)
            line.resize(line.size() - 4);
        lines.push_back(line);
    }
    return lines;
}
} // namespace

std::vector<std::string> mivoGraphFixture::errorLines()
{
    // The prefix must match the log's exactly; otherwise the list is simply empty.
    return linesOfLevel(logText(), "mivoEngine v2.8 ERROR: ");
}

std::vector<std::string> mivoGraphFixture::warningLines()
{
    return linesOfLevel(logText(), "mivoEngine v2.8 WARNING: ");
}
