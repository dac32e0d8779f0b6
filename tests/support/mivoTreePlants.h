#pragma once

#include "nodes/textures/mivoTreeBranch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Comparing two plants of the tree texture, field by field and exactly.
namespace mivoTreePlants
{
inline bool sameVector(const mivoVector4& a, const mivoVector4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

inline bool sameVectors(const std::vector<mivoVector4>& a, const std::vector<mivoVector4>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameVector(a[i], b[i]))
            return false;
    return true;
}

// Which parts of the head squares two plants must share: all of them, or
// all but their corners, which wobble with the plant's wobble clock (it
// moves once per picture drawn, so plants drawn a different number of times
// wobble apart).
enum class Heads
{
    whole,
    butTheirWobble,
};

// Every field of two plants, exactly; names the first branch that differs.
inline ::testing::AssertionResult samePlant(const mivoTreeBranch& a, const mivoTreeBranch& b, const std::string& path,
                                            Heads heads = Heads::whole)
{
    const bool sameFields = a.segmentCount() == b.segmentCount() && a.length() == b.length() && a.life() == b.life() &&
                            a.tipIndex() == b.tipIndex() && sameVector(a.direction(), b.direction()) &&
                            sameVector(a.tipPoint(), b.tipPoint()) && a.halfWidth() == b.halfWidth() &&
                            a.sproutPeriod() == b.sproutPeriod() && a.sproutCountdown() == b.sproutCountdown() &&
                            a.sproutIndex() == b.sproutIndex() && a.angle() == b.angle() && a.dying() == b.dying() &&
                            a.growthRate() == b.growthRate() && a.canSprout() == b.canSprout();
    if (!sameFields)
        return ::testing::AssertionFailure() << path << ": fields differ";
    if (!sameVectors(a.points(), b.points()) || !sameVectors(a.vertices(), b.vertices()))
        return ::testing::AssertionFailure() << path << ": points or vertices differ";
    if ((a.head() == nullptr) != (b.head() == nullptr))
        return ::testing::AssertionFailure() << path << ": one head only";
    if (a.head())
    {
        const mivoTreeBranchHead& ha = *a.head();
        const mivoTreeBranchHead& hb = *b.head();
        bool sameHead = ha.size() == hb.size() && ha.amplitude() == hb.amplitude() && ha.closing() == hb.closing() &&
                        ha.targetSize() == hb.targetSize() && sameVector(ha.position(), hb.position());
        for (int i = 0; i < 8 && heads == Heads::whole; ++i)
            sameHead = sameHead && sameVector(ha.vertices()[i], hb.vertices()[i]);
        if (!sameHead)
            return ::testing::AssertionFailure() << path << ": heads differ";
    }
    if (a.children().size() != b.children().size())
        return ::testing::AssertionFailure()
               << path << ": " << a.children().size() << " and " << b.children().size() << " children";
    for (size_t i = 0; i < a.children().size(); ++i)
    {
        ::testing::AssertionResult child =
            samePlant(*a.children()[i], *b.children()[i], path + "/" + std::to_string(i), heads);
        if (!child)
            return child;
    }
    return ::testing::AssertionSuccess();
}
} // namespace mivoTreePlants
