#pragma once

#include <string>
#include <string_view>

// The file the engine's log writes and the console it echoes to, as the
// operating system has them: every write is checked and its failure given
// back with the system's error number, and a log file is held against every
// other open of it (another player started in the same folder) for as long
// as it is open.
class mivoPlatformLogFile
{
public:
    mivoPlatformLogFile() = default;
    ~mivoPlatformLogFile();
    mivoPlatformLogFile(const mivoPlatformLogFile&) = delete;
    mivoPlatformLogFile& operator=(const mivoPlatformLogFile&) = delete;

    // Opens the file for writing (created when missing) and empties it. The
    // exclusive lock is taken before anything is emptied: while another open
    // of the file holds it, the file is left as it was and the answer is
    // EWOULDBLOCK. 0 when open; otherwise the system's error number (a
    // folder, a read-only folder, a pipe nobody reads are never waited on).
    int open(const std::string& path);
    bool isOpen() const { return m_descriptor >= 0; }
    // Writes the bytes whole: 0, or the system's error number (a full disk).
    int write(std::string_view bytes);
    // Closes the file, which lets go of its lock.
    void close();

private:
    int m_descriptor = -1;
};

// Writes the bytes whole to standard error: 0, or the system's error number
// (EPIPE for a pipe whose reader has gone, EIO for a terminal that has).
int mivoPlatformWriteStandardError(std::string_view bytes);

// The id of the running process.
int mivoPlatformProcessId();

// Where a program that writes a log names the log's file for whoever started it: the file the environment variable
// MIVO_LOG_NAME_FILE names (./play reads it there, as a second player in one folder writes a log of its own); empty
// when the variable is unset or empty.
std::string mivoPlatformLogNameFile();

// Writes the file whole with the bytes, replacing what it held: 0, or the system's error number.
int mivoPlatformWriteSmallFile(const std::string& path, std::string_view bytes);
