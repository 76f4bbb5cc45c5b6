/*
 * Runs the search strip: a button press or Enter arrives as a command, the command starts the
 * animation and a timer, and the timer runs the search of the current mode. The text box and the
 * drop area are child windows over the same rectangle; SetPictureMode keeps their visibility, the
 * two mode buttons and m_pictureMode in step. Results are handed to the host rather than drawn
 * here. The children are made in OnCreate, so methods that can run without them test for null
 * first.
 */
#include "browser/search/search_panel.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "browser/search/desktop_search_client.h"
#include "browser/search/search_animation.h"
#include "browser/search/search_by_picture_view.h"
#include "browser/search/search_input_edit.h"
#include "browser/tree/browser_host.h"
#include "imaging/core/my_error.h"
#include "imaging/display/font_text.h"
#include "imaging/model/image_buffer.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/recognition/similar_image_search.h"
#include "library/recognition/top_n_list.h"
#include "library/tree/media_tree.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/win/message_box.h"
#include "platform/ui/window/virtual_keys.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"

namespace {

// Fills a static table on the first call and returns the same array afterwards. The array is one
// row longer than kRows, and that last row stays zeroed, with an empty name.
const GraphControlRow* SearchTable() {
  struct Row {
    const char* name;
    std::int32_t kind;
    std::int32_t id;
    std::int32_t toolTip;
    std::int32_t caption;
    std::int32_t captionX;
  };
  static constexpr Row kRows[] = {
      {"Search", 3, 0, 0, 0, 0},
      {"Rect_Icon", 4, 0, 0, 0, 0},
      {"Close", 0, static_cast<std::int32_t>(kSearchClose), 12002, 0, -1},
      {"SearchByText", 0, static_cast<std::int32_t>(kSearchByText), 0, 12331, 20},
      {"SearchByPic", 0, static_cast<std::int32_t>(kSearchByPicture), 0, 12332, 20},
      {"Rect_Title", 4, 0, 0, 0, 0},
      {"Rect_Input", 4, 0, 0, 0, 0},
      {"DoSearch", 0, static_cast<std::int32_t>(kSearchDoSearch), 0, 12333, -1},
      {"Clear", 0, static_cast<std::int32_t>(kSearchClear), 0, 12334, -1},
  };
  static GraphControlRow table[std::size(kRows) + 1];
  // An empty first name means that the table has not been filled yet.
  if (table[0].name[0] == 0) {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
      std::snprintf(table[i].name, sizeof(table[i].name), "%s", kRows[i].name);
      table[i].kindHint = kRows[i].kind;
      table[i].controlId = kRows[i].id;
      table[i].toolTipId = kRows[i].toolTip;
      table[i].captionId = kRows[i].caption;
      table[i].captionX = kRows[i].captionX;
      // A captionX of -1 is carried over to captionY and other values give 0, so Search gets (-1,
      // -1) and By Text gets (20, 0).
      table[i].captionY = kRows[i].captionX == -1 ? -1 : 0;
    }
  }
  return table;
}

// The cast also gives null when the control found is of another class, so callers need only one
// test.
CGraphButton* ButtonOf(const CGraphLayout& layout, const char* name) {
  return dynamic_cast<CGraphButton*>(layout.FindButton(name));
}

LOGFONT PanelFont(LONG height, LONG weight) {
  LOGFONT font{};
  InitLogFont(&font, height, weight, DEFAULT_CHARSET, 0, 0, 6, 0, nullptr);
  return font;
}

// Lower-cases ASCII letters only, so that UTF-8 sequences stay whole.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// Any non-zero start mode becomes 1. m_chosenMode may copy m_pictureMode because members are
// initialised in the order of their declaration, and m_pictureMode is declared first.
CSearchPanel::CSearchPanel(IBrowserHost& host, ItemListSource items, int startMode)
    : CGraphWnd("Search", SearchTable()),
      m_host(host),
      m_items(std::move(items)),
      m_pictureMode(startMode != 0 ? 1 : 0),
      m_chosenMode(m_pictureMode) {
  if (!GetLayout().FindRect("Rect_Input", &m_input)) throw EMyUIError();
  const RECT& design = GetDesignRect();
  // Distances from the input rectangle to the right and bottom edges of the design size. OnSize
  // subtracts them from the new size, so the input area stretches with the panel: a design width
  // of 700 with the right edge at 500 gives 200, and a panel 900 wide puts the edge at 700.
  m_rightMargin = static_cast<int>((design.right - design.left) - m_input.right);
  m_bottomMargin = static_cast<int>((design.bottom - design.top) - m_input.bottom);
}

// The children go before the panel's own window. DestroyWindow is called here because virtual
// calls made later, from a base destructor, would no longer reach this class's OnDestroy;
// m_animation is null by then, so OnDestroy skips Close.
CSearchPanel::~CSearchPanel() {
  m_animation.reset();
  m_edit.reset();
  m_dropView.reset();
  DestroyWindow();
}

int CSearchPanel::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) == -1) return -1;
  m_dropView = std::make_unique<CSearchByPictureView>(m_host, m_items);
  if (!m_dropView->Create(this, WS_CHILD | WS_VISIBLE, m_input, 0)) return -1;
  m_edit = std::make_unique<CSearchInputEdit>();
  if (!m_edit->CreateAt(this, WS_CHILD | WS_TABSTOP, m_input, 0)) return -1;
  m_edit->SetPanel(this);

  // The start mode is applied first and both children must exist for it. EnableSearchByPicture
  // then forces text mode in modules 1, 2 and 3 without touching m_chosenMode.
  SetPictureMode(m_pictureMode);
  const int module = m_host.GetCurrentModule();
  EnableSearchByPicture(!(module == 1 || module == 2 || module == 3));

  for (const char* name : {"DoSearch", "Clear"}) {
    if (CGraphButton* button = ButtonOf(GetLayout(), name)) {
      button->SetCaptionFont(PanelFont(-11, FW_BOLD), FALSE);
      button->SetTextColor(RGB(70, 84, 147), FALSE);
    }
  }
  for (const char* name : {"SearchByText", "SearchByPic"}) {
    if (CGraphButton* button = ButtonOf(GetLayout(), name)) button->SetCaptionFont(PanelFont(-10, FW_NORMAL), FALSE);
  }

  RECT icon{};
  // The animation is optional: without its rectangle, or when its window cannot be created, the
  // panel still opens and m_animation stays null.
  if (!GetLayout().FindRect("Rect_Icon", &icon)) return 0;
  m_animation = std::make_unique<CSearchAnimation>();
  if (m_animation->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, icon, 0)) {
    m_animation->Open("MediaSearch");
    m_animation->UpdateWindow();
  } else {
    m_animation.reset();
  }
  return 0;
}

void CSearchPanel::OnDestroy() {
  // A search still waiting for its delay is dropped with the window.
  KillTimer(kSearchTimer);
  if (m_animation) m_animation->Close();
  CGraphWnd::OnDestroy();
}

void CSearchPanel::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  // Both children get this place, shown or hidden, so a change of mode needs no new layout.
  const RECT place{m_input.left, m_input.top, cx - m_rightMargin, cy - m_bottomMargin};
  for (CWindow* child : {static_cast<CWindow*>(m_edit.get()), static_cast<CWindow*>(m_dropView.get())}) {
    if (child != nullptr && child->GetSafeHwnd() != nullptr) child->MoveWindow(place, TRUE);
  }
}

void CSearchPanel::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  RECT title{};
  if (!GetLayout().FindRect("Rect_Title", &title)) return;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(PanelFont(-12, FW_BOLD));
  // The font must be selected out of the DC again before the unique_ptr deletes it at the end of
  // the function. If it could not be made, the title is drawn in the font the DC already has.
  CFont* old = font ? dc.SelectObject(font.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kSearchTitleColour);
  dc.DrawText(LoadSkinText(kSearchTitleId), &title, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  if (old != nullptr) dc.SelectObject(old);
}

// Picture mode is left before the button is disabled. The button's check mark decides, or
// m_pictureMode when the skin has no such button. Enabling does not switch back to picture mode.
void CSearchPanel::EnableSearchByPicture(bool enable) {
  CGraphButton* byPicture = ButtonOf(GetLayout(), "SearchByPic");
  if (!enable && byPicture != nullptr && byPicture->GetCheck()) SetPictureMode(0);
  if (!enable && byPicture == nullptr && m_pictureMode != 0) SetPictureMode(0);
  if (byPicture != nullptr) byPicture->SetEnabled(enable ? TRUE : FALSE, TRUE);
}

// A call with the mode already in use is not skipped: text mode again empties the box, and the
// host is notified again.
void CSearchPanel::SetPictureMode(int flag) {
  if (m_edit && m_edit->GetSafeHwnd() != nullptr) {
    m_edit->ShowWindow(flag == 0 ? SW_SHOW : SW_HIDE);
    if (flag == 0) {
      // The prompt is a cue banner, not text: what the user types replaces
      // it wherever the caret is, and an untouched box searches for nothing.
      m_edit->SetFocus();
      m_edit->SetText("");
      m_edit->SetCueBanner(LoadSkinText(kSearchPromptId));
      m_edit->ApplyLook();
    }
  }
  if (m_dropView && m_dropView->GetSafeHwnd() != nullptr) m_dropView->ShowWindow(flag != 0 ? SW_SHOW : SW_HIDE);
  if (CGraphButton* button = ButtonOf(GetLayout(), "SearchByPic")) button->SetCheck(flag != 0 ? TRUE : FALSE);
  if (CGraphButton* button = ButtonOf(GetLayout(), "SearchByText")) button->SetCheck(flag == 0 ? TRUE : FALSE);
  m_pictureMode = flag;
  // Comes after m_pictureMode is set, so a host that asks for the mode in this call gets the new
  // one.
  m_host.NotifyStateChange();
}

void CSearchPanel::ResetLibraryView() {
  CMediaLibrary* library = m_host.GetMediaLibrary();
  if (library == nullptr || library->GetViewSource() != kViewSearchResult) return;
  m_host.SelectTreeNode(library->GetMediaTree()->GetCurrentNode());
}

BOOL CSearchPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kSearchClose:
      ResetLibraryView();
      // The frame closes the panel: this object may be gone afterwards.
      m_host.CloseSearch();
      return TRUE;
    case kSearchByText:
      // After construction only the two mode commands write m_chosenMode, so a mode forced by a
      // module is not kept as the user's choice.
      m_chosenMode = 0;
      SetPictureMode(0);
      return TRUE;
    case kSearchByPicture:
      m_chosenMode = 1;
      SetPictureMode(1);
      return TRUE;
    case kSearchDoSearch:
      if (m_animation) m_animation->Play(0, -1, -1);
      SetTimer(kSearchTimer, kSearchDelay);
      return TRUE;
    case kSearchClear:
      // The drop view empties itself through its own handling of the Delete key.
      if (m_dropView && m_dropView->GetSafeHwnd() != nullptr) m_dropView->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
      if (m_edit && m_edit->GetSafeHwnd() != nullptr) m_edit->SetText("");
      ResetLibraryView();
      return TRUE;
    default: return CGraphWnd::OnCommand(wParam, lParam);
  }
}

void CSearchPanel::OnTimer(UINT_PTR id) {
  if (id != kSearchTimer) {
    CGraphWnd::OnTimer(id);
    return;
  }
  // A window timer repeats until it is killed, so it is stopped before the search, however long
  // that takes.
  KillTimer(kSearchTimer);
  RunSearch();
  if (m_animation) {
    // Playing only frame 0 and then stopping leaves the animation at rest on its first frame.
    m_animation->Play(0, 0, 1);
    m_animation->Stop();
  }
}

void CSearchPanel::RunSearch() {
  CBrowserWaitCursor wait(m_host);
  if (m_pictureMode != 0) {
    RunPictureSearch();
  } else {
    RunTextSearch();
  }
}

void CSearchPanel::RunPictureSearch() {
  CMediaItem* item = m_dropView ? m_dropView->GetItem() : nullptr;
  CMediaLibrary* library = m_host.GetMediaLibrary();
  if (item == nullptr || library == nullptr) return;
  // The item keeps its display picture; the search compares the small
  // thumbnail that the library makes for it.
  std::unique_ptr<CBaseImage> shown = item->TakeThumbnail();
  // Dropped first, so that a failed thumbnail cannot leave the previous picture as the reference.
  m_reference = nullptr;
  if (library->GetItemThumbnail(*item, 0) != 0) {
    std::unique_ptr<CBaseImage> thumbnail = item->TakeThumbnail();
    if (auto* buffer = dynamic_cast<CImageBuffer*>(thumbnail.get())) {
      // From here the unique_ptr no longer deletes the buffer, and m_reference holds its image
      // bits. An image of another class stays with the unique_ptr and is deleted at the end of the
      // block.
      thumbnail.release();
      m_reference = CComPtr<IImageBits>(buffer->GetImageBits());
    }
  }
  // Put back before the checks below, so that each later return leaves the item with its display
  // picture.
  item->SetThumbnail(std::move(shown));
  if (!m_reference || library->GetMediaTable() == nullptr || library->GetSmallCache() == nullptr) return;

  CSimilarImageSearch search(*library->GetMediaTable(), *library->GetSmallCache(), kPictureSearchHits);
  search.SetReference(m_reference);
  const int hits = search.Run();
  const CTopNList* list = search.GetTopNList();
  if (list == nullptr) return;
  // Run can report more hits than there is room for: 55 hits give 40, 7 hits give 7.
  const int count = hits < kPictureSearchHits ? hits : kPictureSearchHits;
  const std::vector<std::int32_t>& values = list->GetValues();
  // The hits stand at the end of the list: with 40 values and 7 hits these are positions 33 to 39.
  // The list must hold at least count values.
  std::vector<std::int32_t> ids(values.end() - count, values.end());
  m_host.ShowSearchResult(ids, true);
}

void CSearchPanel::RunTextSearch() {
  if (!m_edit) return;
  std::string text = m_edit->GetText();
  // size() counts bytes, not characters: 200 two-byte letters make 400 and are cut.
  if (text.size() > static_cast<std::size_t>(CSearchInputEdit::kMaxChars)) {
    text = CutText(text, CSearchInputEdit::kMaxChars);
  }
  text = LowerAscii(std::move(text));
  if (text.empty()) {
    MessageBeep(0);
    return;
  }
  m_host.SetLastSearchText(text);
  CMediaLibrary* library = m_host.GetMediaLibrary();
  // Once the client is available its result is final, even an empty one; only an unavailable
  // client falls through to the library.
  if (m_host.GetCurrentModule() == 3) {
    CDesktopSearchClient client(library);
    if (client.IsAvailable()) {
      std::vector<std::int32_t> ids;
      client.Search(text, &ids);
      m_host.ShowSearchResult(ids, true);
      return;
    }
  }
  if (library == nullptr) return;
  library->SearchText(text);
  // No ids are passed because the library keeps the hits of its own text search.
  m_host.ShowSearchResult({}, true);
}

// Controls are added in the order in which the focus moves. The edit's visibility is read at the
// time of the call, so in picture mode By Picture is followed directly by Search.
void CSearchPanel::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  for (const char* name : {"Close", "SearchByText", "SearchByPic"}) {
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
  if (m_edit && m_edit->GetSafeHwnd() != nullptr && m_edit->IsWindowVisible()) {
    focus.AddControl(this, m_edit.get(), m_edit.get());
  }
  for (const char* name : {"DoSearch", "Clear"}) {
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
}
