/*
 * Maps names to timelines and logs each registration and removal. Entries are keyed by the name
 * passed to add, but removal searches by pointer, so a timeline is found even when its own name
 * differs from its key.
 */
#include "app/mivoTimeLineRegistry.h"

#include "app/mivoEditorTimeLine.h"
#include "core/mivoLog.h"

void mivoTimeLineRegistry::add(const std::string& name, mivoEditorTimeLine* timeLine)
{
    // emplace leaves an existing entry untouched and reports that through second being false.
    if (!m_timeLines.emplace(name, timeLine).second)
    {
        logError("TimeLine: " + name + " already registered.");
        return;
    }
    logInfo("TimeLine: " + name + " successfully registered.");
}

void mivoTimeLineRegistry::remove(mivoEditorTimeLine* timeLine)
{
    if (!timeLine)
        return;
    for (auto it = m_timeLines.begin(); it != m_timeLines.end(); ++it)
    {
        if (it->second == timeLine)
        {
            // One entry goes per call: a timeline added under two names needs two removals.
            m_timeLines.erase(it);
            // The timeline's own name is read here, so it must still be alive when it is removed.
            logInfo("TimeLine: " + timeLine->name() + " successfully unregistered.");
            return;
        }
    }
    logInfo("TimeLine: " + timeLine->name() + " wasn't registered");
}

void mivoTimeLineRegistry::names(std::vector<std::string>& out) const
{
    for (const auto& entry : m_timeLines)
        out.push_back(entry.first);
}

mivoEditorTimeLine* mivoTimeLineRegistry::find(const std::string& name) const
{
    const auto found = m_timeLines.find(name);
    return found == m_timeLines.end() ? nullptr : found->second;
}
