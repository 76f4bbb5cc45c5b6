#pragma once
// CStoryMusicTab: the storyboard editor's background music tab, a skinned
// page of section "MusicSetting": the music list (AudioAlbum.cfg) in a
// report list of one column "Audio" (id 1), and the buttons Import (1930),
// Remove (1931, also the Delete key in the list), MoveUp (1932) and
// MoveDown (1933). Every change that can change the movie's music sets the
// project's music-list-changed flag, so that the editor rebuilds the music
// track before the next play, render or save.
//
// The list is read when the tab is made; its owner has it read again
// (ReloadList) after every successful project load, which rewrites the file
// with the project's music. It is written when the tab is destroyed.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "skin/controls/graph_list_ctrl.h"
#include "skin/pages/graph_wnd.h"
#include "storyboard/editor/story_tab_context.h"

class CGraphButton;

// The list of the music tab: it tells its parent about the Delete key
// (WM_NOTIFY, LVN_KEYDOWN).
class CStoryMusicListCtrl : public CGraphListCtrl {
 public:
    CStoryMusicListCtrl() = default;

 protected:
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
};

class CStoryMusicTab : public CGraphWnd {
 public:
    static constexpr const char* kSection = "MusicSetting";
    static constexpr UINT kListId = 1;
    static constexpr int kImport = 1930;
    static constexpr int kRemove = 1931;
    static constexpr int kMoveUp = 1932;
    static constexpr int kMoveDown = 1933;
    // The most files one import takes.
    static constexpr int kMaxImportFiles = 1000;
    // The threads that measure the imported files.
    static constexpr int kImportProbeThreads = 4;
    static constexpr UINT kTitleText = 12233;
    static constexpr UINT kAudioFilesText = 17057;
    static constexpr UINT kImportingText = 24362;

    // A row's check state: none counts as checked.
    enum RowCheck : int { kRowNone = 0, kRowChecked = 1, kRowUnchecked = 2 };

    // Makes the music list of `context.listFile` and reads it.
    // `context.project` is required.
    explicit CStoryMusicTab(StoryTabContext context);
    // The list writes its file.
    ~CStoryMusicTab() override;

    // Import: the open dialog, then each chosen file probed and appended
    // under a progress window that can be cancelled.
    void Import();
    // Removes the selected rows' entries; with nothing selected it beeps
    // and removes nothing.
    void Remove();
    // Moves the first selected row one step (nothing selected: the last row
    // up, the first row down).
    void Move(bool up);
    // Every entry unchecked (the delete-all-music command); the flag is set
    // when any was checked.
    void UncheckAll();
    void MarkMusicChanged(bool changed);
    // Reads the list file again and shows it.
    void ReloadList();

    // The checked entries whose files exist, in list order.
    std::vector<SStoryMusicEntry> GetCheckedEntries() const;
    CMusicAlbumList& GetMusicList() { return *m_list; }
    CStoryMusicListCtrl* GetListCtrl() const { return m_listCtrl.get(); }
    int GetRowCheck(int row) const;
    CGraphButton* GetButton(const char* name) const;

    void RegisterFocus() override;

 protected:
    int OnCreate(const CREATESTRUCT& create) override;
    void OnPaint(CDC& dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
    // The rows from the list, the column fitted, the buttons updated.
    void FillList();
    void AppendRow(const CThumbListItem& item);
    void FitColumn();
    void UpdateButtons();

    StoryTabContext m_context;
    LOGFONT m_titleFont{};
    COLORREF m_titleColour = 0;
    RECT m_listRect{};
    std::unique_ptr<CStoryMusicListCtrl> m_listCtrl;
    std::unique_ptr<CMusicAlbumList> m_list;
    std::vector<int> m_rowChecks;
};
