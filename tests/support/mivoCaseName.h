#pragma once

#include <cctype>
#include <string>
#include <string_view>

// A parameterised test's name made of its case's description: its letters
// and digits, each word begun in capitals; a space or a sign other than an
// apostrophe ends a word ("the mesh's \"iog\" in native.cg" gives
// "TheMeshsIogInNativeCg").
inline std::string mivoCaseName(std::string_view what)
{
    std::string name;
    bool wordStart = true;
    for (const char c : what)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) == 0)
        {
            wordStart = wordStart || c != '\'';
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(u)) : c;
        wordStart = false;
    }
    return name;
}
