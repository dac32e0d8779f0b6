/*
 * Loads a music file and hands its sound to the sound manager as the current music. Evaluating
 * "os" runs play(), which first evaluates "ls" so that load() can refresh the sound, then starts
 * or stops it according to "ps". The two steps share m_sound, which stays null until a load
 * succeeds. The sound manager holds one current music for everyone, so play() checks whose it is
 * before stopping it.
 */
#include "nodes/demo/mivoMusicStreamNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoPath.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoSound.h"
#include "media/mivoSoundFile.h"
#include "media/mivoSoundFileManager.h"
#include "media/mivoSoundManager.h"

mivoMusicStreamNode::mivoMusicStreamNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType<mivoMusicStreamNode>();
    if (container)
        container->addEvaluationRoot(findAttribute("os"));
}

mivoMusicStreamNode::~mivoMusicStreamNode()
{
    // The root has to go while "os" can still be looked up, before the type is unregistered.
    // Neither step stops the music.
    if (mivoNodeContainer* scene = container())
        scene->removeEvaluationRoot(findAttribute("os"));
    unregisterNodeType<mivoMusicStreamNode>();
}

mivoDependencyNode* mivoMusicStreamNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoMusicStreamNode(name, container);
}

void mivoMusicStreamNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    mivoAttributeBlueprint* folder = attributes.add(createStringBlueprint("fn", ""));
    mivoAttributeBlueprint* playing = attributes.add(createIntBlueprint("ps", 0));
    mivoAttributeBlueprint* userValue = attributes.add(createIntBlueprint("so", 0));
    mivoAttributeBlueprint* tick = attributes.add(createIntBlueprint("t", 0));
    mivoAttributeBlueprint* load = attributes.add(createIntBlueprint("ls", 0), mivoTypeAttributes::kOutput);
    mivoAttributeBlueprint* play = attributes.add(createIntBlueprint("os", 0), mivoTypeAttributes::kOutput);
    // "ls" is an output of "fn" and at the same time an input of "os", so a changed folder reaches
    // play() through it. "t" is never read by this class: it only makes "os" due again whenever
    // the time moves.
    attributes.affects(folder, load);
    for (mivoAttributeBlueprint* input : {playing, load, userValue, tick})
        attributes.affects(input, play);
}

void mivoMusicStreamNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    // "ls" is evaluated for its effect; no value is written to the plug.
    if (plug.name() == "ls")
    {
        load();
        status.set(mivoStatus::kSuccess);
    }
    else if (plug.name() == "os")
        play(status, plug);
    else
        mivoDependencyNode::compute(status, plug);
}

void mivoMusicStreamNode::load()
{
    mivoEngineServices* services = mivoEngineServices::instance();
    mivoSoundFileManager* files = services ? services->soundFileManager() : nullptr;
    // Music the settings switched off is never played: its file is not
    // looked for either, so a production without it says nothing of it.
    if (!services || !services->soundManager() || !files || mivoSoundManager::musicSwitchedOff())
        return;
    std::string folder;
    mivoStatus read;
    findAttribute("fn").getString(read, folder);
    // kMusicFileName starts with the slash, so the folder is given without one: "music" becomes
    // "music/" followed by the file name.
    const std::string shortName = folder + kMusicFileName;
    const std::string name = findFileInDirectory(services->dataDirectory().c_str(), shortName.c_str());
    m_soundFile = files->getSoundFile(name);
    if (!m_soundFile)
        return; // The previous file and its sound stay.
    m_soundFile->setExportName(shortName);
    // The old file is given back only once the new one is held, so the
    // sound kept from it never outlives it.
    if (m_fileName != name)
    {
        files->releaseSoundFile(m_fileName);
        m_fileName = name;
    }
    m_sound = m_soundFile->stream();
}

void mivoMusicStreamNode::play(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoEngineServices* services = mivoEngineServices::instance();
    mivoSoundManager* sounds = services ? services->soundManager() : nullptr;
    // Without services `sounds` is null too, so windowLoading() is called only when services
    // exist.
    if (!sounds || services->windowLoading())
    {
        status.set(mivoStatus::kSuccess);
        return;
    }
    // Evaluated before m_sound is used, so a changed folder takes effect in this same computation.
    findAttribute("ls").evaluate(status);
    int32_t playing = 0;
    int32_t userValue = 0;
    findAttribute("ps").getInt(status, playing);
    findAttribute("so").getInt(status, userValue);
    if (m_sound)
        m_sound->setUserValue(userValue);
    // While "ps" is on, the sound is handed over at every computation, and it is null if nothing
    // has been loaded. When "ps" is off, music that another node has set meanwhile is left
    // running.
    if (playing != 0)
        sounds->setMusic(m_sound);
    else if (m_sound && sounds->music() == m_sound)
        sounds->setMusic(nullptr);
    mivoDependencyNode::compute(status, plug);
}
