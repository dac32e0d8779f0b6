#include "core/mivoStaticObject.h"

namespace
{
// Plain arrays, usable before any constructor and after every destructor.
constexpr int32_t kMaxRanks = 64;

struct RankRecord
{
    int32_t ranks[kMaxRanks];
    int32_t count;

    void add(int32_t rank)
    {
        if (count < kMaxRanks)
            ranks[count++] = rank;
    }
    std::vector<int32_t> list() const { return std::vector<int32_t>(ranks, ranks + count); }
};

constinit RankRecord s_built = {};
constinit RankRecord s_destroyed = {};
} // namespace

mivoStaticObject::mivoStaticObject(mivoStaticRank rank, void (*build)()) : m_rank(rank)
{
    build();
    s_built.add(rank);
}

// The object built registered its destruction while this one was being
// built, so this runs just before it goes.
mivoStaticObject::~mivoStaticObject()
{
    s_destroyed.add(m_rank);
}

std::vector<int32_t> mivoStaticObject::builtRanks()
{
    return s_built.list();
}

std::vector<int32_t> mivoStaticObject::destroyedRanks()
{
    return s_destroyed.list();
}
