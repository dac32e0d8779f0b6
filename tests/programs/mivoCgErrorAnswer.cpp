// Replaces the program's cgGetError and cgGetLastListing: each calls the Cg
// runtime's own, and answers what a living mivoCgErrorAnswer says in its place
// (tests/support/mivoCgErrorAnswer.h).
#include "tests/support/mivoCgErrorAnswer.h"

#include <Cg/cg.h>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
const mivoCgErrorAnswer* s_answer = nullptr;

// The runtime's function of that name.
template <typename Function> Function runtimeFunction(const char* name)
{
    auto* found = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (!found)
        std::abort();
    return found;
}
} // namespace

extern "C" CGerror cgGetError()
{
    static const auto own = runtimeFunction<CGerror (*)()>("cgGetError");
    const CGerror error = own();
    return s_answer ? static_cast<CGerror>(s_answer->error()) : error;
}

extern "C" const char* cgGetLastListing(CGcontext context)
{
    static const auto own = runtimeFunction<const char* (*)(CGcontext)>("cgGetLastListing");
    const char* listing = own(context);
    return s_answer && !s_answer->listing().empty() ? s_answer->listing().c_str() : listing;
}

mivoCgErrorAnswer::mivoCgErrorAnswer(int32_t error, std::string listing) : m_error(error), m_listing(std::move(listing))
{
    s_answer = this;
}

mivoCgErrorAnswer::~mivoCgErrorAnswer()
{
    s_answer = nullptr;
}
