/*
 * Chooses the page for each tab index: the installed maker's, or an empty page when there is no
 * maker or it returns null. The empty page is built over the tab's skin section, then over the
 * editor's package if that fails, and paints the editor's background.
 */
#include "storyboard/editor/story_tab_pages.h"

#include "imaging/core/my_error.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "platform/win/trace_file.h"
#include "platform/ui/gdi/dc.h"
#include "storyboard/editor/storyboard_wnd.h"

namespace {

const GraphControlRow kEmptyStoryTabTable[] = {{}};

// A tab page with no controls of its own: the editor's background picture.
class CEmptyStoryTabWnd : public CGraphWnd {
 public:
    CEmptyStoryTabWnd(const char* section, CStoryboardWnd& editor)
        : CGraphWnd(section, kEmptyStoryTabTable), m_editor(editor) {}
    CEmptyStoryTabWnd(CWuiPackage* package, CStoryboardWnd& editor)
        : CGraphWnd(package, kEmptyStoryTabTable), m_editor(editor) {}
    // The window is destroyed here, while this class's override and editor reference still exist,
    // rather than in a base destructor.
    ~CEmptyStoryTabWnd() override { DestroyWindow(); }

 protected:
    void OnPaint(CDC& dc) override {
        RECT client{};
        GetClientRect(&client);
        // The fill comes first so that the client area has a colour where the picture is missing
        // or does not reach.
        dc.FillSolidRect(client, RGB(0xEE, 0xF1, 0xF5));
        if (const CImageBuffer* back = m_editor.GetBackgroundImage()) {
            DrawImageToDC(const_cast<CImageBuffer*>(back), dc, 0, 0, nullptr);
        }
    }

 private:
    CStoryboardWnd& m_editor;
};

}  // namespace

const char* CStoryTabFactory::SectionOf(int index) {
    switch (index) {
        case kProjectTab: return "ProjectSetting";
        case kMusicTab: return "MusicSetting";
        case kTransitionTab:
        case kEffectTab: return "TransEffectSetting";
        case kTitleTab: return "TextSetting";
        default: return nullptr;
    }
}

void CStoryTabFactory::Install(int index, Maker maker) {
    if (index < 0 || index >= kTabCount) return;
    m_makers[static_cast<std::size_t>(index)] = std::move(maker);
}

bool CStoryTabFactory::HasMaker(int index) const {
    return index >= 0 && index < kTabCount && static_cast<bool>(m_makers[static_cast<std::size_t>(index)]);
}

std::unique_ptr<IStoryTabPage> CStoryTabFactory::Make(int index, CStoryboardWnd& editor) const {
    if (HasMaker(index)) {
        // A null result is not an error: control falls through to the empty page.
        if (auto tab = m_makers[static_cast<std::size_t>(index)](index, editor)) return tab;
    }
    return MakeEmptyTab(index, editor);
}

std::unique_ptr<IStoryTabPage> CStoryTabFactory::MakeEmptyTab(int index, CStoryboardWnd& editor) {
    const char* section = SectionOf(index);
    if (section != nullptr) {
        // A skin without the section makes the constructor throw EMyUIError, which is traced and
        // answered with the fallback below. An index outside the five has no section and goes
        // straight there. The fallback itself is outside the try, so its exceptions reach the
        // caller.
        try {
            return std::make_unique<CStoryTabPage>(std::make_unique<CEmptyStoryTabWnd>(section, editor));
        } catch (const EMyUIError&) {
            WriteTrace(0, "The storyboard tab %d has no section \"%s\": an empty page stands in\n", index, section);
        }
    }
    return std::make_unique<CStoryTabPage>(
        std::make_unique<CEmptyStoryTabWnd>(editor.GetLayout().GetPackage(), editor));
}

CStoryTabFactory& GetStoryTabFactory() {
    // Constructed on the first call and shared by all callers, so makers installed through this
    // reference are seen by later calls.
    static CStoryTabFactory factory;
    return factory;
}
