#include "graph/mivoNodeReference.h"

#include "tests/support/mivoGraphFixture.h"

#include <memory>

namespace
{
using NodeReferenceTest = mivoGraphFixture;

// Every reference to a node, copies and later ones alike, reads null once
// the node is destroyed; references to other nodes are untouched.
TEST_F(NodeReferenceTest, ReferencesTurnNullWhenTheirNodeGoes)
{
    auto gone = std::make_unique<mivoAdderNode>("gone");
    auto kept = std::make_unique<mivoAdderNode>("kept");
    const mivoNodeReference first(gone.get());
    const mivoNodeReference copy = first;
    const mivoNodeReference second(gone.get());
    const mivoNodeReference other(kept.get());
    EXPECT_EQ(first.get(), gone.get());
    EXPECT_EQ(second.get(), gone.get());

    gone.reset();
    for (const mivoNodeReference* reference : {&first, &copy, &second})
        EXPECT_EQ(reference->get(), nullptr);
    EXPECT_EQ(other.get(), kept.get());
    EXPECT_EQ(mivoNodeReference().get(), nullptr);
    EXPECT_EQ(mivoNodeReference(nullptr).get(), nullptr);
}
} // namespace
