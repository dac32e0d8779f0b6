/*
 * Runs a command as a process group, under core load when the whole group is to be signalled, then
 * signals it and gathers how it ended.
 */
#include "tests/support/mivoSignalledJob.h"

#include <utility>

// m_load is declared before m_run, so the load already exists when onLoad uses it.
mivoSignalledJob::mivoSignalledJob(mivoProgramStart start, mivoSignalSent sent)
    : m_sent(sent), m_load(sent == mivoSignalSent::toGroup ? std::make_unique<mivoCoreLoad>() : nullptr),
      m_run(onLoad(std::move(start), m_load.get()))
{
}

mivoProgramStart mivoSignalledJob::onLoad(mivoProgramStart start, const mivoCoreLoad* load)
{
    if (load)
        start.arguments = load->onLoadedCores(start.arguments);
    return start;
}

mivoSignalledJob::End mivoSignalledJob::signalAndWait(int signal, int seconds)
{
    if (m_sent == mivoSignalSent::toGroup)
        m_run.signalGroup(signal);
    else
        m_run.signalLeader(signal);
    End end;
    end.status = m_run.waitForEnd(seconds);
    end.left = m_run.processesLeft();
    m_load.reset();
    return end;
}
