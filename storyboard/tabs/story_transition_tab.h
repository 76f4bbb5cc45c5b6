#pragma once
// CStoryTransitionTab: the transition tab of the storyboard editor (shown
// for command 1803). All 59 transitions (types 0..58, names 24300 + type)
// play from the skin's "transition01.ui" to "transition02.ui" in the grid;
// "Repeat" (1940) is the project setting TransitionRepeat; "Add" (1941)
// puts the selected transitions on the junctions from the play position's
// clip on, or with Repeat on every junction in turn; a double click inserts
// the one transition at the play position's clip. The tab also lends the
// strip the static picture of a type from the "TransRes" package.

#include <memory>
#include <vector>

#include "storyboard/tabs/story_trans_effect_tab.h"

class CStoryProject;
class CTransition;

class CStoryTransitionTab : public CStoryTransEffectTab {
 public:
    static constexpr int kRepeatId = 1940;
    static constexpr int kAddId = 1941;
    static constexpr int kHeadingId = 12234;
    static constexpr int kFirstNameId = 24300;
    static constexpr int kShowCommand = 1803;

    explicit CStoryTransitionTab(const StoryTabContext& context);
    CStoryTransitionTab(const StoryTabContext& context, CWuiPackage* package);
    ~CStoryTransitionTab() override;

    // The grid selects that transition alone and scrolls it into view.
    void SelectTransition(int type);
    // A new item of index `type` holding the package's picture of that slot
    // (none when the package has none); the caller owns it.
    std::unique_ptr<CThumbListItem> MakeTransitionThumbnail(int type);
    // Whether a transition may stand at a junction of a project with clips:
    // true for a negative index; false when the clip at the index (not
    // looked at for the clip count) or the one before it (not for index 0)
    // is a video clip or a text card.
    static bool CanPlaceTransition(const CStoryProject& project, int index);

 protected:
    void BuildTable() override;

 private:
    std::vector<std::unique_ptr<CTransition>> m_transitions;
};
