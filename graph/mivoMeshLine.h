#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class mivoMesh;

// The value of a mesh set line: the words after the attribute's name. The
// skinning flag; the vertex-stream count v, and when v > 0 the element count
// and each stream's name and digest; the index-stream set count, and for each
// set its stream count and each stream's index count, name and digest; the
// shading-group count, and for each group its entry count and each entry's
// set index and shading-engine id. A zero count ends the value early. A value
// with shading groups owns the 32 bytes of its node's box in the binary file.
class mivoMeshLine
{
public:
    struct Stream
    {
        int32_t count = 0;
        std::string name;
        std::string digest;
    };
    struct Entry
    {
        int32_t set = 0;
        int32_t shadingEngineId = 0;
    };

    // The next word of the value; false when there is none.
    using NextWord = std::function<bool(std::string& word)>;

    // Reads the words the value's counts call for. False when they make no
    // mesh value: a count that is no integer or is negative, a digest that
    // is not 32 hexadecimal digits, or words that end early; `fault` then
    // says which word (or that they ended), and how many bytes the value owns
    // cannot be told.
    bool read(const NextWord& next, std::string& fault);

    // A memory-buffer digest as the line writes it: 32 hexadecimal digits.
    static bool isDigestText(const std::string& word);

    // The 32 bytes of the node's box follow in the binary file.
    bool ownsBox() const { return !m_groups.empty(); }

    // Clears the mesh and gives it the value's streams, memory-buffer backed
    // (index streams draw their whole range in the mode their name gives),
    // and its shading-group entries.
    void applyTo(mivoMesh& mesh) const;

private:
    int32_t m_skinned = 0;
    std::vector<Stream> m_vertexStreams;
    std::vector<std::vector<Stream>> m_sets;
    std::vector<std::vector<Entry>> m_groups;
};
