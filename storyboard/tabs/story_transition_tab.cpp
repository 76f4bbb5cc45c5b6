#include "storyboard/tabs/story_transition_tab.h"

#include "browser/dialogs/clips/clip_package.h"
#include "playback/effects/transition.h"
#include "playback/engine/video_clip.h"
#include "playback/engine/still_element.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_project.h"
#include "storyboard/thumblist/thumb_list_view.h"

namespace {

const GraphControlRow* StoryTransitionTabTable() {
    static std::vector<GraphControlRow> table;
    return MakeGraphControlTable(table, {
        {"TransEffect", 3, 0, 0, 0, 0, 0},
        {"Rect_Title", 4, 0, 0, 0, 0, 0},
        {"Rect_TransEffectList", 4, 0, 0, 0, 0, 0},
        {"Repeat", 0, CStoryTransitionTab::kRepeatId, 0, 12219, 20, -1},
        {"Add", 0, CStoryTransitionTab::kAddId, 0, 12220, -1, -1},
    });
}

constexpr CStoryTransEffectTab::Traits kStoryTransitionTraits{
    kThumbListKindTransition, CStoryTransitionTab::kRepeatId, CStoryTransitionTab::kAddId,
    CStoryTransitionTab::kHeadingId, "TransRes", "transition01.ui", "transition02.ui",
    &CProjectSettings::TransitionRepeat};

// A clip no transition may touch: a video or a text card.
bool BlocksTransition(const CTimelineElement* clip) {
    return dynamic_cast<const CVideoClip*>(clip) != nullptr || dynamic_cast<const CTextClip*>(clip) != nullptr;
}

}  // namespace

CStoryTransitionTab::CStoryTransitionTab(const StoryTabContext& context)
    : CStoryTransEffectTab(context, kStoryTransitionTraits, StoryTransitionTabTable()) {}

CStoryTransitionTab::CStoryTransitionTab(const StoryTabContext& context, CWuiPackage* package)
    : CStoryTransEffectTab(context, kStoryTransitionTraits, StoryTransitionTabTable(), package) {}

CStoryTransitionTab::~CStoryTransitionTab() {
    // The grid plays the objects: it goes first.
    DestroyWindow();
    DestroyList();
}

void CStoryTransitionTab::BuildTable() {
    m_table.clear();
    m_transitions.clear();
    for (int type = 0; type < kThumbListTransitionCount; ++type) {
        m_transitions.push_back(CreateTransition(type));
        m_table.push_back(TransEffectEntry{m_transitions.back().get(), kFirstNameId + type, type});
    }
}

void CStoryTransitionTab::SelectTransition(int type) {
    if (CThumbListView* list = GetList()) list->SelectItem(type);
}

std::unique_ptr<CThumbListItem> CStoryTransitionTab::MakeTransitionThumbnail(int type) {
    auto item = std::make_unique<CThumbListItem>();
    item->index = type;
    item->kind = kThumbListKindTransition;
    if (GetPackage() != nullptr) item->image = GetPackage()->Read(type);
    return item;
}

bool CStoryTransitionTab::CanPlaceTransition(const CStoryProject& project, int index) {
    if (index < 0) return true;
    if (index != project.GetClipCount() && BlocksTransition(project.GetClip(index))) return false;
    if (index != 0 && BlocksTransition(project.GetClip(index - 1))) return false;
    return true;
}
