/*
 * Records the render passes of a frame and reports wasted work: targets overwritten before being
 * read, clears with nothing drawn between, and passes asked for twice. The static hooks at the end
 * forward each rendering event to the one active log, which opens a pass at the first clear or
 * draw after a bind and keeps a state per target. An optional meter splits measured time and
 * fragments among passes and their drawers. endFrame closes the measurement, looks for repeats and
 * hands the list over as the last frame; discardFrame drops it instead. Work is credited to the
 * description on top of the asker stack, or to the window when that is empty.
 */
#include "render/mivoPassLog.h"

#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace
{
// Bits of the clear flags, which one clear can combine.
constexpr uint32_t kClearColor = 1;
constexpr uint32_t kClearDepth = 2;
const std::string kWindow = "window";

// "RGBA16F": what a target's texels hold.
std::string formatName(const mivoTexture& texture)
{
    static const char* const kChannels[] = {"", "R", "RG", "RGB", "RGBA"};
    const int32_t components = texture.components();
    // The range test keeps an unexpected component count from indexing past the table; such a
    // texture shows "?" as its channels.
    const std::string channels = components >= 1 && components <= 4 ? kChannels[components] : "?";
    std::string format;
    switch (texture.format())
    {
    case UNCOMPRESSED_BYTES:
        format = channels + "8";
        break;
    case UNCOMPRESSED_BYTES_BGRA:
        format = "BGRA8";
        break;
    case UNCOMPRESSED_SHORTS:
        format = channels + "16";
        break;
    case UNCOMPRESSED_FLOAT16:
        format = channels + "16F";
        break;
    case UNCOMPRESSED_FLOAT32:
        format = channels + "32F";
        break;
    case UNCOMPRESSED_DEPTH16:
        format = "DEPTH16";
        break;
    case UNCOMPRESSED_DEPTH24:
        format = "DEPTH24";
        break;
    default:
        format = textureFormatName(texture.format());
        break;
    }
    return texture.kind() == eMivoTextureCubeMap ? format + " cube" : format;
}

// "1280x720 RGBA16F+DEPTH24": the first target's size and what each
// target's texels hold (a target of another size with its own size).
std::string describeTargets(const std::vector<const mivoTexture*>& targets)
{
    std::string text;
    for (const mivoTexture* texture : targets)
    {
        // The first target always shows its size, later ones only when theirs differs: "1280x720
        // RGBA16F+640x360 R8". An empty list, which stands for the window, gives an empty text.
        const bool sized = text.empty() || texture->width() != targets.front()->width() ||
                           texture->height() != targets.front()->height();
        if (!text.empty())
            text += "+";
        if (sized)
            text += std::to_string(texture->width()) + "x" + std::to_string(texture->height()) + " ";
        text += formatName(*texture);
    }
    return text;
}
} // namespace

mivoPassLog::~mivoPassLog()
{
    // The static hooks go through s_active, so a destroyed log must not stay there.
    stop();
}

void mivoPassLog::setMeter(mivoPassMeter* meter, bool drawers)
{
    // The running measurement is closed on the old meter before the exchange, while the pass it
    // belongs to is still known.
    if (m_meter && m_meteredPass != -1)
        this->meter(false);
    m_meter = meter;
    m_meterDrawers = drawers;
    m_meteredPass = -1;
    m_meteredDrawer = -1;
}

// Takes the reading of the span that ends here and adds it to the pass and drawer that were being
// metered. The callers therefore change m_meteredPass and m_meteredDrawer after this call when the
// reading is to count, and before it when it is to be dropped.
void mivoPassLog::meter(bool more)
{
    double milliseconds = 0.0;
    uint64_t fragments = 0;
    m_meter->measure(milliseconds, fragments, more);
    // The meter has been read by now even when no pass can take the result, so this span does not
    // leak into the next one.
    if (m_meteredPass < 0 || static_cast<size_t>(m_meteredPass) >= m_frame.size())
        return;
    mivoRecordedPass& pass = m_frame[static_cast<size_t>(m_meteredPass)];
    // Added rather than assigned, since a pass can be metered in several spans, for example when
    // it resumes after a nested one.
    pass.milliseconds += milliseconds;
    pass.fragments += fragments;
    if (m_meteredDrawer < 0)
        return;
    const size_t drawer = static_cast<size_t>(m_meteredDrawer);
    // These lists grow on their own, because a drawer is metered before drawTargets lists it.
    // Drawer 2 on empty lists makes three entries, the first two at 0.
    if (pass.drawerMilliseconds.size() <= drawer)
    {
        pass.drawerMilliseconds.resize(drawer + 1, 0.0);
        pass.drawerFragments.resize(drawer + 1, 0);
    }
    pass.drawerMilliseconds[drawer] += milliseconds;
    pass.drawerFragments[drawer] += fragments;
}

void mivoPassLog::workIn(int32_t pass, int32_t drawer)
{
    if (!m_meterDrawers)
        drawer = -1;
    // Work that stays with the same pass and drawer continues the open span, so a run of draws
    // costs one measurement.
    if (!m_meter || (pass == m_meteredPass && drawer == m_meteredDrawer))
        return;
    meter(true);
    m_meteredPass = pass;
    m_meteredDrawer = drawer;
}

void mivoPassLog::start()
{
    // Replaces whichever log was active; events reach one log at a time.
    s_active = this;
}

void mivoPassLog::stop()
{
    // A log started later has taken the place over and must keep it.
    if (s_active == this)
        s_active = nullptr;
}

void mivoPassLog::pushAsker(std::string description)
{
    const auto same = std::find(m_askers.begin(), m_askers.end(), description);
    // A description already on the stack keeps its call number, so nested work of one node counts
    // as the same call. With m_lastCall at 5, pushing A, B, A gives 6, 7, 6; once all are popped,
    // A pushed again gets 8. findRepeatedPasses tells separate evaluations apart by these numbers.
    m_calls.push_back(same == m_askers.end() ? ++m_lastCall : m_calls[static_cast<size_t>(same - m_askers.begin())]);
    m_askers.push_back(std::move(description));
}

void mivoPassLog::popAsker()
{
    if (m_askers.empty())
        return;
    m_askers.pop_back();
    m_calls.pop_back();
}

const std::string& mivoPassLog::asker() const
{
    // The reference points into the stack and holds only until the next push or pop.
    return m_askers.empty() ? kWindow : m_askers.back();
}

mivoPassLog::TargetState& mivoPassLog::state(const mivoTexture* texture)
{
    // A texture seen for the first time gets a default entry here, which still has no name.
    return m_targets[texture];
}

void mivoPassLog::endFrame(const std::string& label)
{
    // The meter is read while m_frame still holds the passes, so the last span is credited before
    // the indices are reset.
    if (m_meter)
        meter(false);
    m_meteredPass = -1;
    m_meteredDrawer = -1;
    // Needs the full frame, so it runs before the list is moved away.
    findRepeatedPasses(label);
    for (const std::string& text : m_pending)
        m_faults.push_back(label + ": " + text);
    m_pending.clear();
    m_lastFrame = std::move(m_frame);
    m_frame.clear();
    for (auto& [texture, target] : m_targets)
    {
        target.version = 0;
        target.clearedOnly = false;
        // Content that nobody has read yet is carried into the next frame, where a fault about it
        // says it was drawn in the frame before.
        if (target.unread)
            target.writtenEarlierFrame = true;
    }
    m_windowClearedOnly = false;
    m_pendingReads.clear();
    m_currentPass = -1;
    // The saved indices point into the list just handed over. They are voided but not removed, so
    // pops still match the pushes made before the frame ended.
    std::fill(m_savedPasses.begin(), m_savedPasses.end(), -1);
}

void mivoPassLog::discardFrame()
{
    // Resetting the pass first makes the meter reading below go nowhere, the reverse of the order
    // in endFrame.
    m_meteredPass = -1;
    m_meteredDrawer = -1;
    if (m_meter)
        meter(false);
    m_frame.clear();
    m_pending.clear();
    // Names and unread marks go with the frame, so later frames report nothing about its content.
    // Faults already moved to m_faults stay.
    m_targets.clear();
    m_windowClearedOnly = false;
    m_pendingReads.clear();
    m_currentPass = -1;
    std::fill(m_savedPasses.begin(), m_savedPasses.end(), -1);
}

mivoPassLog::TargetState& mivoPassLog::namedState(const mivoTextureHolder& holder)
{
    TargetState& target = state(holder.texture());
    // The name and depth flag are taken once and then kept. A holder without a name gets a
    // numbered one, such as "target 3 (640x360)".
    if (target.name.empty())
    {
        target.name = holder.textureName();
        if (target.name.empty())
            target.name = "target " + std::to_string(++m_unnamedTargets) + " (" + std::to_string(holder.width()) + "x" +
                          std::to_string(holder.height()) + ")";
        target.depth = holder.isDepthTexture();
    }
    return target;
}

// Creates the pass at the first work after a bind, so a bind with no clear or draw leaves no pass
// behind. The reference points into m_frame and is void once another pass is appended.
mivoRecordedPass& mivoPassLog::currentPass()
{
    if (m_currentPass < 0)
    {
        mivoRecordedPass pass;
        pass.asker = m_binder.empty() ? kWindow : m_binder;
        pass.targetNames = m_boundNames;
        pass.targets = m_boundTargets;
        pass.targetFormat = describeTargets(m_boundTargets);
        // Each pass that writes a target makes a new version of it, which lets a later read say
        // which content it saw.
        for (const mivoTexture* texture : m_boundTargets)
            ++state(texture).version;
        // Textures read after the bind but before the first work belong to the pass that starts
        // now.
        pass.reads = std::move(m_pendingReads);
        m_pendingReads.clear();
        m_frame.push_back(std::move(pass));
        m_currentPass = static_cast<int32_t>(m_frame.size()) - 1;
    }
    return m_frame[static_cast<size_t>(m_currentPass)];
}

void mivoPassLog::bindTargets(const mivoRenderTargetSet& set)
{
    std::vector<const mivoTexture*> targets;
    std::string names;
    for (const mivoTextureHolder* holder : set.targets)
    {
        // Holders without a texture are left out; if none remains, the bind counts as the window.
        if (!holder || !holder->texture())
            continue;
        targets.push_back(holder->texture());
        names += (names.empty() ? "" : "+") + namedState(*holder).name;
    }
    if (targets.empty())
        names = kWindow;
    else if (set.cubeFace != 0)
        names += " face " + std::to_string(set.cubeFace);
    // poppingTargets has announced that this bind restores an earlier one. The flag is used up
    // here whether or not anything was saved.
    const bool restoring = m_restoring && !m_savedPasses.empty();
    m_restoring = false;
    if (restoring)
    {
        // The saved entry is removed even if it turns out not to match, to keep the stack level
        // with the pushes.
        const int32_t pass = m_savedPasses.back();
        const auto saved = std::move(m_savedTargets.back());
        m_savedPasses.pop_back();
        m_savedTargets.pop_back();
        // Back on the same targets, the interrupted pass goes on, so draws before and after a
        // nested pass count as one. The names are compared too, because the cube face appears only
        // there. An index of -1 means no pass had started, and the bind is handled like an
        // ordinary one.
        if (saved.first == targets && pass >= 0 && static_cast<size_t>(pass) < m_frame.size() &&
            m_frame[static_cast<size_t>(pass)].targetNames == names)
        {
            m_boundTargets = std::move(targets);
            m_boundNames = names;
            m_binder = saved.second;
            m_currentPass = pass;
            return;
        }
    }
    // Binding what is already bound does not split the pass.
    if (targets == m_boundTargets && names == m_boundNames)
        return;
    m_boundTargets = std::move(targets);
    m_boundNames = names;
    m_binder = asker();
    m_currentPass = -1;
}

// Reports content lost unread and then marks the target as having nothing to read. Callers must
// run it before they set the new writer, since the message names the old one. Depth targets are
// exempt.
void mivoPassLog::overwrite(const mivoTexture* texture, const std::string& how)
{
    TargetState& target = state(texture);
    if (target.unread && !target.depth)
        fault("'" + target.name + "' drawn by " + target.writer +
              (target.writtenEarlierFrame ? " in the frame before" : "") + " is " + how + " before anything read it");
    target.unread = false;
    target.writtenEarlierFrame = false;
}

mivoRecordedPass& mivoPassLog::clearedPass()
{
    // A clear after drawing starts the targets' next pass.
    if (m_currentPass >= 0 && m_frame[static_cast<size_t>(m_currentPass)].draws > 0)
    {
        m_currentPass = -1;
        m_binder = asker();
    }
    return currentPass();
}

int32_t mivoPassLog::drawerIndex(const mivoRecordedPass& pass) const
{
    // For an asker not yet listed this is the size of the list, which is the index drawTargets
    // will give it.
    return static_cast<int32_t>(std::find(pass.drawers.begin(), pass.drawers.end(), asker()) - pass.drawers.begin());
}

void mivoPassLog::clearTargets(uint32_t flags)
{
    mivoRecordedPass& pass = clearedPass();
    // Without a drawer, the cost of the clear goes to the pass alone.
    workIn(m_currentPass);
    ++pass.clears;
    pass.clearFlags |= flags;
    const std::string& who = asker();
    if (m_boundTargets.empty())
    {
        // Only colour clears of the window are checked for repetition.
        if (!(flags & kClearColor))
            return;
        if (m_windowClearedOnly)
            fault("the window is cleared by " + m_windowClearer + " and again by " + who +
                  " with nothing drawn between");
        m_windowClearedOnly = true;
        m_windowClearer = who;
        return;
    }
    for (const mivoTexture* texture : m_boundTargets)
        clearTarget(texture, flags, who);
}

void mivoPassLog::clearTarget(const mivoTexture* texture, uint32_t flags, const std::string& who)
{
    TargetState& target = state(texture);
    // Depth targets leave here with either flag, so the rest tracks colour clears of colour
    // targets.
    if (!(flags & (target.depth ? kClearDepth : kClearColor)) || target.depth)
        return;
    if (target.clearedOnly)
    {
        fault("'" + target.name + "' is cleared by " + target.clearer + " and again by " + who +
              " with nothing drawn between");
        // The double clear has just been reported; without this, overwrite would report the same
        // loss a second time.
        target.unread = false;
    }
    overwrite(texture, "cleared by " + who);
    target.clearedOnly = true;
    target.clearer = who;
    // Cleared content counts as unread too, so a clear that is copied over before any read is a
    // fault.
    target.unread = true;
    target.writer = who;
}

void mivoPassLog::drawTargets()
{
    mivoRecordedPass& pass = currentPass();
    workIn(m_currentPass, drawerIndex(pass));
    ++pass.draws;
    const std::string& who = asker();
    // The two lists run in parallel. A drawer is listed once per pass, with the call number of its
    // first draw.
    if (std::find(pass.drawers.begin(), pass.drawers.end(), who) == pass.drawers.end())
    {
        pass.drawers.push_back(who);
        pass.drawerCalls.push_back(call());
    }
    if (m_boundTargets.empty())
        m_windowClearedOnly = false;
    for (const mivoTexture* texture : m_boundTargets)
    {
        TargetState& target = state(texture);
        // Drawing does not go through overwrite: a draw adds to what the target holds, so several
        // draws before a read are no fault.
        target.clearedOnly = false;
        if (target.depth)
            continue;
        target.unread = true;
        target.writtenEarlierFrame = false;
        target.writer = who;
    }
}

void mivoPassLog::readTarget(const mivoTexture* texture)
{
    TargetState& target = state(texture);
    target.unread = false;
    target.writtenEarlierFrame = false;
    // The read keeps the version seen. With no pass open it waits in m_pendingReads for the next
    // one.
    if (m_currentPass >= 0)
        m_frame[static_cast<size_t>(m_currentPass)].reads.emplace_back(texture, target.version);
    else
        m_pendingReads.emplace_back(texture, target.version);
}

void mivoPassLog::copyTarget(const mivoTexture* source, const mivoTexture* destination)
{
    // The copy's own pass reads the source, not the pass bound.
    TargetState& from = state(source);
    from.unread = false;
    from.writtenEarlierFrame = false;
    const std::string& who = asker();
    TargetState& target = state(destination);
    // Runs before the new writer is stored, so a fault names whoever drew the content being
    // replaced.
    overwrite(destination, "copied over by " + who);
    ++target.version;
    target.unread = true;
    target.clearedOnly = false;
    target.writer = who;

    // The copy is appended as a pass of its own and m_currentPass is left alone, so the bound pass
    // continues afterwards.
    mivoRecordedPass pass;
    pass.asker = who;
    pass.targetNames = target.name;
    pass.targets = {destination};
    pass.copy = true;
    pass.draws = 1;
    pass.drawers = {who};
    pass.drawerCalls = {call()};
    pass.reads.emplace_back(source, state(source).version);
    pass.targetFormat = describeTargets(pass.targets);
    m_frame.push_back(std::move(pass));
    // Metering began in sidePass, before this pass had an index; now that it has one, the open
    // span is credited to it.
    if (m_meteredPass == kSidePass)
        m_meteredPass = static_cast<int32_t>(m_frame.size()) - 1;
}

void mivoPassLog::clearAside(const mivoTexture* texture)
{
    TargetState& target = state(texture);
    // There is no holder to ask here, so the name and depth flag come from the texture itself.
    if (target.name.empty())
    {
        target.name = "target " + std::to_string(++m_unnamedTargets) + " (" + std::to_string(texture->width()) + "x" +
                      std::to_string(texture->height()) + ")";
        target.depth = texture->isDepth();
    }
    const std::string& who = asker();
    clearTarget(texture, kClearColor, who);
    ++target.version;

    mivoRecordedPass pass;
    pass.asker = who;
    pass.targetNames = target.name;
    pass.targets = {texture};
    pass.targetFormat = describeTargets(pass.targets);
    pass.clears = 1;
    pass.clearFlags = kClearColor;
    m_frame.push_back(std::move(pass));
    // As with a copy, the span opened by sidePass now gets its pass.
    if (m_meteredPass == kSidePass)
        m_meteredPass = static_cast<int32_t>(m_frame.size()) - 1;
}

void mivoPassLog::attachTarget(const mivoTextureHolder& holder)
{
    const mivoTexture* texture = holder.texture();
    if (std::find(m_boundTargets.begin(), m_boundTargets.end(), texture) != m_boundTargets.end())
        return;
    const TargetState& target = namedState(holder);
    m_boundTargets.push_back(texture);
    // The first target attached replaces the name of the window instead of being joined to it with
    // a plus.
    m_boundNames = m_boundTargets.size() == 1 ? target.name : m_boundNames + "+" + target.name;
    // A target that joins a pass already started missed the version step in currentPass, so it is
    // made up here. With no pass open, currentPass will do it.
    if (m_currentPass >= 0)
    {
        mivoRecordedPass& pass = m_frame[static_cast<size_t>(m_currentPass)];
        pass.targets.push_back(texture);
        pass.targetNames = m_boundNames;
        pass.targetFormat = describeTargets(pass.targets);
        ++state(texture).version;
    }
}

// Looks for two kinds of repetition: one node drawing into the same targets in different calls,
// and identical passes within one call.
void mivoPassLog::findRepeatedPasses(const std::string& label)
{
    // The calls of each node that drew into each set of targets.
    std::map<std::pair<std::string, std::vector<const mivoTexture*>>, std::set<int32_t>> calls;
    for (const mivoRecordedPass& pass : m_frame)
        for (size_t i = 0; i < pass.drawers.size(); ++i)
            if (pass.drawerCalls[i] != 0)
            {
                std::set<int32_t>& ofNode = calls[{pass.drawers[i], pass.targets}];
                // Reports once, when the second distinct call appears: calls 4, 4, 9, 12 give a
                // single fault, at 9.
                if (ofNode.insert(pass.drawerCalls[i]).second && ofNode.size() == 2)
                    m_faults.push_back(label + ": " + pass.drawers[i] + " draws into '" + pass.targetNames +
                                       "' in two separate evaluations or draws");
            }
    std::set<std::string> seen;
    for (mivoRecordedPass& pass : m_frame)
    {
        // One call of each: the same pass twice in one call.
        std::ostringstream signature;
        // Passes are equal when asker, work, targets, drawers with their calls, and reads all
        // match. A pass reading version 2 of a texture thus differs from one reading version 1, as
        // in a filter that runs repeatedly.
        signature << pass.asker << '|' << pass.copy << '|' << pass.clears << '|' << pass.clearFlags << '|'
                  << pass.draws;
        for (const mivoTexture* texture : pass.targets)
            signature << '|' << texture;
        for (size_t i = 0; i < pass.drawers.size(); ++i)
            signature << '|' << pass.drawers[i] << '#' << pass.drawerCalls[i];
        // Sorted and without duplicates, the reads compare equal whatever order they came in. This
        // changes the stored pass, hence the non-const loop.
        std::sort(pass.reads.begin(), pass.reads.end());
        pass.reads.erase(std::unique(pass.reads.begin(), pass.reads.end()), pass.reads.end());
        for (const auto& [texture, version] : pass.reads)
            signature << '|' << texture << '@' << version;
        if (!seen.insert(signature.str()).second)
            m_faults.push_back(label + ": " + pass.asker + " asks the same pass into '" + pass.targetNames + "' twice");
    }
}

void mivoPassLog::bound(const mivoRenderTargetSet& set)
{
    if (s_active)
        s_active->bindTargets(set);
}

void mivoPassLog::pushedTargets()
{
    if (!s_active)
        return;
    // Saves what a later restoring bind needs to resume: the pass index, the bound targets and who
    // bound them.
    s_active->m_savedPasses.push_back(s_active->m_currentPass);
    s_active->m_savedTargets.emplace_back(s_active->m_boundTargets, s_active->m_binder);
}

void mivoPassLog::poppingTargets()
{
    if (s_active)
        s_active->m_restoring = true;
}

void mivoPassLog::clearing()
{
    // Runs ahead of the clear so that its cost falls into the right span. The pass opened here has
    // no draws yet, so cleared finds and reuses it.
    if (s_active && s_active->m_meter)
    {
        s_active->clearedPass();
        s_active->workIn(s_active->m_currentPass);
    }
}

void mivoPassLog::drawing()
{
    // Like clearing, this comes before the work: the span is opened for the pass and drawer that
    // drew will record.
    if (s_active && s_active->m_meter)
    {
        const mivoRecordedPass& pass = s_active->currentPass();
        s_active->workIn(s_active->m_currentPass, s_active->drawerIndex(pass));
    }
}

void mivoPassLog::cleared(uint32_t flags)
{
    if (s_active)
        s_active->clearTargets(flags);
}

void mivoPassLog::drew()
{
    if (s_active)
        s_active->drawTargets();
}

void mivoPassLog::sidePass()
{
    // Opens a span for work outside the bound targets; copyTarget or clearAside assigns it
    // afterwards.
    if (s_active)
        s_active->workIn(kSidePass);
}

void mivoPassLog::clearedAside(const mivoTexture* texture)
{
    if (s_active && texture)
        s_active->clearAside(texture);
}

void mivoPassLog::attached(const mivoTextureHolder* holder)
{
    if (s_active && holder && holder->texture())
        s_active->attachTarget(*holder);
}

void mivoPassLog::clearedOne(const mivoTextureHolder* holder)
{
    if (!s_active || !holder || !holder->texture())
        return;
    // Uses currentPass, not clearedPass: clearing a single target after drawing stays in the
    // running pass.
    mivoRecordedPass& pass = s_active->currentPass();
    s_active->workIn(s_active->m_currentPass);
    ++pass.clears;
    pass.clearFlags |= kClearColor;
    s_active->clearTarget(holder->texture(), kClearColor, s_active->asker());
}

void mivoPassLog::copied(mivoTextureHolder* source, mivoTextureHolder* destination)
{
    if (!s_active || !source || !destination || !source->texture() || !destination->texture())
        return;
    // Both states get their name and depth flag first, because copyTarget uses them in its fault
    // text and its checks.
    s_active->namedState(*source);
    s_active->namedState(*destination);
    s_active->copyTarget(source->texture(), destination->texture());
}

void mivoPassLog::read(const mivoTextureHolder* holder)
{
    if (s_active && holder && holder->texture())
        s_active->readTarget(holder->texture());
}

void mivoPassLog::readBoundTarget()
{
    if (s_active && !s_active->m_boundTargets.empty())
        s_active->readTarget(s_active->m_boundTargets.front());
}
