/*
 * Runs small kernels through mivoTaskBatch, once on its worker and once inline, and checks that
 * both modes give the same results in posting order. The kernels are registered by name, and a
 * posting carries argument words, raw block pointers with byte sizes, and scratch. What a kernel
 * did is read back from the output blocks and the log text, since post() reports only whether the
 * posting was accepted. Blocks have to stay alive until join() or the batch's destructor has
 * returned.
 */
#include "nodes/geometry/mivoTaskBatch.h"

#include "core/mivoTaskLibrary.h"
#include "tests/support/mivoTestDirectory.h"

#include <bit>
#include <vector>

namespace
{
// out0[k] = in0[k] * word 1 + word 0 (as floats), and word 2 appended to
// the int log of out1 (a count, then entries): which task ran when.
bool scaleTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount, mivoTaskBufferTable* outputs,
               uint32_t outputCount, void* scratch, uint32_t scratchSize)
{
    if (inputCount < 1 || outputCount < 2 || scratchSize < 4 || scratch == nullptr)
        return false;
    const float add = std::bit_cast<float>(arguments[0]);
    const float times = std::bit_cast<float>(arguments[1]);
    const auto* in = static_cast<const float*>(inputs->pointers[0]);
    auto* out = static_cast<float*>(outputs->pointers[0]);
    // Block sizes are in bytes: the 16 byte output slices match four input floats.
    const uint32_t count = inputs->sizes[0] / 4;
    for (uint32_t k = 0; k < count; ++k)
        out[k] = in[k] * times + add;
    auto* log = static_cast<uint32_t*>(outputs->pointers[1]);
    // The old count picks the slot and is then raised: with log[0] at 0 the word lands in log[1]
    // and log[0] becomes 1. Nothing guards this update, so tasks sharing the log must not overlap.
    log[1 + log[0]++] = arguments[2];
    return true;
}

bool throwingTask(uint32_t*, mivoTaskBufferTable*, uint32_t, mivoTaskBufferTable*, uint32_t, void*, uint32_t)
{
    // An int, not a std::exception, so only a catch-all handler can stop it.
    throw 1;
}

class TaskBatchTest : public mivoTestFixture
{
protected:
    TaskBatchTest()
    {
        // Static, because the fixture is constructed anew for each test while the names need
        // registering once per process.
        static const mivoTaskRegistrar scale(&scaleTask, "testScaleTask");
        static const mivoTaskRegistrar throwing(&throwingTask, "testThrowingTask");
    }

    // Posts three tasks over the blocks and joins them.
    static std::vector<float> runPass(mivoTaskBatch::Mode mode, std::vector<uint32_t>& log)
    {
        // Declared before the batch, so these blocks outlive it even if it is left early.
        const std::vector<float> in = {1.0f, 2.0f, 3.0f, 4.0f};
        std::vector<float> out(12, 0.0f);
        mivoTaskBatch batch(mode);
        for (uint32_t t = 0; t < 3; ++t)
        {
            // Each task writes its own four floats: t = 1 fills out[4] to out[7] with 11, 21, 31,
            // 41. The log block is common to all three.
            const bool posted = batch.post("testScaleTask", mivoTaskPosting()
                                                                .argument(0, float(t))
                                                                .argument(1, 10.0f)
                                                                .argument(2, 100 + t)
                                                                .input(in.data(), in.size() * 4)
                                                                .output(out.data() + 4 * t, 16)
                                                                .output(log.data(), log.size() * 4)
                                                                .scratch(64));
            EXPECT_TRUE(posted);
        }
        // Worker postings count as pending until join(), however far the worker has got; inline
        // ones have already run inside post().
        EXPECT_EQ(batch.pending(), mode == mivoTaskBatch::kWorker ? 3u : 0u);
        batch.join();
        EXPECT_EQ(batch.pending(), 0u);
        return out;
    }
};

TEST_F(TaskBatchTest, WorkerAndInlineRunTheTasksInPostingOrder)
{
    for (mivoTaskBatch::Mode mode : {mivoTaskBatch::kWorker, mivoTaskBatch::kInline})
    {
        std::vector<uint32_t> log(8, 0);
        EXPECT_EQ(runPass(mode, log), (std::vector<float>{10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42}));
        EXPECT_EQ(log, (std::vector<uint32_t>{3, 100, 101, 102, 0, 0, 0, 0}));
    }
    EXPECT_EQ(logText().find("ERROR"), std::string::npos);
}

TEST_F(TaskBatchTest, PostingsBeyondTheDescriptorAreRefused)
{
    // Only 16 bytes, although one case below claims 4 GiB of it: a refused posting must never
    // reach a kernel.
    std::vector<float> block(4);
    struct Case
    {
        const char* what;
        mivoTaskPosting posting;
    };
    mivoTaskPosting nineInputs;
    for (int k = 0; k < 9; ++k)
        nineInputs.input(block.data(), 16);
    mivoTaskPosting nineOutputs;
    for (int k = 0; k < 9; ++k)
        nineOutputs.output(block.data(), 16);
    // Each case is one step past a limit: words end at 15, blocks at eight a side, and 1 << 32 is
    // the first size a 32-bit field cannot hold.
    const Case cases[] = {
        {"argument word 16", mivoTaskPosting().argument(16, 1u)},
        {"nine inputs", nineInputs},
        {"nine outputs", nineOutputs},
        {"a block past 32 bits", mivoTaskPosting().output(block.data(), size_t(1) << 32)},
        {"scratch past 32 bits", mivoTaskPosting().scratch(size_t(1) << 32)},
    };
    for (const Case& c : cases)
    {
        clearLog();
        mivoTaskBatch batch;
        EXPECT_FALSE(c.posting.valid()) << c.what;
        EXPECT_FALSE(batch.post("testScaleTask", c.posting)) << c.what;
        EXPECT_EQ(batch.pending(), 0u) << c.what;
        EXPECT_EQ(logCount("task testScaleTask: arguments or blocks beyond the descriptor; not posted"), 1) << c.what;
    }
    // Eight of each still fit.
    mivoTaskPosting full;
    // Fills words 8 to 15, so the last one is the highest index allowed.
    for (int k = 0; k < 8; ++k)
        full.input(block.data(), 16).output(block.data(), 16).argument(uint32_t(k) + 8, 1u);
    EXPECT_TRUE(full.valid());
    EXPECT_EQ(full.data().inputCount, 8u);
    EXPECT_EQ(full.data().outputCount, 8u);
}

TEST_F(TaskBatchTest, FailingKernelsStillCountAsDone)
{
    for (mivoTaskBatch::Mode mode : {mivoTaskBatch::kWorker, mivoTaskBatch::kInline})
    {
        clearLog();
        {
            mivoTaskBatch batch(mode);
            EXPECT_TRUE(batch.post("testThrowingTask", mivoTaskPosting()));
            // An unknown name is still accepted here; the failure shows only in the log.
            EXPECT_TRUE(batch.post("noSuchTask", mivoTaskPosting()));
            // The destructor joins what is still posted.
        }
        EXPECT_EQ(logCount("unhandled exception in task!"), 1);
        EXPECT_EQ(logCount("unknown task id"), 1);
    }
}
} // namespace
