#pragma once

#include <string>
#include <sys/types.h>

// Holds a writer of whole files (platform/mivoWholeFileWriter.h) at the moment
// it opens its new file, ".<name>.<pid>.<n>.new", so that a test can act
// while that file exists and is being written, at the same point every run:
// the open waits for the test's answer (the file system's permission events;
// the tests run as root). Every other open of a file in the folder is let
// through at once. While watching, the test itself opens no file there.
class mivoNewFileHold
{
public:
    // Watches the files in `folder` (not those in its folders).
    explicit mivoNewFileHold(const std::string& folder);
    // Lets go.
    ~mivoNewFileHold();
    mivoNewFileHold(const mivoNewFileHold&) = delete;
    mivoNewFileHold& operator=(const mivoNewFileHold&) = delete;

    // Empty while watching; else why the folder cannot be watched.
    const std::string& failure() const { return m_failure; }

    // Waits for a process to open a new file for the target `name` in the
    // folder, and holds it in that open: true. False when `started` (a child
    // of the test, the writer or a process it runs under) ended first, or a
    // hang guard of `seconds` passed: then why, in failure().
    bool waitForNewFile(const std::string& name, pid_t started, int seconds);
    // The process held and the new file's path, once held.
    pid_t heldProcess() const { return m_heldProcess; }
    const std::string& heldFile() const { return m_heldFile; }

    // Lets the held open go on, and every later one: watching ends.
    void release();

private:
    int m_group = -1;
    int m_held = -1; // the held open's descriptor, answered at release
    pid_t m_heldProcess = -1;
    std::string m_heldFile;
    std::string m_failure;
};
