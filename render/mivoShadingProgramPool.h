#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>

class mivoRenderer;
class mivoShadingProgram;
class mivoShadingProgramContainer;

// The compiled programs, one per program kind and id, shared by every
// container that names them. Programs stay for the renderer's whole run.
class mivoShadingProgramPool
{
public:
    explicit mivoShadingProgramPool(mivoRenderer* renderer) : m_renderer(renderer) {}
    // Reports and deletes every program, with the renderer's context current.
    virtual ~mivoShadingProgramPool();

    mivoShadingProgramPool(const mivoShadingProgramPool&) = delete;
    mivoShadingProgramPool& operator=(const mivoShadingProgramPool&) = delete;

    // The program of the container's kind and id, created by the renderer on the
    // first request (with one use) from the container's source file, or its
    // text when it names no file. Null when the renderer makes none. A program
    // that could not be made (its file unread, refused or not compiling) is
    // tried once for the whole run: every draw asks for it again, and every
    // container naming its id shares it. Only program id 0, which the
    // renderer refuses unread, is asked for again.
    mivoShadingProgram* getProgram(const mivoShadingProgramContainer& container);
    // Compiles every program in key order; failure at the first that fails.
    mivoStatus compileAll();
    // Nothing to do: programs are kept.
    mivoStatus purge() { return mivoStatus(); }
    // Deletes every program without a report, and forgets the programs that
    // could not be made: the end of the renderer.
    void deleteAll();

    // Keyed by (kind, program id): a vertex and a fragment program may carry the same number.
    using Key = std::pair<int32_t, int32_t>;
    const std::map<Key, mivoShadingProgram*>& programs() const { return m_programs; }

private:
    mivoRenderer* m_renderer;
    std::map<Key, mivoShadingProgram*> m_programs;
    // The programs the renderer could not make.
    std::set<Key> m_failed;
};
