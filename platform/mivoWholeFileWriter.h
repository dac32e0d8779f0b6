#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Writes a file a user keeps whole, or leaves the earlier one as it was. The
// bytes go into a new file beside the target (in its folder, so that the
// rename is one step on one file system); every write, flush and close is
// checked, and only a whole file is renamed over the target at commit. A
// failure, or a writer destroyed before commit, removes the new file. The
// first failure is logged once as an error, the caller's text followed by the
// target and the system's cause: "could not write dupa.png: No space left on
// device". A target that is a folder fails ("Is a directory"); one that is a
// device or a pipe is written in place, there being nothing to replace; a
// link keeps pointing where it did, at the new file. Not thread-safe.
//
// The new file is named ".<name>.<pid>.<n>.new" after the target's name, the
// process and the call. While it is written it is held for removal at a
// signal that ends the process (platform/mivoPlatformUnfinishedFiles.h). A
// writer killed outright leaves it: the next writer of the target removes
// every such file of a process that is no longer running.
class mivoWholeFileWriter
{
public:
    // Creates the new file. createFailure starts the line of a failure to
    // create it, writeFailure that of any later failure.
    explicit mivoWholeFileWriter(std::string target, std::string createFailure = "could not create file ",
                                 std::string writeFailure = "could not write ");
    // Discards what was written unless committed.
    ~mivoWholeFileWriter();
    mivoWholeFileWriter(const mivoWholeFileWriter&) = delete;
    mivoWholeFileWriter& operator=(const mivoWholeFileWriter&) = delete;

    // True while writing can go on: created, not committed, nothing failed.
    bool isOpen() const { return m_descriptor >= 0; }
    // Appends bytes; false once anything has failed.
    bool write(const void* bytes, size_t count);
    // Writes over bytes already written, from offset on (a header whose sizes
    // are known at the end); false once anything has failed.
    bool writeAt(uint64_t offset, const void* bytes, size_t count);
    // Flushes and closes the new file and renames it over the target; true
    // when the target now holds exactly what was written.
    bool commit();
    // Removes the new file; the target stays as it was. Logs nothing.
    void discard();

    const std::string& target() const { return m_target; }
    bool failed() const { return m_error != 0; }
    // The system's text for the first failure, or empty.
    std::string cause() const;

private:
    bool flushBuffer();
    // True for no error; else discards, logs the first failure and is false.
    bool check(int error, const std::string& failure);

    std::string m_target;
    std::string m_writeFailure;
    std::string m_replaced; // the file renamed over: the target, or what its link names
    std::string m_created;  // the new file; empty when written in place
    int m_descriptor = -1;
    int m_ticket = -1; // the new file's hold for removal at a signal
    int m_error = 0;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_buffered = 0;
};

// Writes size bytes as path, whole or not at all; a failure is logged as
// failure + path + ": " + the cause. True when written.
bool mivoWriteWholeFile(const std::string& path, const void* bytes, size_t size,
                        const std::string& failure = "could not write ");

// Whether a file's name (without its folder) is one this writer gives its new
// files, ".<name>.<pid>.<n>.new": a file being written, or left by a writer
// that was killed, never one to take for a finished file.
bool mivoIsUnfinishedWholeFile(const std::string& fileName);
