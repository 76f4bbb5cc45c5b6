#pragma once
// CSearchPanel: the skinned strip ("Search") that the media pane opens
// above its thumbnail view. A text query goes to the library's text search
// or, in the Document module while the outside desktop-search program
// runs, to the desktop-search client; a picture query (a picture dragged
// from the library's thumbnail view onto the drop area) runs the library's
// similar-picture search. Each result goes to the application, which shows
// it in the media tree's search result.
//
// Controls: Close (700), By Text (701), By Picture (702), Search (703),
// Clear (704); the text box and the drop area share "Rect_Input", only one
// shown (text mode 0, picture mode 1; a new panel starts in the mode its
// owner gives, picture mode unless told otherwise); the text box shows the
// prompt "Enter Text Here" as a cue banner while it is empty;
// the animation plays in "Rect_Icon" between Search (or Enter) and the
// search itself, which runs 1,000 ms later on timer 730.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/com/com_ptr.h"
#include "skin/pages/graph_wnd.h"

class CMediaItemList;
class CSearchAnimation;
class CSearchByPictureView;
class CSearchInputEdit;
class IBrowserHost;
struct IImageBits;

constexpr UINT kSearchClose = 700;
constexpr UINT kSearchByText = 701;
constexpr UINT kSearchByPicture = 702;
constexpr UINT kSearchDoSearch = 703;
constexpr UINT kSearchClear = 704;
constexpr UINT_PTR kSearchTimer = 730;
constexpr UINT kSearchDelay = 1000;
// Room for hits of a picture search.
constexpr int kPictureSearchHits = 40;
// Texts: the title, the text box's prompt, the drop area's prompt.
constexpr UINT kSearchTitleId = 15015;
constexpr UINT kSearchPromptId = 15013;
constexpr UINT kSearchDragTextId = 15014;
// The title's colour (COLORREF).
constexpr COLORREF kSearchTitleColour = 0xA07A6B;

class CSearchPanel : public CGraphWnd {
 public:
  using ItemListSource = std::function<CMediaItemList*()>;

  // `items` gives the media pane's item list, whose selection a picture
  // drag carries; `startMode` the mode the panel opens in (the owner keeps
  // the user's last choice, GetChosenMode). EMyUIError when the skin
  // section lacks "Rect_Input".
  CSearchPanel(IBrowserHost& host, ItemListSource items, int startMode = 1);
  ~CSearchPanel() override;

  // Non-zero enables By Picture; zero leaves picture mode first and then
  // disables it (the Video, Music and Document modules).
  void EnableSearchByPicture(bool enable);
  // 1 picture mode, 0 text mode (the text box is emptied, shows the prompt
  // as its cue banner and takes the focus).
  void SetPictureMode(int flag);
  int GetPictureMode() const { return m_pictureMode; }
  // The mode the user last chose with By Text and By Picture (the start
  // mode until then); a module that forbids picture mode does not change it.
  int GetChosenMode() const { return m_chosenMode; }
  // Leaves a shown search result: the media tree's node is selected again.
  void ResetLibraryView();
  // The search of the current mode (see the source for each).
  void RunSearch();

  void RegisterFocus() override;

  CSearchInputEdit* GetEdit() const { return m_edit.get(); }
  CSearchByPictureView* GetDropView() const { return m_dropView.get(); }
  CSearchAnimation* GetAnimation() const { return m_animation.get(); }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint(CDC& dc) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void RunPictureSearch();
  void RunTextSearch();

  IBrowserHost& m_host;
  ItemListSource m_items;
  std::unique_ptr<CSearchByPictureView> m_dropView;
  std::unique_ptr<CSearchInputEdit> m_edit;
  std::unique_ptr<CSearchAnimation> m_animation;
  // The reference picture of the last picture search.
  CComPtr<IImageBits> m_reference;
  RECT m_input{};
  int m_rightMargin = 0;
  int m_bottomMargin = 0;
  int m_pictureMode = 1;
  int m_chosenMode = 1;
};
