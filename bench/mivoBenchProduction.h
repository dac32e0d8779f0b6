#pragma once

#include "platform/mivoPlatformMessageBox.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

// What the benchmarks that run the player share. MIVO_SAMPLE_PRODUCTION is
// the production's data folder (bench/CMakeLists.txt).

// A fresh folder, named from `name` and the time, holding a copy of the
// production and settings for a windowed 1280 x 720 benchmark run without
// music that plays script.pss.
inline std::filesystem::path mivoBenchProductionFolder(const std::string& name)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() /
                            (name + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(MIVO_SAMPLE_PRODUCTION, folder, fs::copy_options::recursive);
    std::ofstream(folder / "mivo.ini") << "windowed 1 width 1280 height 720 displayPanel 0 noMusic 1 benchmark 1"
                                          " quality 1 loop 0 scriptFileName script.pss\n";
    return folder;
}

// A message box that shows nothing, so that no run waits for a person.
class mivoBenchSilentMessageBox : public mivoPlatformMessageBox
{
public:
    void show(const mivoPlatformSDLWindow*, const std::string&, const std::string&) override {}
};
