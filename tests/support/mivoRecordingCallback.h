#pragma once

#include "app/mivoControllerCallback.h"

#include <cstdio>
#include <string>
#include <vector>

// A controller callback that writes what reaches it into a shared log: each
// input as its value (with "*" while force-enabled), "flush", and "deleted"
// from its destructor, each entry prefixed with the callback's label.
class mivoRecordingCallback : public mivoBaseControllerCallback
{
public:
    mivoRecordingCallback(std::vector<std::string>& log, std::string label = std::string(),
                          mivoAttributeHandle target = mivoAttributeHandle())
        : m_log(log), m_label(std::move(label)), m_target(target)
    {
    }
    ~mivoRecordingCallback() override { m_log.push_back(m_label + "deleted"); }

    void input(float value) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g%s", value, m_enabled ? "*" : "");
        m_log.push_back(m_label + text);
    }
    void flush() override { m_log.push_back(m_label + "flush"); }
    mivoAttributeHandle targetHandle() const override { return m_target; }

private:
    std::vector<std::string>& m_log;
    std::string m_label;
    mivoAttributeHandle m_target;
};
