/*
 * Wraps one integer code that starts as success and is tested by exact value or simply as success
 * or not.
 */
#pragma once

#include <cstdint>

// Result of an operation that can fail: 0 is success, 1 is failure.
class mivoStatus
{
public:
    static constexpr int32_t kSuccess = 0;
    static constexpr int32_t kFailure = 1;

    constexpr mivoStatus() = default;
    constexpr explicit mivoStatus(int32_t value) : m_value(value) {}

    mivoStatus& set(int32_t value)
    {
        m_value = value;
        return *this;
    }
    mivoStatus& assign(const mivoStatus& other)
    {
        m_value = other.m_value;
        return *this;
    }
    constexpr bool equals(int32_t value) const { return m_value == value; }
    constexpr bool differs(int32_t value) const { return m_value != value; }

    constexpr int32_t value() const { return m_value; }
    constexpr bool ok() const { return m_value == kSuccess; }
    // Any value but 0 counts as failed, so a code of 2 or -1 is a failure although it differs from
    // kFailure.
    constexpr bool failed() const { return m_value != kSuccess; }

    constexpr bool operator==(const mivoStatus&) const = default;

private:
    int32_t m_value = kSuccess;
};
