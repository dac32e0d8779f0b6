#pragma once

#include "graph/mivoLocatorNode.h"
#include "nodes/demo/mivoMenuItem.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoShader;
class mivoTextureHolder;

// "mivoMenu": the in-demo menu, a column of picture entries drawn over the
// frame ("ma" non-zero), or a blinking start picture before the list is
// opened. "cs" selects an entry of the visible list (0 at the top), "pb"
// performs its action and is written back to 0, "sc" unlocks everything at
// every computation of "bs", the number of visible entries; "bs" is an
// evaluation root of the scene, so the frame performs the press. "fout"
// reports the menu fade flag of the demo progress and "fin" clears it.
//
// The entries, their pictures and the two programs belong to the type: made
// with its first node, freed with its last. The visible list is rebuilt at
// every draw of the list, and a press acts on the list as last drawn; a
// selection outside it does nothing. Main thread only.
class mivoMenuNode : public mivoLocatorNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 74;

    mivoMenuNode(const std::string& name, mivoNodeContainer* container);
    ~mivoMenuNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override;
    void drawLocator(mivoDagPath* path) override;

    // The start picture's alpha at `t` milliseconds into its 3 s period.
    static float blink(int64_t t);
    // Rebuilds the visible list from the saved position and the unlocks.
    static void rebuildVisibleItems();
    static const std::vector<int32_t>& visibleItems() { return s_visibleItems; }
    static const std::vector<mivoMenuItem>& menuItems() { return s_menuItems; }
    // The actions of the visible entries, top first.
    static std::vector<std::string> visibleActions();
    // The programs of a listed entry and of the selected one.
    static mivoShader* normalProgram() { return s_normalProgram; }
    static mivoShader* highlightProgram() { return s_highlightProgram; }

    // The entry geometry, in fractions of the screen (y upwards).
    static constexpr float kEntryX = 0.35f;
    static constexpr float kEntryWidth = 0.3f;
    static constexpr float kEntryHeight = kEntryWidth * 16.0f / 9.0f / 8.0f;
    static constexpr float kStartY = 0.2f;
    static constexpr float kBottomY = 0.18f;

private:
    void computeCount(mivoStatus& status, mivoAttributeHandle plug);
    void press(int32_t selected, bool keepUnlocks);
    void drawEntry(mivoShader* shader, mivoTextureHolder* picture, float y, float alpha);

    static inline mivoAttributeBlueprint* s_selected = nullptr;
    static inline mivoAttributeBlueprint* s_press = nullptr;
    static inline mivoAttributeBlueprint* s_listShown = nullptr;
    static inline mivoAttributeBlueprint* s_unlockAll = nullptr;
    static inline mivoAttributeBlueprint* s_count = nullptr;
    static inline mivoAttributeBlueprint* s_fadeIn = nullptr;
    static inline mivoAttributeBlueprint* s_fadeOut = nullptr;

    static inline std::vector<mivoMenuItem> s_menuItems;
    static inline mivoMenuItem s_startItem;
    static inline mivoTextureHolder* s_startPicture = nullptr;
    static inline std::vector<int32_t> s_visibleItems;
    static inline mivoShader* s_normalProgram = nullptr;
    static inline mivoShader* s_highlightProgram = nullptr;
    static inline uint64_t s_menuStartTime = 0;
    static inline std::vector<std::string> s_heldPictures;
};
