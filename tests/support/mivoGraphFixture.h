#pragma once

#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestNodes.h"

// Graph tests: a fresh working directory and an application whose pipeline
// knows the test node types by name.
class mivoGraphFixture : public mivoTestFixture
{
protected:
    mivoGraphFixture() { registerTestNodeTypeNames(*m_app.pipeline()); }

    // The error lines logged so far, without the engine's prefix.
    static std::vector<std::string> errorLines();
    // The same of the warning lines.
    static std::vector<std::string> warningLines();

    mivoTestApp m_app;
};
