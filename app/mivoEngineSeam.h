#pragma once

#include <string>

// Engine services the timeline script calls that live outside the shell: the
// renderer's capability list, whole-file reads through the engine's file
// layer and relative paths. The base class calls the engine; tests install a
// fake.
class mivoEngineSeam
{
public:
    virtual ~mivoEngineSeam() = default;

    // Records a renderer capability the production requires.
    virtual void addRendererRequirement(const std::string& name);
    // Reads the whole file into text; false when it cannot be opened.
    virtual bool readWholeFile(const std::string& path, std::string& text);
    // The path without the prefix when it starts with it, else the path.
    virtual std::string stripPathPrefix(const std::string& path, const std::string& prefix);

    // The installed implementation; never null.
    static mivoEngineSeam& instance();
    // Installs an implementation (not owned); null restores the base.
    static void setInstance(mivoEngineSeam* seam);
};
