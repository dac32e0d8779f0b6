#pragma once

#include <cstdint>
#include <string>

// What the Cg runtime says of its last error, set by a test: while one of
// these lives, cgGetError takes the runtime's own error (which the runtime
// then forgets, as the call makes it) and answers `error` in its place, and
// cgGetLastListing answers `listing` when that is not empty. So a test meets
// what the runtime says only when it is short of memory: CG_MEMORY_ALLOC_ERROR,
// or the compiler's words for a failed allocation. One at a time.
//
// The two functions live in tests/programs/mivoCgErrorAnswer.cpp, which a
// program that uses this links (tests/cmake/cgErrorAnswer.cmake).
class mivoCgErrorAnswer
{
public:
    mivoCgErrorAnswer(int32_t error, std::string listing);
    ~mivoCgErrorAnswer();
    mivoCgErrorAnswer(const mivoCgErrorAnswer&) = delete;
    mivoCgErrorAnswer& operator=(const mivoCgErrorAnswer&) = delete;

    int32_t error() const { return m_error; }
    const std::string& listing() const { return m_listing; }

private:
    int32_t m_error;
    std::string m_listing;
};
