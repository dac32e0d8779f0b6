#include "tests/support/mivoTestDirectory.h"

#include "core/mivoErrorCode.h"
#include "core/mivoLog.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

mivoTestDirectory::mivoTestDirectory() : m_previous(fs::current_path())
{
    std::string pattern = (fs::temp_directory_path() / "mivo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    m_path = pattern;
    fs::current_path(m_path);
    mivoLogReopen();
}

mivoTestDirectory::~mivoTestDirectory()
{
    mivoLogReopen();
    std::error_code error;
    fs::current_path(m_previous, error);
    fs::remove_all(m_path, error);
}

std::string mivoTestFixture::logText()
{
    return readFile("mivoLog.html");
}

int mivoTestFixture::logCount(const std::string& text)
{
    const std::string log = logText();
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

int mivoTestFixture::errorCount(int code)
{
    return logCount(std::string("mivoFileSystem exception: ") + mivoErrorCodeName(code) + "<br>");
}

std::string mivoTestFixture::logTextWithoutLocalReads()
{
    std::istringstream lines(logText());
    std::string kept, line;
    while (std::getline(lines, line))
        if (line.find("WARNING: using file from local directory: ") == std::string::npos)
            kept += line + "\n";
    return kept;
}

void mivoTestFixture::writeFile(const std::string& path, const std::string& bytes)
{
    const fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string mivoTestFixture::readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
