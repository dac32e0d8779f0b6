/*
 * Turns the words of a mesh value into counts, names and digests, and later builds a mesh's
 * streams and shading groups from them. Reading goes through one small helper that stops at the
 * first word that does not fit, so the caller gets a single fault text. Building parses the stored
 * digests without checking them again, which is why a value should be applied only after its read
 * has succeeded. The streams it builds get a count and a digest here, but no data.
 */
#include "graph/mivoMeshLine.h"

#include "core/mivoDigest.h"
#include "core/mivoTextSource.h"
#include "graph/mivoMesh.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <algorithm>
#include <cctype>

namespace
{
// Reads the words of one value in order, keeping the first fault.
class Words
{
public:
    // Holds references, not copies: the word source and the fault string must outlive this object,
    // as the parameters of read() do.
    Words(const mivoMeshLine::NextWord& next, std::string& fault) : m_next(next), m_fault(fault) {}

    bool number(int32_t& value, const char* what)
    {
        std::string word;
        if (!text(word))
            return false;
        if (!mivoParseTextInt(word, value))
            return failed(word + " where " + what + " is wanted");
        return true;
    }
    bool count(int32_t& value, const char* what)
    {
        if (!number(value, what))
            return false;
        // failed() returns false, so one expression both records the fault and gives the result.
        // Zero is a valid count.
        return value >= 0 || failed("negative " + std::string(what) + " " + std::to_string(value));
    }
    bool stream(mivoMeshLine::Stream& stream)
    {
        if (!text(stream.name) || !text(stream.digest))
            return false;
        // Checked while reading, because applyTo hands the text to the digest parser without
        // looking at any result.
        return mivoMeshLine::isDigestText(stream.digest) ||
               failed(stream.digest + " where the digest of stream " + stream.name + " is wanted");
    }

private:
    bool text(std::string& word) { return m_next(word) || failed("the words end early"); }
    bool failed(const std::string& fault)
    {
        m_fault = fault;
        return false;
    }

    const mivoMeshLine::NextWord& m_next;
    std::string& m_fault;
};
} // namespace

bool mivoMeshLine::isDigestText(const std::string& word)
{
    // The cast matters: isxdigit is undefined for a negative char, which a byte above 127 can be.
    return word.size() == 32 &&
           std::all_of(word.begin(), word.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Starts from an empty value, so nothing of an earlier read stays; a read that fails leaves what
// it had gathered so far. For example "0 1 24 position", a digest and "0" give an unskinned mesh
// with one vertex stream of 24 elements, and the zero set count ends the value there.
bool mivoMeshLine::read(const NextWord& next, std::string& fault)
{
    *this = mivoMeshLine();
    Words words(next, fault);
    int32_t streams = 0;
    if (!words.number(m_skinned, "the skinning flag") || !words.count(streams, "a vertex-stream count"))
        return false;
    if (streams == 0)
        return true;
    int32_t elements = 0;
    // Read as a plain number, so a negative element count passes here; applyTo then treats it as
    // zero vertices for the index streams.
    if (!words.number(elements, "an element count"))
        return false;
    for (int32_t i = 0; i < streams; ++i)
    {
        Stream& stream = m_vertexStreams.emplace_back();
        // The element count stands once in the line and is shared by each vertex stream.
        stream.count = elements;
        if (!words.stream(stream))
            return false;
    }

    int32_t sets = 0;
    if (!words.count(sets, "an index-stream set count"))
        return false;
    if (sets == 0)
        return true;
    for (int32_t s = 0; s < sets; ++s)
    {
        std::vector<Stream>& set = m_sets.emplace_back();
        int32_t indexStreams = 0;
        if (!words.count(indexStreams, "an index-stream count"))
            return false;
        for (int32_t i = 0; i < indexStreams; ++i)
        {
            Stream& stream = set.emplace_back();
            // The operands run left to right, which is the order of the words: index count, name,
            // digest.
            if (!words.number(stream.count, "an index count") || !words.stream(stream))
                return false;
        }
    }

    int32_t groups = 0;
    if (!words.count(groups, "a shading-group count"))
        return false;
    for (int32_t g = 0; g < groups; ++g)
    {
        // The reference stays valid because m_groups does not grow again until the inner loop is
        // done.
        std::vector<Entry>& group = m_groups.emplace_back();
        int32_t entries = 0;
        if (!words.count(entries, "an entry count"))
            return false;
        for (int32_t e = 0; e < entries; ++e)
        {
            Entry& entry = group.emplace_back();
            if (!words.number(entry.set, "a set index") || !words.number(entry.shadingEngineId, "a shading-engine id"))
                return false;
        }
    }
    return true;
}

void mivoMeshLine::applyTo(mivoMesh& mesh) const
{
    mesh.setSkinned(m_skinned != 0);
    mesh.clear(true);
    const auto digestOf = [](const Stream& stream)
    {
        mivoDigest digest;
        digest.fromHexString(stream.digest);
        return digest;
    };
    for (const Stream& read : m_vertexStreams)
    {
        auto* stream = new mivoVertexStream(read.name, eMivoStorageMemoryBuffer, 0);
        stream->setCount(read.count);
        stream->setDigest(digestOf(read));
        mesh.vertexStreams().push_back(stream);
    }
    // The indices may name the vertices the line counts; a negative count names none.
    const int32_t vertices = m_vertexStreams.empty() ? 0 : std::max(m_vertexStreams.front().count, 0);
    for (size_t s = 0; s < m_sets.size(); ++s)
    {
        // The first set fills the one that is already at the back of the mesh's list after the
        // clear, so only later sets add their own: three sets in the line add two.
        if (s > 0)
            mesh.indexStreamSets().emplace_back();
        for (const Stream& read : m_sets[s])
        {
            auto* stream = new mivoIndexStream(read.name, eMivoStorageMemoryBuffer, 0);
            stream->setCount(read.count);
            stream->setDigest(digestOf(read));
            stream->setDrawRange(0, read.count, mivoIndexStream::primitiveMode(read.name));
            stream->setVertexCount(vertices);
            mesh.indexStreamSets().back().push_back(stream);
        }
    }
    for (const std::vector<Entry>& group : m_groups)
    {
        mivoShaderDataList& list = mesh.shaderDataLists().emplace_back();
        for (const Entry& read : group)
        {
            mivoShadingGroupEntry& entry = list.emplace_back();
            entry.set = read.set;
            entry.shadingEngineId = read.shadingEngineId;
        }
    }
}
