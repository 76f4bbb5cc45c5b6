/*
 * Supplies what the shared transition and effect tab needs to act as the effect tab: the skin
 * control table, the traits with ids and settings field, and the list of effects to play.
 * BuildTable keeps the effect objects in m_effects while the m_table entries only point at them,
 * so both are rebuilt together and the grid must go before the objects do.
 */
#include "storyboard/tabs/story_effect_tab.h"

#include "playback/effects/image_effect.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/thumblist/thumb_list_view.h"

namespace {

const GraphControlRow* StoryEffectTabTable() {
    static std::vector<GraphControlRow> table;
    return MakeGraphControlTable(table, {
        {"TransEffect", 3, 0, 0, 0, 0, 0},
        {"Rect_Title", 4, 0, 0, 0, 0, 0},
        {"Rect_TransEffectList", 4, 0, 0, 0, 0, 0},
        {"Repeat", 0, CStoryEffectTab::kRepeatId, 0, 12219, 20, -1},
        {"Add", 0, CStoryEffectTab::kAddId, 0, 12220, -1, -1},
    });
}

constexpr CStoryTransEffectTab::Traits kStoryEffectTraits{
    kThumbListKindEffect, CStoryEffectTab::kRepeatId, CStoryEffectTab::kAddId, CStoryEffectTab::kHeadingId,
    "EffectRes",          "effect.ui",                 nullptr,                 &CProjectSettings::EffectRepeat};

}  // namespace

CStoryEffectTab::CStoryEffectTab(const StoryTabContext& context)
    : CStoryTransEffectTab(context, kStoryEffectTraits, StoryEffectTabTable()) {}

CStoryEffectTab::CStoryEffectTab(const StoryTabContext& context, CWuiPackage* package)
    : CStoryTransEffectTab(context, kStoryEffectTraits, StoryEffectTabTable(), package) {}

CStoryEffectTab::~CStoryEffectTab() {
    // The grid plays the objects: it goes first.
    DestroyWindow();
    DestroyList();
}

void CStoryEffectTab::BuildTable() {
    m_table.clear();
    m_effects.clear();
    for (int type = 0; type < kThumbListEffectCount; ++type) {
        m_effects.push_back(CreateImageEffect(static_cast<unsigned>(type)));
        // The entry borrows the object that m_effects owns; type 5, for example, gets the name id
        // 24205.
        m_table.push_back(TransEffectEntry{m_effects.back().get(), kFirstNameId + type, type});
    }
}

void CStoryEffectTab::SelectEffect(int type) {
    // The item number equals the type because BuildTable adds the types in order from 0.
    if (CThumbListView* list = GetList()) list->SelectItem(type);
}
