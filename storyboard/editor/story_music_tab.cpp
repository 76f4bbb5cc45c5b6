/*
 * Runs the music page on three lists that share one row index: the entries of m_list, the visible
 * rows of m_listCtrl and the check states in m_rowChecks. Button commands, and the Delete key that
 * the list control forwards as a notification, change the entries and then either rebuild the rows
 * through FillList or patch them in place. Edits that touch the movie's music end in
 * MarkMusicChanged on the shared project. The entries are loaded in the constructor, before a
 * window exists, so the rows first appear in OnCreate.
 */
#include "storyboard/editor/story_music_tab.h"

#include <algorithm>
#include <iterator>

#include "imaging/core/my_error.h"
#include "imaging/display/font_text.h"
#include "platform/ui/controls/list_view_types.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/notify.h"
#include "platform/win/message_box.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/progress_window.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/model/music_probe_batch.h"

namespace {

const GraphControlRow* StoryMusicTabTable() {
    static std::vector<GraphControlRow> table;
    using T = CStoryMusicTab;
    // The names must match the strings that FindRect and kMusicTabButtons use, and the button ids
    // those that OnCommand handles.
    return MakeGraphControlTable(table, {
        {"Top", 3, 0, 0, 0, 0, 0},
        {"Rect_Title", 4, 0, 0, 0, 0, 0},
        {"Music", 3, 0, 0, 0, 0, 0},
        {"Rect_MusicList", 4, 0, 0, 0, 0, 0},
        {"Import", 0, T::kImport, 0, 0, 0, 0},
        {"Remove", 0, T::kRemove, 0, 0, 0, 0},
        {"MoveUp", 0, T::kMoveUp, 0, 0, 0, 0},
        {"MoveDown", 0, T::kMoveDown, 0, 0, 0, 0},
    });
}

// Paired by index with kMusicTabCaptions, and also the order in which RegisterFocus adds the
// buttons; a new button needs an entry in both arrays.
constexpr const char* kMusicTabButtons[] = {"Import", "Remove", "MoveUp", "MoveDown"};
// What each button says, right of the glyph the skin draws at its left.
constexpr const char* kMusicTabCaptions[] = {"Import", "Remove", "Move Up", "Move Down"};
constexpr int kMusicCaptionX = 24;

}  // namespace

// Passes each key on to the parent after the base class has handled it; the tab picks out Delete.
// The notification can live on the stack because SendMessage returns only when the parent is done,
// so Remove runs inside this call.
void CStoryMusicListCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    CGraphListCtrl::OnKeyDown(vk, repeat, flags);
    CWindow* parent = GetParent();
    if (parent == nullptr) return;
    NMLVKEYDOWN key;
    key.hdr.hwndFrom = GetSafeHwnd();
    key.hdr.idFrom = static_cast<UINT_PTR>(GetControlId());
    key.hdr.code = LVN_KEYDOWN;
    key.wVKey = static_cast<WORD>(vk);
    parent->SendMessage(WM_NOTIFY, key.hdr.idFrom, reinterpret_cast<LPARAM>(&key));
}

CStoryMusicTab::CStoryMusicTab(StoryTabContext context)
    : CGraphWnd(kSection, StoryMusicTabTable()), m_context(std::move(context)) {
    m_list = std::make_unique<CMusicAlbumList>(m_context.listFile, m_context.probe);
    m_list->Load();
}

CStoryMusicTab::~CStoryMusicTab() {
    DestroyWindow();
    m_listCtrl.reset();
    m_list.reset();
}

CGraphButton* CStoryMusicTab::GetButton(const char* name) const {
    return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

int CStoryMusicTab::GetRowCheck(int row) const {
    return row >= 0 && row < static_cast<int>(m_rowChecks.size()) ? m_rowChecks[static_cast<std::size_t>(row)]
                                                                  : kRowNone;
}

std::vector<SStoryMusicEntry> CStoryMusicTab::GetCheckedEntries() const {
    std::vector<SStoryMusicEntry> entries;
    for (const CMusicListItem* item : m_list->GetCheckedItems()) entries.push_back({item->path, item->duration});
    return entries;
}

void CStoryMusicTab::MarkMusicChanged(bool changed) { m_context.project->SetMusicListChanged(changed); }

// ---- creation, size, painting --------------------------------------------------------------

int CStoryMusicTab::OnCreate(const CREATESTRUCT& create) {
    if (CGraphWnd::OnCreate(create) < 0) return -1;
    InitLogFont(&m_titleFont, -12, 700, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    if (!GetLayout().FindRect("Rect_MusicList", &m_listRect)) throw EMyUIError();
    m_listCtrl = std::make_unique<CStoryMusicListCtrl>();
    if (!m_listCtrl->CreateAt(this, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LVS_REPORT |
                                        LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS,
                              m_listRect, kListId)) {
        return -1;
    }
    // Only a starting width, the list less a vertical scroll bar: FillList just below refits the
    // column to the widest name.
    m_listCtrl->AddColumn("Audio", (m_listRect.right - m_listRect.left) - GetSystemMetrics(SM_CXVSCROLL),
                          LVCFMT_LEFT);
    m_listCtrl->SetTextColor(0);
    FillList();
    for (std::size_t i = 0; i < std::size(kMusicTabButtons); ++i) {
        if (CGraphButton* button = GetButton(kMusicTabButtons[i])) {
            // Made with the page, before the list: they go above it, so that
            // a list grown down to them (its bottom follows half the tab's
            // growth, the buttons keep to the bottom) never covers them.
            button->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            button->SetCaptionFont(m_context.buttonLook.font, FALSE);
            button->SetTextOffset(kMusicCaptionX, -1);
            button->SetCaption(kMusicTabCaptions[i], FALSE);
            button->SetTextColor(m_context.buttonLook.colour, TRUE);
        }
    }
    return 0;
}

// The list takes the full growth in width but only half of the growth in height. A page 100 wider
// and 60 higher than the design moves the right edge by 100 and the bottom by 30. Each call starts
// from the design rectangle, so repeated resizing does not add up; too small a page gives 0, not a
// negative size.
void CStoryMusicTab::OnSize(UINT type, int cx, int cy) {
    CGraphWnd::OnSize(type, cx, cy);
    if (!m_listCtrl || m_listCtrl->GetSafeHwnd() == nullptr) return;
    const int right = m_listRect.right + cx - GetLayout().GetDesignWidth();
    const int bottom = m_listRect.bottom + (cy - GetLayout().GetDesignHeight()) / 2;
    m_listCtrl->MoveWindow(m_listRect.left, m_listRect.top, std::max(right - m_listRect.left, 0),
                           std::max(bottom - m_listRect.top, 0), TRUE);
}

void CStoryMusicTab::OnPaint(CDC& dc) {
    CGraphWnd::OnPaint(dc);
    RECT title{};
    if (!GetLayout().FindRect("Rect_Title", &title)) return;
    std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_titleFont);
    CFont* old = font ? dc.SelectObject(font.get()) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_titleColour);
    dc.DrawText(LoadSkinText(kTitleText), &title, DT_VCENTER);
    // The old font goes back before `font` is destroyed at the end of the scope: GDI must not
    // delete a font still selected into a context.
    if (old != nullptr) dc.SelectObject(old);
}

void CStoryMusicTab::RegisterFocus() {
    CGraphFocusManager& focus = GetGraphFocusManager();
    focus.RegisterPage(this, TRUE);
    if (m_listCtrl && m_listCtrl->GetSafeHwnd() != nullptr) focus.AddControl(this, m_listCtrl.get(), m_listCtrl.get());
    CGraphLayout& layout = GetLayout();
    for (const char* name : kMusicTabButtons) {
        if (CWindow* button = layout.FindButton(name)) focus.AddControl(this, button, layout.FindButtonElement(name));
    }
}

// ---- the rows ---------------------------------------------------------------------------------

void CStoryMusicTab::AppendRow(const CThumbListItem& item) {
    // Writing text at the index one past the last row is what adds the row; the check state is
    // pushed alongside to keep both at the same length.
    const int row = m_listCtrl->GetItemCount();
    m_listCtrl->SetItemText(row, 0, item.label);
    m_rowChecks.push_back(item.marked != 0 ? kRowChecked : kRowUnchecked);
}

// Rebuilds rows and check states from the entries, so that afterwards row i is entry i again. The
// old selection goes with the old rows.
void CStoryMusicTab::FillList() {
    m_rowChecks.clear();
    if (!m_listCtrl || m_listCtrl->GetSafeHwnd() == nullptr) return;
    m_listCtrl->DeleteAllItems();
    for (int i = 0; i < m_list->GetCount(); ++i) AppendRow(*m_list->GetItem(i));
    FitColumn();
    UpdateButtons();
}

// Sets the column to the widest row measured in the list's own font. With the widest text at 200
// pixels the column becomes 204; an empty list gives 4.
void CStoryMusicTab::FitColumn() {
    int widest = 0;
    for (int row = 0; row < m_listCtrl->GetItemCount(); ++row) {
        const RECT extent = MeasureTextGdi(m_listCtrl->GetItemText(row, 0), m_listCtrl->GetLogFont());
        widest = std::max(widest, static_cast<int>(extent.right - extent.left));
    }
    // The cell draws its text 2 pixels in: the same on the right keeps the
    // widest name whole.
    m_listCtrl->SetColumnWidth(0, widest + 4);
}

void CStoryMusicTab::UpdateButtons() {
    const BOOL rows = m_listCtrl && m_listCtrl->GetItemCount() > 0 ? TRUE : FALSE;
    for (const char* name : {"Remove", "MoveUp", "MoveDown"}) {
        if (CGraphButton* button = GetButton(name)) button->SetEnabled(rows, TRUE);
    }
}

void CStoryMusicTab::ReloadList() {
    m_list->Load();
    FillList();
}

// ---- commands ---------------------------------------------------------------------------------

void CStoryMusicTab::Import() {
    OpenFileNameOptions options;
    options.owner = GetSafeHwnd();
    options.title = LoadSkinText(kAudioFilesText);
    options.filters = {{LoadSkinText(kAudioFilesText), {"*.mp3", "*.wav", "*.wma"}}};
    options.multiSelect = true;
    options.maxFiles = kMaxImportFiles;
    std::vector<std::string> files;
    if (ShowOpenFileNameDialog(options, files) && !files.empty()) {
        // A factory may return null; the import then runs without a window and cannot be
        // cancelled, which is why `progress` is tested below.
        std::unique_ptr<CProgressWindow> progress = m_context.progressFactory
                                                        ? m_context.progressFactory(GetSafeHwnd())
                                                        : std::make_unique<CProgressWindow>(GetSafeHwnd());
        if (progress) progress->SetCaptionId(kImportingText, TRUE);
        const DWORD total = static_cast<DWORD>(files.size());
        // Entries from this index on are the new ones; the rows added after the loop rely on
        // AddFile appending at the end.
        const int before = m_list->GetCount();
        // Once the first position is shown the files are measured ahead on
        // a few threads; each is added in the order chosen once its position
        // is shown. A cancel drops the measurements of the files after it.
        std::unique_ptr<CMusicProbeBatch> batch;
        for (DWORD i = 0; i < total; ++i) {
            // Positions count from 1. Cancelling at the third of five files stops here with files
            // 0 and 1 already handled; what they added stays and gets its rows.
            if (progress && !progress->SetPos(i + 1, total)) break;
            if (!batch) batch = std::make_unique<CMusicProbeBatch>(files, m_context.probe, kImportProbeThreads);
            // Waits for file i alone, so the entries keep the chosen order whichever thread
            // finishes first; a file that could not be measured is left out.
            const CMusicProbeBatch::SResult measured = batch->Wait(i);
            if (measured.ok) m_list->AddFile(files[i], true, &measured.durationMs, &measured.rate);
        }
        batch.reset();
        // The new rows go in together: a row added per file would repaint
        // the list under the progress window once a file.
        if (m_listCtrl && m_listCtrl->GetSafeHwnd() != nullptr) {
            for (int i = before; i < m_list->GetCount(); ++i) AppendRow(*m_list->GetItem(i));
        }
        // Marked even when nothing was added: the files the user meant may
        // be in the list already.
        MarkMusicChanged(true);
    }
    if (m_listCtrl && m_listCtrl->GetSafeHwnd() != nullptr) {
        FitColumn();
        UpdateButtons();
    }
}

void CStoryMusicTab::Remove() {
    const std::vector<int> selected = m_listCtrl ? m_listCtrl->GetSelectedItems() : std::vector<int>{};
    if (selected.empty()) {
        // Nothing chosen, nothing removed: the first entry is not a guess.
        MessageBeep(0);
        return;
    }
    bool checkedGone = false;
    // Backwards, so that a removal does not shift the rows still to come: with rows 1 and 3
    // selected, 3 goes first and 1 still names the same entry. Taking 1 first would move entry 3
    // to index 2.
    for (auto row = selected.rbegin(); row != selected.rend(); ++row) {
        // Read before FillList rebuilds the states. Rows at kRowNone count too, so after a Move
        // the removal of a row marks the music as changed.
        if (GetRowCheck(*row) != kRowUnchecked) checkedGone = true;
        m_list->RemoveItem(*row);
    }
    if (checkedGone) MarkMusicChanged(true);
    FillList();
}

// Swaps the row with its neighbour in the control and makes the same step in m_list, so both keep
// the same order without a rebuild.
void CStoryMusicTab::Move(bool up) {
    if (!m_listCtrl || m_listCtrl->GetItemCount() == 0) return;
    const int count = m_listCtrl->GetItemCount();
    int row = m_listCtrl->GetSelectedItem();
    if (row < 0) {
        // With five rows and none selected, Up takes row 4 to 3 and Down takes row 0 to 1. A
        // single row has no neighbour and leaves at the range test below.
        row = up ? count - 1 : 0;
        m_rowChecks[static_cast<std::size_t>(row)] = kRowChecked;
    } else if ((up && row == 0) || (!up && row == count - 1)) {
        return;
    }
    const int target = up ? row - 1 : row + 1;
    if (target < 0 || target >= count) return;
    const std::string text = m_listCtrl->GetItemText(row, 0);
    m_listCtrl->SetItemText(row, 0, m_listCtrl->GetItemText(target, 0));
    m_listCtrl->SetItemText(target, 0, text);
    std::swap(m_rowChecks[static_cast<std::size_t>(row)], m_rowChecks[static_cast<std::size_t>(target)]);
    // Every row's state goes; the moved entry is the one selection.
    std::fill(m_rowChecks.begin(), m_rowChecks.end(), static_cast<int>(kRowNone));
    m_listCtrl->SelectItem(target);
    // The entry is moved by the row's old index, since m_list has not been changed yet.
    m_list->MoveItem(row, up);
    MarkMusicChanged(true);
}

// Entries and row states are cleared together. A second call finds nothing marked and so leaves
// the project's flag alone.
void CStoryMusicTab::UncheckAll() {
    bool anyChecked = false;
    for (int i = 0; i < m_list->GetCount(); ++i) {
        CThumbListItem* item = m_list->GetItem(i);
        if (item->marked != 0) anyChecked = true;
        item->marked = 0;
    }
    std::fill(m_rowChecks.begin(), m_rowChecks.end(), static_cast<int>(kRowUnchecked));
    if (anyChecked) MarkMusicChanged(true);
    if (m_listCtrl && m_listCtrl->GetSafeHwnd() != nullptr) UpdateButtons();
}

BOOL CStoryMusicTab::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kImport: Import(); return TRUE;
        case kRemove: Remove(); return TRUE;
        case kMoveUp: Move(true); return TRUE;
        case kMoveDown: Move(false); return TRUE;
        default: return CGraphWnd::OnCommand(wParam, lParam);
    }
}

// The list's notifications end here and do not reach the base class; among them only the Delete
// key has an effect, the same as the Remove button. WM_LIST_NOTIFY is swallowed as well.
LRESULT CStoryMusicTab::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && wParam == kListId && lParam != 0) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE) Remove();
        return 0;
    }
    if (message == WM_LIST_NOTIFY) return 0;
    return CGraphWnd::WindowProc(message, wParam, lParam);
}
