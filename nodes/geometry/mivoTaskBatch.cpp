/*
 * Collects the arguments and memory blocks of kernel calls and runs them through the task queue or
 * on the calling thread. A posting is filled by chained calls that clear its valid flag when
 * something does not fit; post() copies it into a descriptor, looks up the kernel and submits or
 * runs it. Submitted descriptors stay in m_posted until join() has waited for them and given back
 * their references, which the destructor also sees to.
 */
#include "nodes/geometry/mivoTaskBatch.h"

#include "core/mivoLog.h"
#include "core/mivoTaskLibrary.h"
#include "core/mivoTaskQueue.h"

#include <bit>
#include <limits>
#include <string>

namespace
{
constexpr uint32_t kArgumentWords = 16;

bool fitsInWord(size_t bytes)
{
    return bytes <= std::numeric_limits<uint32_t>::max();
}

bool addBlock(uint32_t& count, mivoTaskBufferTable& table, void* block, size_t bytes)
{
    if (count >= kMivoTaskMaxBuffers || !fitsInWord(bytes))
        return false;
    table.pointers[count] = block;
    table.sizes[count] = static_cast<uint32_t>(bytes);
    ++count;
    return true;
}
} // namespace

mivoTaskPosting& mivoTaskPosting::argument(uint32_t index, uint32_t value)
{
    if (index < kArgumentWords)
        m_data.arguments[index] = value;
    else
        m_valid = false;
    return *this;
}

mivoTaskPosting& mivoTaskPosting::argument(uint32_t index, float value)
{
    // Keeps the bits, not the number: 1.0f is stored as the word 0x3F800000.
    return argument(index, std::bit_cast<uint32_t>(value));
}

mivoTaskPosting& mivoTaskPosting::input(const void* block, size_t bytes)
{
    // Kernels receive their inputs through the same pointer table as their
    // outputs; they only read them.
    m_valid = addBlock(m_data.inputCount, m_data.inputs, const_cast<void*>(block), bytes) && m_valid;
    return *this;
}

mivoTaskPosting& mivoTaskPosting::output(void* block, size_t bytes)
{
    // addBlock stands left of && so that it runs even after an earlier failure, while a false
    // m_valid stays false.
    m_valid = addBlock(m_data.outputCount, m_data.outputs, block, bytes) && m_valid;
    return *this;
}

mivoTaskPosting& mivoTaskPosting::scratch(size_t bytes)
{
    if (fitsInWord(bytes))
        m_data.scratchSize = static_cast<uint32_t>(bytes);
    else
        m_valid = false;
    return *this;
}

mivoTaskBatch::~mivoTaskBatch()
{
    join();
}

bool mivoTaskBatch::post(std::string_view kernel, const mivoTaskPosting& posting)
{
    if (!posting.valid())
    {
        logError("task " + std::string(kernel) + ": arguments or blocks beyond the descriptor; not posted");
        return false;
    }
    mivoTaskDesc* desc = acquireTaskDesc();
    static_cast<mivoTaskDescData&>(*desc) = posting.data();
    desc->taskId = mivoTaskLibrary::instance()->findTask(kernel);

    if (m_mode == kWorker)
    {
        desc->submit();
        m_posted.push_back(desc);
        return true;
    }

    if (const mivoTaskKernel function = mivoTaskLibrary::instance()->kernel(desc->taskId))
    {
        // The area grows to the largest request so far and is reused, so a kernel may find an
        // earlier one's bytes in it.
        if (m_inlineScratch.size() < desc->scratchSize)
            m_inlineScratch.resize(desc->scratchSize);
        void* scratch = desc->scratchSize ? m_inlineScratch.data() : nullptr;
        try
        {
            function(desc->arguments, &desc->inputs, desc->inputCount, &desc->outputs, desc->outputCount, scratch,
                     desc->scratchSize);
        }
        catch (...)
        {
            logError("unhandled exception in task!");
        }
    }
    else
    {
        logError("unknown task id");
    }
    // An inline task was not submitted, so one reference is dropped here against two in join().
    desc->release(1);
    return true;
}

void mivoTaskBatch::join()
{
    if (m_posted.empty())
        return;
    mivoTaskQueue::instance()->kick();
    for (mivoTaskDesc* desc : m_posted)
    {
        desc->wait();
        desc->release(2);
    }
    // Forgetting the descriptors keeps a second join(), or the destructor's, from releasing them
    // again.
    m_posted.clear();
}
