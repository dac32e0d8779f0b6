/*
 * Keeps the list of open streams and looks a path up there before opening anything, so that one
 * file has one shared stream. A new stream joins the list only after it has opened. The list and
 * the streams point at each other: a stream deleted by its last release takes itself off the list,
 * while deleteStreams() cuts that link first. The Win32 manager also brackets the AVI layer's use,
 * from its start to its shutdown.
 */
#include "media/mivoAVManager.h"

#include "core/mivoLog.h"
#include "media/mivoAVWin32StreamReader.h"
#include "media/mivoAVWin32StreamWriter.h"
#include "platform/mivoPlatformAvi.h"

#include <algorithm>

mivoAVManager::~mivoAVManager()
{
    deleteStreams();
}

mivoAVStream* mivoAVManager::findStream(const std::string& path) const
{
    for (mivoAVStream* stream : m_streams)
        if (stream->fileName() == path)
            return stream;
    return nullptr;
}

void mivoAVManager::addStream(mivoAVStream* stream)
{
    stream->m_manager = this;
    m_streams.push_back(stream);
}

void mivoAVManager::deleteStreams()
{
    // The list is emptied and m_manager cleared before a stream is deleted, so its destructor does
    // not call forgetStream() and alter a list that is being walked.
    std::vector<mivoAVStream*> streams;
    streams.swap(m_streams);
    for (mivoAVStream* stream : streams)
    {
        stream->m_manager = nullptr;
        delete stream;
    }
}

void mivoAVManager::forgetStream(mivoAVStream* stream)
{
    m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), stream), m_streams.end());
}

mivoAVWin32Manager::mivoAVWin32Manager()
{
    // Only the first manager starts the AVI layer; the destructor shuts it down only for that same
    // one.
    if (!s_global)
    {
        mivoAviInitialize();
        s_global = this;
    }
}

mivoAVWin32Manager::~mivoAVWin32Manager()
{
    // Must come before the shutdown: the base destructor would delete the streams only after the
    // AVI layer had gone.
    deleteStreams();
    if (s_global == this)
    {
        mivoAviShutdown();
        s_global = nullptr;
    }
}

mivoAVStreamReader* mivoAVWin32Manager::createReader(const std::string& path)
{
    if (mivoAVStream* open = findStream(path))
    {
        // Handing a writer out as a reader would let the caller read through it.
        auto* reader = dynamic_cast<mivoAVStreamReader*>(open);
        if (!reader)
        {
            logError("mivoAVWin32Manager::createReader(): " + path + " is open for writing.");
            return nullptr;
        }
        reader->addRef();
        return reader;
    }
    auto* reader = new mivoAVWin32StreamReader;
    if (reader->createStreamFromFile(path).failed())
    {
        // The reader has no manager yet, so deleting it touches no list.
        delete reader;
        return nullptr;
    }
    addStream(reader);
    return reader;
}

mivoAVStreamWriter* mivoAVWin32Manager::createWriter(const std::string& path, int width, int height,
                                                     int framesPerSecond, const std::string& audioPath)
{
    if (mivoAVStream* open = findStream(path))
    {
        auto* writer = dynamic_cast<mivoAVStreamWriter*>(open);
        if (!writer)
        {
            logError("mivoAVWin32Manager::createWriter(): " + path + " is open for reading.");
            return nullptr;
        }
        // An open writer is shared as it stands; the size, rate and audio path of this call are
        // not used.
        writer->addRef();
        return writer;
    }
    auto* writer = new mivoAVWin32StreamWriter(path, width, height, framesPerSecond, audioPath);
    // A writer that could not make its file would take frames and lose them.
    if (!writer->isOpen())
    {
        delete writer;
        return nullptr;
    }
    addStream(writer);
    return writer;
}
