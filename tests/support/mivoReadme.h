#pragma once

#include <string>
#include <vector>

// The source tree's README.md, read by the tests that hold what it tells a
// user to what the programs and the production do.
namespace mivoReadme
{
// The lines under the heading given as written ("### Keys"), up to the next
// heading of any level; empty when the README has no such heading.
std::vector<std::string> section(const std::string& heading);
} // namespace mivoReadme
