#pragma once

#include <cstdint>
#include <vector>

// The process-wide objects the engine builds before its entry runs, by rank:
// they are built in rising rank, before every other static object of the
// program, and destroyed at exit in falling rank, after every object built
// during the run (the file system, the task queue, the function-local tables,
// newest first). So the task library, the last one built, is the first of
// them to go; the log itself is never destroyed, so anything may log at exit.
// The ranks are fixed; the numbers between them belong to objects the engine
// does not have yet.
enum mivoStaticRank : int32_t
{
    kMivoStaticControllersManager = 4,
    kMivoStaticSoundFileLoaders = 5,
    kMivoStaticMeshNodeVertexStreams = 6,
    kMivoStaticMeshNodeIndexStreams = 7,
    kMivoStaticNodeTypeRegistry = 9,
    kMivoStaticInternedNames = 10,
    kMivoStaticBoundShaderParameters = 29,
    kMivoStaticWin32Controllers = 30,
    kMivoStaticSkinData = 34,
    kMivoStaticStreamNames = 36,
    kMivoStaticAttributeCallbacks = 38,
    kMivoStaticAttributeTables = 39,
    kMivoStaticGlobalTriggers = 43,
    kMivoStaticLog = 46,
    kMivoStaticTaskDescPool = 47,
    kMivoStaticTaskLibrary = 48,
};

// Builds one ranked object: `build` makes it (by its first use) and the object
// registers its own destruction then, which places it in the exit order.
// Defined at namespace scope through MIVO_STATIC_OBJECT only.
class mivoStaticObject
{
public:
    mivoStaticObject(mivoStaticRank rank, void (*build)());
    ~mivoStaticObject();

    mivoStaticObject(const mivoStaticObject&) = delete;
    mivoStaticObject& operator=(const mivoStaticObject&) = delete;

    // The ranks built so far and those whose destruction has begun, in the
    // order it happened.
    static std::vector<int32_t> builtRanks();
    static std::vector<int32_t> destroyedRanks();

private:
    mivoStaticRank m_rank;
};

// Start-up priorities of the compiler below 101 are its own; the program's
// other static objects have none, so they are built after every ranked one.
#define MIVO_STATIC_PRIORITY_BASE 1000

// A ranked object at namespace scope: MIVO_STATIC_OBJECT(s_name, rank, [] { accessor(); });
#define MIVO_STATIC_OBJECT(name, rank, build)                                                                          \
    [[gnu::init_priority(MIVO_STATIC_PRIORITY_BASE + (rank))]] const mivoStaticObject name(rank, build)
