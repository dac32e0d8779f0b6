// Run by the static-object tests as a child process: reports the order in
// which the process-wide objects of every layer are built before the entry
// and destroyed at exit.

#include "app/mivoControllersManager.h"
#include "core/mivoFileSystem.h"
#include "core/mivoStaticObject.h"
#include "core/mivoTaskDesc.h"
#include "core/mivoTaskLibrary.h"
#include "core/mivoTaskQueue.h"
#include "graph/mivoDependencyNode.h"
#include "media/mivoSoundFileManager.h"
#include "render/mivoDataStream.h"

#include <cstdio>
#include <vector>

namespace
{
void printRanks(const char* label, const std::vector<int32_t>& ranks)
{
    std::printf("%s", label);
    for (const int32_t rank : ranks)
        std::printf(" %d", rank);
    std::printf("\n");
}

// Built before every ranked object, so destroyed after all of them.
struct ExitOrderReport
{
    ~ExitOrderReport() { printRanks("exit:", mivoStaticObject::destroyedRanks()); }
};
[[gnu::init_priority(101)]] const ExitOrderReport s_exitOrderReport;

// A static object of the program without a rank.
struct PlainStaticObject
{
    size_t ranksBuiltBefore = mivoStaticObject::builtRanks().size();
};
const PlainStaticObject s_plainStaticObject;

// Stands for an object built during the run.
struct RunTimeObject
{
    ~RunTimeObject()
    {
        std::printf("run-time object destroyed before ranked ones: %zu gone\n",
                    mivoStaticObject::destroyedRanks().size());
    }
};
} // namespace

int main()
{
    printRanks("entry:", mivoStaticObject::builtRanks());
    std::printf("plain static objects built after %zu ranked ones\n", s_plainStaticObject.ranksBuiltBefore);
    // Objects of four layers, so that their files are part of the program.
    mivoControllersManager::instance();
    mivoSoundFileManager::clearLoaders();
    mivoDependencyNode::internName("name");
    mivoDataStream::internName("position");

    // The file system and the task queue are built during the run.
    const mivoHandle file = openFile("absent.txt", kMivoFileRead);
    if (file != kMivoNoHandle)
        closeFile(file);
    static RunTimeObject runTimeObject;
    float result = 0.0f;
    mivoTaskDesc* desc = acquireTaskDesc();
    desc->taskId = mivoTaskLibrary::instance()->findTask("taskCalcE");
    desc->arguments[0] = 10;
    desc->arguments[1] = 10;
    desc->outputCount = 1;
    desc->outputs.pointers[0] = &result;
    desc->outputs.sizes[0] = sizeof(float);
    desc->submit();
    mivoTaskQueue::instance()->kick();
    desc->wait();
    desc->release(2);
    return 0;
}
