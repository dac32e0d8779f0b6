#pragma once

#include "app/mivoBaseApp.h"

#include <string>

// The application object of a program with no window and no pack: the tools
// that build a production, benchmarks and fuzzers. It installs itself as the
// global application; its scenes go while it is still installed, because
// their nodes count down the pipeline's instances.
class mivoOfflineApp : public mivoBaseApp
{
public:
    mivoOfflineApp();
    ~mivoOfflineApp() override;

    void mount(const std::string&) override {}
    std::string dataDirectory() const override { return "./"; }
    std::string installDirectory() const override { return std::string(); }
    int platformCode() const override { return 1; }
    bool swapsConfirmButtons() const override { return false; }
    void stopMounting() override {}
};
