/*
 * Implements a clock, a sound manager and scene containers that run without real time, audio or
 * files. The clock is a single static value that the scene fake moves forward by each file's
 * costs, so code that measures loading sees exact durations. Sound and scene calls leave text
 * lines in calls and events, which a test compares to check order and arguments. Files must be
 * added before they are loaded, and a clock passed to the scene fake must outlive its use there.
 */
#include "tests/support/mivoFakeShell.h"

#include "app/mivoShellClock.h"

#include <sstream>

mivoFakeClock::mivoFakeClock(int32_t now)
{
    // The time is static because the clock source is a plain function without an object, so a new
    // clock also resets the time seen through any other instance.
    s_now = now;
    setShellClockSource(&mivoFakeClock::read);
}

mivoFakeClock::~mivoFakeClock()
{
    setShellClockSource(nullptr);
}

mivoFakeSound::mivoFakeSound(bool music, bool pauseMusic) : m_has{music, pauseMusic}
{
    setInstance(this);
}

mivoFakeSound::~mivoFakeSound()
{
    setInstance(nullptr);
}

void mivoFakeSound::record(const std::string& call, Slot slot, const std::string& value)
{
    // Any slot other than kMusic is written as "pause". A call with a value reads like "playAt
    // music 500", and one without has no trailing space.
    std::string line = call + (slot == kMusic ? " music" : " pause");
    if (!value.empty())
        line += " " + value;
    calls.push_back(line);
}

void mivoFakeSound::play(Slot slot)
{
    m_playing[slot] = true;
    record("play", slot);
}

void mivoFakeSound::playAt(Slot slot, int32_t ms)
{
    m_playing[slot] = true;
    record("playAt", slot, std::to_string(ms));
}

void mivoFakeSound::stop(Slot slot)
{
    m_playing[slot] = false;
    record("stop", slot);
}

void mivoFakeSound::setPosition(Slot slot, int32_t ms)
{
    // Only the call is recorded: the playing flag stays as it was, unlike with playAt.
    record("setPosition", slot, std::to_string(ms));
}

void mivoFakeSound::setSpeed(Slot slot, float factor)
{
    m_speed[slot] = factor;
    // A stream writes 0.5 as "0.5", where std::to_string would give "0.500000" and make the
    // recorded lines awkward to compare.
    std::ostringstream value;
    value << factor;
    record("setSpeed", slot, value.str());
}

void mivoFakeSound::setVolume(Slot slot, float volume)
{
    m_volume[slot] = volume;
    std::ostringstream value;
    value << volume;
    record("setVolume", slot, value.str());
}

mivoFakeScenes::mivoFakeScenes(mivoFakeClock* clock) : m_clock(clock)
{
    setInstance(this);
}

mivoFakeScenes::~mivoFakeScenes()
{
    setInstance(nullptr);
}

void mivoFakeScenes::addProductionFiles()
{
    const std::pair<const char*, std::vector<const char*>> files[] = {
        {"loader", {"loaderCam"}},
        {"title", {"titleCam"}},
        {"harbour", {"harbourCam", "quayCam", "tunnelCam"}},
        {"lighthouse", {"lighthouseCam"}},
        {"tunnel", {"tunnelCam"}},
        {"sea", {"seaCam"}},
        {"closing", {"closingCam", "greetingsCam"}},
        {"menu", {"menuCam"}},
    };
    for (const auto& [scene, cameras] : files)
    {
        // The costs and times stay 0, so loading these files does not move the clock.
        File file;
        // Each camera becomes a node with its path and shape name: "seaCam" gives "|world|seaCam"
        // and "seaCamShape", and findNode needs both.
        for (const char* camera : cameras)
            file.nodes.push_back({std::string("|world|") + camera, std::string(camera) + "Shape"});
        // The folder and the file share the scene's name, as in "mivo/sea/sea.pa".
        addFile(std::string("mivo/") + scene + "/" + scene + ".pa", file);
    }
}

std::vector<mivoFakeScene*> mivoFakeScenes::live() const
{
    std::vector<mivoFakeScene*> scenes;
    for (const auto& scene : m_live)
        scenes.push_back(scene.get());
    return scenes;
}

mivoNodeContainer* mivoFakeScenes::create()
{
    m_live.push_back(std::make_unique<mivoFakeScene>());
    // The container handed out is the address of the scene itself, which m_live owns. The
    // unique_ptr keeps that address fixed while the vector grows.
    return container(m_live.back().get());
}

void mivoFakeScenes::destroy(mivoNodeContainer* c)
{
    mivoFakeScene* doomed = scene(c);
    // Recorded while the scene still exists, so an onEvent callback can still look at it.
    recordEvent("destroy " + doomed->path);
    const auto file = m_files.find(doomed->path);
    // A scene whose path is not in the table, such as one that was never loaded, costs no time.
    if (m_clock && file != m_files.end())
        m_clock->advance(file->second.unloadMs);
    // This frees the scene and its nodes, so handles to either are dangling from here on.
    std::erase_if(m_live, [doomed](const auto& live) { return live.get() == doomed; });
}

mivoStatus mivoFakeScenes::load(mivoNodeContainer* c, const std::string& path)
{
    recordEvent("load " + path);
    const auto file = m_files.find(path);
    // The attempt is already recorded, but a failed load changes neither the scene nor the clock.
    if (file == m_files.end())
        return mivoStatus(mivoStatus::kFailure);
    mivoFakeScene* loaded = scene(c);
    loaded->path = path;
    loaded->startTime = file->second.startTime;
    loaded->endTime = file->second.endTime;
    // The nodes are copied, so each scene loaded from one file has its own node addresses.
    for (const mivoFakeNode& node : file->second.nodes)
        loaded->nodes.push_back(std::make_unique<mivoFakeNode>(node));
    if (m_clock)
        m_clock->advance(file->second.loadMs);
    return mivoStatus();
}

mivoStatus mivoFakeScenes::loadScene(mivoNodeContainer* c, const std::string& path)
{
    recordEvent("reload " + path);
    const auto file = m_files.find(path);
    if (file == m_files.end())
        return mivoStatus(mivoStatus::kFailure);
    if (m_clock)
        m_clock->advance(file->second.loadMs);
    // Only the path changes: the nodes and the start and end times from the earlier load stay, so
    // node handles remain valid.
    scene(c)->path = path;
    return mivoStatus();
}

void mivoFakeScenes::prepare(mivoNodeContainer* c, int32_t ms)
{
    recordEvent("prepare " + scene(c)->path + " " + std::to_string(ms));
    const auto file = m_files.find(scene(c)->path);
    if (m_clock && file != m_files.end())
        m_clock->advance(file->second.prepareMs);
}

void mivoFakeScenes::recordEvent(const std::string& event)
{
    // The line is stored before the callback runs, so a callback that inspects events finds the
    // current one at the end.
    events.push_back(event);
    if (onEvent)
        onEvent(event);
}

void mivoFakeScenes::save(mivoNodeContainer* c)
{
    recordEvent("save " + scene(c)->path);
}

std::string mivoFakeScenes::sceneName(const mivoNodeContainer* c) const
{
    std::string name = scene(c)->path;
    // "mivo/sea/sea.pa" becomes "sea.pa" here and "sea" below. A path without a slash or a dot
    // passes through that step whole, since npos + 1 is 0 and a length of npos takes everything.
    name = name.substr(name.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

mivoDependencyNode* mivoFakeScenes::findNode(mivoNodeContainer* c, const std::string& name, const std::string& pathName)
{
    for (const auto& node : scene(c)->nodes)
    {
        // Both names must match, so nodes that share a name are told apart by their path.
        if (node->name == name && node->pathName == pathName)
            return reinterpret_cast<mivoDependencyNode*>(node.get());
    }
    return nullptr;
}
