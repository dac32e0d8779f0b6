#pragma once

#include <map>
#include <string>
#include <vector>

class mivoEditorTimeLine;

// The timelines by name, in name order. It does not own them.
class mivoTimeLineRegistry
{
public:
    // A name already present keeps its timeline; the duplicate is logged.
    void add(const std::string& name, mivoEditorTimeLine* timeLine);
    void remove(mivoEditorTimeLine* timeLine);
    // Appends every name in order.
    void names(std::vector<std::string>& out) const;
    mivoEditorTimeLine* find(const std::string& name) const;

private:
    std::map<std::string, mivoEditorTimeLine*> m_timeLines;
};
