#pragma once
// CStoryTransEffectTab: what the effect tab and the transition tab of the
// storyboard editor share. A skinned page (section "TransEffectSetting",
// group "TransEffect") with the heading in "Rect_Title", an animated grid of
// every effect or transition (CThumbListView) in "Rect_TransEffectList" and
// two buttons: "Repeat" (a check kept in the project settings at every
// toggle) and "Add", which hands the selected grid items to the strip's
// commands: with Repeat to ApplyToAll, else to the command of their kind
// from the clip at the preview's play position (0 when nothing played). A
// double click applies the one item at the play position. Add is enabled
// exactly when something is selected, from the first selection change on.
//
// The tab is made by the editor with its dependencies (StoryTabContext) and
// lives as long as the editor window. UI thread only.

#include <memory>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "skin/pages/graph_wnd.h"
#include "storyboard/editor/story_tab_context.h"
#include "storyboard/thumblist/thumb_grid_control.h"

class CProjectSettings;
class CBaseImage;
class CClipPackageReader;
class CGraphButton;
class CImageBuffer;
class CThumbListItem;
class CThumbListView;
class CWuiPackage;

class CStoryTransEffectTab : public CGraphWnd {
 public:
    static constexpr const char* kSection = "TransEffectSetting";
    static constexpr const char* kGroup = "TransEffect";
    // The caption colour of "Add" (COLORREF).
    static constexpr COLORREF kAddCaptionColour = 0x935446;

    // What differs between the two tabs.
    struct Traits {
        int kind;            // the grid's kind: 1 transitions, 2 effects
        int repeatId;        // command id of "Repeat"
        int addId;           // command id of "Add"
        int headingId;       // string id of the heading
        const char* package; // the thumbnail package in AlbumRes
        const char* sampleA; // sample picture files of the skin folder
        const char* sampleB; // null for effects
        bool CProjectSettings::*repeatSetting;
    };

    ~CStoryTransEffectTab() override;

    // The Repeat state, 0 or 1.
    int GetRepeat() const { return m_repeat ? 1 : 0; }
    // Destroys the grid's window when it exists and forgets it.
    void DestroyList();
    // The grid; null before creation, without "Rect_TransEffectList" or
    // after DestroyList.
    CThumbListView* GetList() const { return m_list.get(); }
    CGraphButton* GetRepeatButton() const;
    CGraphButton* GetAddButton() const;
    int GetRepeatId() const { return m_repeatId; }
    int GetAddId() const { return m_addId; }
    // The sample pictures (null when their files could not be read).
    CBaseImage* GetSampleA() const;
    CBaseImage* GetSampleB() const;
    // The table the grid plays (type i at row i).
    const std::vector<TransEffectEntry>& GetTable() const { return m_table; }

    // The grid as a page without controls, then the tab with "Repeat" and
    // "Add".
    void RegisterFocus() override;

 protected:

    // Over the section's own package, or over the editor's package (shared,
    // not freed here).
    CStoryTransEffectTab(const StoryTabContext& context, const Traits& traits, const GraphControlRow* table);
    CStoryTransEffectTab(const StoryTabContext& context, const Traits& traits, const GraphControlRow* table,
                         CWuiPackage* package);

    // Fills m_table with one row per type and owns its objects (any earlier
    // table and objects are dropped first).
    virtual void BuildTable() = 0;
    CClipPackageReader* GetPackage() const { return m_package.get(); }

    int OnCreate(const CREATESTRUCT& create) override;
    void OnPaint(CDC& dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    std::vector<TransEffectEntry> m_table;

 private:
    void LoadResources();
    void ToggleRepeat();
    void AddSelected();
    int Activate(CWindow* owner, CThumbListItem* item);
    // The clip index at the preview's play position, 0 when nothing played.
    int PlayPositionClip() const;
    void RefreshStrip();

    StoryTabContext m_context;
    Traits m_traits;
    int m_repeatId;
    int m_addId;
    std::unique_ptr<CClipPackageReader> m_package;
    std::unique_ptr<CImageBuffer> m_sampleA;
    std::unique_ptr<CImageBuffer> m_sampleB;
    std::unique_ptr<CThumbListView> m_list;
    RECT m_listDesign{};
    LOGFONT m_headingFont{};
    bool m_repeat = false;
};
