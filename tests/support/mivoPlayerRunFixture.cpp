#include "tests/support/mivoPlayerRunFixture.h"

#include "tests/support/mivoProgramRun.h"

void mivoPlayerRunFixture::writeEmptyProduction(const std::string& folder, const std::string& settings,
                                                int milliseconds)
{
    const std::string end = std::to_string(milliseconds);
    writeFile(folder + "/mivo.ini", settings);
    writeFile(folder + "/script.pss", "init\nset timeLineEnd " + end + "\nend_init\nbegin\nloadScene \"one.pa\"\n" +
                                          "playScene \"one.pa\" null null 0 0 " + end + " 1\nend\n");
    writeFile(folder + "/one.pa", "");
    writeFile(folder + "/one.pb", "");
}

std::vector<std::string> mivoPlayerRunFixture::guarded(const std::vector<std::string>& command)
{
    return mivoGuarded(command, 300);
}
