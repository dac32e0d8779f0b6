#pragma once

#include "core/mivoTaskDesc.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Task kernels by name. Ids index the kernel list from 1; 0 means none.
// Written by the main thread while no task is in flight; read by the worker.
class mivoTaskLibrary
{
public:
    // The one library. It exists before the entry runs, with "taskCalcE" as id 1.
    static mivoTaskLibrary* instance();

    mivoTaskLibrary(const mivoTaskLibrary&) = delete;
    mivoTaskLibrary& operator=(const mivoTaskLibrary&) = delete;

    // Appends the kernel under a new id; false, changing nothing, when the
    // name is already registered.
    bool registerTask(mivoTaskKernel kernel, std::string_view name);
    // The id registered under exactly this name, or 0.
    uint32_t findTask(std::string_view name) const;
    // The kernel of an id, or null when there is none.
    mivoTaskKernel kernel(uint32_t id) const;
    size_t taskCount() const { return m_ids.size(); }

private:
    mivoTaskLibrary();

    std::map<std::string, uint32_t, std::less<>> m_ids;
    std::vector<mivoTaskKernel> m_kernels;
};

// Registers one kernel when constructed. A kernel's owner holds one per
// kernel; only the first registration of a name counts.
class mivoTaskRegistrar
{
public:
    mivoTaskRegistrar(mivoTaskKernel kernel, std::string_view name)
    {
        mivoTaskLibrary::instance()->registerTask(kernel, name);
    }
};

// (1 + 1/n)^k in single precision, n = arguments[0] and k = arguments[1],
// written to the first output as a float.
bool taskCalcE(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount, mivoTaskBufferTable* outputs,
               uint32_t outputCount, void* scratch, uint32_t scratchSize);
