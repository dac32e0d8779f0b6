/*
 * Checks when a reference-counted object deletes itself, what it logs when its count is wrong at
 * release or deletion, and how a status value is set, copied and compared. The counter tests watch
 * a subclass that reports its own destruction, and compare the whole log text, so an extra message
 * fails them too.
 */
#include "core/mivoLog.h"
#include "core/mivoRefCounter.h"
#include "core/mivoStatus.h"
#include "tests/support/mivoTestDirectory.h"

namespace
{
using RefCounterTest = mivoTestFixture;

// Counts its destruction so a test can see whether release deleted it.
class Tracked : public mivoRefCounter
{
public:
    // The int belongs to the test and must outlive the object, because the destructor writes
    // through the pointer.
    explicit Tracked(int* destroyed, int32_t count = 1) : mivoRefCounter(count), m_destroyed(destroyed) {}
    ~Tracked() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

TEST_F(RefCounterTest, ReleaseToZeroDestroys)
{
    struct Case
    {
        int32_t start;
        int32_t addRefs;
        int32_t releaseBy;
        bool destroyed;
    };
    // The object goes when the count reaches exactly zero: 1 + 2 - 3 = 0 in the last row, but 1 +
    // 1 - 1 = 1 in the third, where it stays.
    const Case cases[] = {
        {1, 0, 1, true},
        {2, 0, 2, true},
        {1, 1, 1, false},
        {1, 2, 3, true},
    };
    for (const Case& c : cases)
    {
        int destroyed = 0;
        auto* object = new Tracked(&destroyed, c.start);
        object->addRef(c.addRefs);
        object->release(c.releaseBy);
        EXPECT_EQ(destroyed, c.destroyed ? 1 : 0) << c.start << " " << c.releaseBy;
        // The survivor has a count of 1, which the destructor accepts silently, so the log stays
        // empty.
        if (!destroyed)
            delete object;
    }
    EXPECT_EQ(logText(), "");
}

TEST_F(RefCounterTest, ReleaseBelowZeroReportsAndKeepsObject)
{
    int destroyed = 0;
    // This object is on the stack, so release must not delete it when the count goes to 0 - 1 =
    // -1.
    Tracked object(&destroyed, 0);
    object.release(1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object.refCount(), -1);
    EXPECT_EQ(logText(), "mivoEngine v2.8 ERROR: mivoFileSystem exception: eMivoNegativRefCount<br>\n");
    object.addRef(2); // back to 1: destruction is silent
}

TEST_F(RefCounterTest, DeletingReportsByCount)
{
    struct Case
    {
        int32_t count;
        const char* log;
    };
    const Case cases[] = {
        {1, ""},
        {0, ""},
        {2, "mivoEngine v2.8 ERROR: mivoFileSystem exception: eMivoDeletingReferedObject<br>\n"},
        {-1, "mivoEngine v2.8 ERROR: mivoFileSystem exception: eMivoNegativRefCount<br>\n"},
    };
    for (const Case& c : cases)
    {
        // A fresh log for each row keeps one row's message out of the next comparison.
        mivoLogReopen();
        int destroyed = 0;
        delete new Tracked(&destroyed, c.count);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(logText(), c.log) << c.count;
    }
}

TEST(StatusTest, SetAssignCompare)
{
    mivoStatus status;
    EXPECT_TRUE(status.equals(0));
    EXPECT_TRUE(status.set(1).differs(0));
    mivoStatus copy;
    copy.assign(status);
    EXPECT_TRUE(copy.equals(mivoStatus::kFailure));
    EXPECT_TRUE(copy.failed());
    EXPECT_EQ(copy, status);
}
} // namespace
