#pragma once
// CStoryEffectTab: the effect tab of the storyboard editor (shown for
// command 1804). The 23 effects the storyboard offers (types 0..22, names
// 24200 + type; the factory's types 23..26 are not offered) play on the
// skin's "effect.ui" in the grid; "Repeat" (1950) is the project setting
// EffectRepeat; "Add" (1951) puts the selected effects on the clips from
// the play position's on, or with Repeat on every clip, the list starting
// again when it runs out; a double click gives the play position's clip
// the effect. The package "EffectRes" is kept open, not read.

#include <memory>
#include <vector>

#include "storyboard/tabs/story_trans_effect_tab.h"

class CImageEffect;

class CStoryEffectTab : public CStoryTransEffectTab {
 public:
    static constexpr int kRepeatId = 1950;
    static constexpr int kAddId = 1951;
    static constexpr int kHeadingId = 12235;
    static constexpr int kFirstNameId = 24200;
    static constexpr int kShowCommand = 1804;

    explicit CStoryEffectTab(const StoryTabContext& context);
    CStoryEffectTab(const StoryTabContext& context, CWuiPackage* package);
    ~CStoryEffectTab() override;

    // The grid selects that effect alone and scrolls it into view.
    void SelectEffect(int type);

 protected:
    void BuildTable() override;

 private:
    std::vector<std::unique_ptr<CImageEffect>> m_effects;
};
