#pragma once

#include <string>

// The viewer's settings ("mivo.ini") with their defaults.
class mivoInitializationFile
{
public:
    virtual ~mivoInitializationFile() = default;

    int width = 640;
    int height = 480;
    int windowed = 0;
    int vsync = 1;
    std::string multisampling = "none";
    int noMusic = 0;
    int loop = 0;
    int displayPanel = 1;
    std::string scriptFileName = "script.pss";
    int debugConsole = 0;
    int benchmark = 0;
    // 0: 800 x 450, 1: 1280 x 720, anything else: 1920 x 1080 render targets.
    int quality = 2;
};
