#pragma once

#include "app/mivoWin32Window.h"
#include "app/mivoWinMain.h"
#include "platform/mivoPlatformMessageBox.h"
#include "platform/mivoPlatformQuitSignal.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// Plays the production of a folder made by mivoBenchProductionFolder in this
// process, showing message boxes to nobody and telling `observer` of every
// frame shown, until the run ends or SIGTERM comes; the folder is removed
// afterwards.
inline void mivoBenchPlayFolder(const std::filesystem::path& folder, mivoWin32Window::PresentObserver observer)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    mivoBenchSilentMessageBox box;
    mivoPlatformSetMessageBox(&box);
    mivoPlatformWatchQuitSignals();
    mivoWin32Window::setPresentObserver(observer);
    WinMain();
    mivoWin32Window::setPresentObserver(nullptr);
    mivoPlatformStopWatchingQuitSignals();
    mivoPlatformSetMessageBox(nullptr);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

// Runs the benchmark program again as a child whose environment holds
// `variable` = "<request>=<output file>", and returns what the child wrote
// to that file (nothing when it wrote none).
inline std::string mivoBenchChildOutput(const char* program, const char* variable, const std::string& request)
{
    const std::filesystem::path output =
        std::filesystem::temp_directory_path() /
        (std::string(variable) + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string command =
        std::string(variable) + "='" + request + "=" + output.string() + "' '" + program + "' > /dev/null 2>&1";
    static_cast<void>(std::system(command.c_str()));
    std::stringstream text;
    if (std::ifstream in(output); in)
        text << in.rdbuf();
    std::filesystem::remove(output);
    return text.str();
}

// In a child that mivoBenchChildOutput started: measures the variant that
// `variable` requests (a variant has a `name`) with measure(variant, output
// file), and true. False in the benchmark program itself.
template <typename Variants, typename Measure>
bool mivoBenchServeChild(const char* variable, const Variants& variants, Measure measure)
{
    const char* value = std::getenv(variable);
    if (!value)
        return false;
    const std::string text = value;
    const size_t split = text.find('=');
    for (const auto& variant : variants)
        if (split != std::string::npos && text.compare(0, split, variant.name) == 0 && split == variant.name.size())
            measure(variant, text.substr(split + 1));
    return true;
}
