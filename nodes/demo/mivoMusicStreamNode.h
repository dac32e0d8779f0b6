#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>
#include <string>

class mivoSound;
class mivoSoundFile;

// Brings the soundtrack into a scene: "ls" loads "<fn>/composer_-_glass_harbour.mp3"
// through the sound-file manager, and "os", an evaluation root of the scene,
// makes its sound the current music while "ps" is on (started at the
// timeline's time) and stops it when "ps" goes off and the music is still
// this node's. The timeline drives the demo; the music only follows it.
// Nothing happens without a sound manager or while the window loads, and
// nothing is loaded while the settings switch the music off.
class mivoMusicStreamNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 53;
    static constexpr const char* kMusicFileName = "/composer_-_glass_harbour.mp3";

    mivoMusicStreamNode(const std::string& name, mivoNodeContainer* container);
    // Leaves the sound file with the sound-file manager.
    ~mivoMusicStreamNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;

    mivoSoundFile* soundFile() const { return m_soundFile; }
    mivoSound* sound() const { return m_sound; }
    // The resolved name the loaded file was asked for.
    const std::string& fileName() const { return m_fileName; }

private:
    void load();
    void play(mivoStatus& status, mivoAttributeHandle plug);

    mivoSoundFile* m_soundFile = nullptr;
    mivoSound* m_sound = nullptr;
    std::string m_fileName;
};
