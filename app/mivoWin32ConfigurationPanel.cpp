/*
 * Lets the viewer edit the application's settings in a modal dialog. show() runs the dialog, whose
 * events come back to handleDialogEvent: initialization fills the controls from the settings, OK
 * writes the controls back and ends with 1, and Cancel ends with 0 and leaves the settings as they
 * were. The settings are looked up through the application at each event, so the panel keeps no
 * copy of them.
 */
#include "app/mivoWin32ConfigurationPanel.h"

#include "app/mivoBaseApp.h"
#include "app/mivoPreviewPipeline.h"
#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "render/mivoRenderer.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kDialog = 101;
constexpr int32_t kPicture = 104;

constexpr int32_t kOk = 1;
constexpr int32_t kCancel = mivoPlatformDialog::kCancel;
constexpr int32_t kPictureButton = 1015;
constexpr int32_t kQuality = 1021;
constexpr int32_t kMultisampling = 1001;
constexpr int32_t kWindowed = 1003;
constexpr int32_t kNoMusic = 1004;
constexpr int32_t kLoop = 1005;
constexpr int32_t kBenchmark = 1006;

// In the order of the "quality" values 0, 1, 2.
const char* const kQualityNames[] = {"SD", "HDReady", "fullHD"};

// The first `count` words of a combo box's text, of which at most 127
// characters are read.
std::vector<std::string> leadingWords(const std::string& text, size_t count)
{
    // The cut comes before the split, so a word crossing the limit is shortened. With a count of
    // 2, "MSAA 4x" gives "MSAA" and "4x"; an empty text gives no words.
    std::istringstream stream(text.substr(0, 127));
    std::vector<std::string> words;
    std::string word;
    while (words.size() < count && stream >> word)
        words.push_back(word);
    return words;
}

mivoInitializationFile* applicationSettings()
{
    mivoBaseApp* app = mivoBaseApp::instance();
    return app && app->pipeline() ? &app->pipeline()->settings() : nullptr;
}
} // namespace

mivoWin32ConfigurationPanel::mivoWin32ConfigurationPanel() : mivoConfigurationPanel(350, 375) {}

mivoStatus mivoWin32ConfigurationPanel::show()
{
    // The dialog edits the application's settings; with no application
    // there is nothing to configure.
    if (!applicationSettings())
        return mivoStatus();
    const int32_t result = mivoPlatformDialog::runModal(kDialog, *this);
    // Only 0, the value Cancel ends the dialog with, becomes a failure; other results count as
    // success.
    return mivoStatus(result == 0 ? mivoStatus::kFailure : mivoStatus::kSuccess);
}

bool mivoWin32ConfigurationPanel::handleDialogEvent(mivoPlatformDialog& dialog, mivoDialogEvent event, int32_t id)
{
    mivoInitializationFile* settings = applicationSettings();
    if (!settings)
        return false;
    if (event == mivoDialogEvent::kInitialize)
    {
        fill(dialog, *settings);
        return true;
    }
    // From here the id alone decides, whatever the kind of event.
    if (id == kOk)
    {
        // The controls are read before the dialog is told to end, while they still hold the
        // viewer's choices.
        store(dialog, *settings);
        dialog.end(1);
        return true;
    }
    if (id == kCancel)
    {
        dialog.end(0);
        return true;
    }
    // Changes to the other controls need no handling, since their state is read at OK.
    return false;
}

void mivoWin32ConfigurationPanel::fill(mivoPlatformDialog& dialog, const mivoInitializationFile& settings) const
{
    dialog.resizeCentred(m_width, m_height);

    // Added in value order, so that an item's index is the "quality" value it stands for.
    for (const char* name : kQualityNames)
        dialog.addComboItem(kQuality, name);
    // A value outside 0 to 2, such as 5, selects item 1, "HDReady".
    dialog.selectComboItem(kQuality, settings.quality >= 0 && settings.quality <= 2 ? settings.quality : 1);

    // "none" is put in first because index 0 is the fallback selection below; without a renderer
    // it stays the only choice.
    std::vector<std::string> modes{"none"};
    // The application needs no null check here: the caller has just reached the settings through
    // it.
    if (mivoRenderer* renderer = mivoBaseApp::instance()->renderer())
        renderer->listMultisampleModes(modes);
    for (const std::string& mode : modes)
        dialog.addComboItem(kMultisampling, mode);
    // The position in the list serves as the combo index, which relies on the items having been
    // added in the same order. With "none", "MSAA 2x" and "MSAA 4x" listed, the setting "MSAA 4x"
    // selects 2.
    const auto shown = std::find(modes.begin(), modes.end(), settings.multisampling);
    dialog.selectComboItem(kMultisampling, shown == modes.end() ? 0 : static_cast<int32_t>(shown - modes.begin()));
    // A setting the list cannot show is dropped for "none": said once, as the
    // renderer would say it without the dialog, or as not offered here.
    if (shown == modes.end() &&
        mivoRenderer::multisampleModeReadable(settings.multisampling, settings.sourceOf("multisampling")))
        logWarning("multisample mode \"" + mivoShownWord(settings.multisampling) + "\" of " +
                   settings.sourceOf("multisampling") + " is not offered by the graphics driver, \"none\" is chosen");

    dialog.setChecked(kWindowed, settings.windowed != 0);
    dialog.setChecked(kNoMusic, settings.noMusic != 0);
    dialog.setChecked(kLoop, settings.loop != 0);
    dialog.setChecked(kBenchmark, settings.benchmark != 0);

    dialog.setButtonPicture(kPictureButton, kPicture);
}

void mivoWin32ConfigurationPanel::store(const mivoPlatformDialog& dialog, mivoInitializationFile& settings)
{
    const std::vector<std::string> quality = leadingWords(dialog.comboText(kQuality), 1);
    const std::string qualityName = quality.empty() ? std::string() : quality[0];
    // "SD" stores 0 and "HDReady" 1; other text, an empty one included, stores 2.
    settings.quality = qualityName == kQualityNames[0] ? 0 : qualityName == kQualityNames[1] ? 1 : 2;

    // Mode names are two words ("MSAA 4x"); a combo with nothing chosen keeps
    // multisampling off.
    const std::vector<std::string> mode = leadingWords(dialog.comboText(kMultisampling), 2);
    // The words are joined again with a single space, the form in which fill() later compares the
    // setting with the listed modes.
    if (mode.empty() || mode[0] == "none")
        settings.multisampling = "none";
    else
        settings.multisampling = mode.size() == 1 ? mode[0] : mode[0] + " " + mode[1];

    // Flags are stored as exactly 0 or 1: a setting of 5 is shown ticked and comes back as 1.
    settings.noMusic = dialog.isChecked(kNoMusic) ? 1 : 0;
    settings.windowed = dialog.isChecked(kWindowed) ? 1 : 0;
    settings.loop = dialog.isChecked(kLoop) ? 1 : 0;
    settings.benchmark = dialog.isChecked(kBenchmark) ? 1 : 0;
}
