/*
 * Runs the picture editor page: it builds the child windows from the skin layout, keeps them
 * placed as the window is resized, and turns commands, keys and strip changes into calls on the
 * canvas. The canvas holds the picture and the edits. The tool panels reach it through this page,
 * and m_tool names the panel in use. Child windows exist only after OnCreate, and several methods
 * test for that. A save applies the pending tool, writes the file, brings the library entry into
 * line and then refills the strip. Once the strip runs empty, m_emptied turns editing off.
 */
#include "viewers/editor/image_edit_wnd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "imaging/display/font_text.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "platform/win/trace_file.h"
#include "imaging/core/stream.h"
#include "imaging/pixels/blit.h"
#include "library/helpers/library_host.h"
#include "library/items/image_item.h"
#include "library/media_library.h"
#include "platform/win/text.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "viewers/editor/edit_operations.h"
#include "viewers/editor/fix_setting_dialog.h"
#include "viewers/editor/picture_writer.h"
#include "viewers/editor/image_edit_view.h"
#include "viewers/editor/tool_panels.h"
#include "viewers/picture/caption_style.h"
#include "viewers/picture/picture_tool_bars.h"
#include "viewers/picture/thumbnail_strip.h"
#include "viewers/viewer_host.h"

namespace {

// The caption colour of the buttons the page styles itself.

const GraphControlRow* PageTable() {
  // Static, so that rows kept in the vector outlive this call, which hands a bare pointer to the
  // base class.
  static std::vector<GraphControlRow> table;
  // The call runs while the base constructor's argument is worked out, so the scroll bar maker is
  // in place before the base class sees the table with its scroll bar row.
  InstallGraphScrollBarMaker();
  return MakeGraphControlTable(table, {
    {"Top", 3, 0, 0, 0, 0, 0},
    {"Back", 0, kEditBack, 0, 12440, 30, -1},
    {"Preview", 0, kEditPreview, 12448, 0, 0, 0},
    {"Delete", 0, kEditDelete, 12410, 0, 0, 0},
    {"LeftMargin", 3, 0, 0, 0, 0, 0},
    {"EditOpArea", 3, 0, 0, 0, 0, 0},
    {"BrightContrast", 0, 1201, 0, 12346, 48, 5},
    {"HueSaturation", 0, 1202, 0, 12347, 48, 5},
    {"Crop", 0, 1203, 0, 12348, 48, 5},
    {"Resize", 0, 1204, 0, 12349, 48, 5},
    {"BlurSaturation", 0, 1205, 0, 12350, 48, 5},
    {"RedEye", 0, 1206, 0, 12351, 48, 5},
    {"Effects", 0, 1207, 0, 12352, 48, 5},
    {"Rect_Panel", 4, 0, 0, 0, 0, 0},
    {"Save", 0, kEditSave, 0, 12114, -1, -1},
    {"Cancel", 0, kEditReset, 0, 12449, -1, -1},
    {"Bottom", 3, 0, 0, 0, 0, 0},
    {"Rect_Tool", 4, 0, 0, 0, 0, 0},
    {"Rect_Thumb", 4, 0, 0, 0, 0, 0},
    {"SlideShow", 0, kEditSlideShow, 0, 12446, -1, -1},
    {"Scroll_ThumbnailView", 2, kEditScrollBar, 0, 0, 0, 0},
    {"ImgViewRect", 4, 0, 0, 0, 0, 0},
  });
}

// The tool buttons by command, with the panel of each tool (the panels are
// made in the order brightness, saturation, crop, resize, blur/sharpen,
// red eye, effects).
struct ToolButton {
  const char* name;
  // What m_tool and the canvas hold; ToolOfCode searches by it.
  int code;
  // Index into CImageEditWnd::m_panels, so it must match the order in which OnCreate fills that
  // array.
  int panel;
  // The command ApplyPending sends to the panel in place of a click on its Apply button.
  UINT apply;
};

// The rows must stay in command order without gaps, because SelectTool and EditToolCodeOf index
// them by command - kEditToolFirst: 1204 - 1201 = 3 is the resize row.
constexpr ToolButton kToolButtons[] = {
    {"BrightContrast", kEditBrightness, 0, kBrightApply}, {"HueSaturation", kEditSaturation, 1, kSaturationApply},
    {"Crop", kEditCrop, 2, kCropApply},                   {"Resize", kEditResize, 3, kResizeApply},
    {"BlurSaturation", kEditBlurSharpen, 4, kBlurApply},  {"RedEye", kEditRedEye, 5, kRedEyeApply},
    {"Effects", kEditGray, 6, kEffectApply},
};

// A search, since only commands, not tool codes, turn into a row by subtraction. Null for a code
// no row has, which GetPanel and ApplyPending test.
const ToolButton* ToolOfCode(int code) {
  for (const ToolButton& tool : kToolButtons) {
    if (tool.code == code) return &tool;
  }
  return nullptr;
}

}  // namespace

int EditToolCodeOf(UINT command) {
  // Keeps the subtraction below inside the table; a command under 1201 would wrap round, as UINT
  // has no negative values.
  if (command < kEditToolFirst || command > kEditToolLast) return 0;
  return kToolButtons[command - kEditToolFirst].code;
}

// Only the strip and the canvas are made here, as objects without windows, so SetMediaId can still
// choose the picture before OnCreate opens it. The panels and the browsing bar stay null until
// OnCreate. The host is held by reference and must outlive the page.
CImageEditWnd::CImageEditWnd(IViewerHost& host)
    : CGraphWnd("ImageEdit", PageTable()),
      m_host(host),
      m_strip(std::make_unique<CThumbnailStrip>()),
      m_canvas(std::make_unique<CImageEditView>()) {
  m_strip->SetOwner(this);
  m_strip->SetLibraryMode(true);
}

// The explicit order matters: left to themselves the members would go in reverse order of
// declaration, the canvas and the strip before the bar and the panels that still use the page.
CImageEditWnd::~CImageEditWnd() {
  // The children go first: the bar and the strip reach the page while they
  // end.
  m_browseTool.reset();
  for (auto& panel : m_panels) panel.reset();
  m_strip.reset();
  m_canvas.reset();
  // The strip and the canvas are null by now, so a handler that can run while the window is
  // destroyed must not reach through them.
  DestroyWindow();
}

CMediaLibrary* CImageEditWnd::GetStripLibrary() { return m_host.GetMediaLibrary(); }

// Null both when the skin has no such button and when the element is of another class, so callers
// test the result.
CGraphButton* CImageEditWnd::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

bool CImageEditWnd::IsButtonEnabled(const char* name) const {
  CGraphButton* button = GetButton(name);
  return button != nullptr && button->IsWindowEnabled() != FALSE;
}

void CImageEditWnd::EnableButton(const char* name, bool enabled) {
  if (CGraphButton* button = GetButton(name)) button->SetEnabled(enabled ? TRUE : FALSE, TRUE);
}

// Null for an unknown code and also before OnCreate has made the panels.
CEditToolPanel* CImageEditWnd::GetPanel(int tool) const {
  const ToolButton* button = ToolOfCode(tool);
  return button != nullptr ? m_panels[static_cast<std::size_t>(button->panel)].get() : nullptr;
}

// Returns a copy, and an empty string when there is no library or no path for the media, so
// callers need no null test.
std::string CImageEditWnd::MediaPath(std::int32_t media) const {
  CMediaLibrary* library = m_host.GetMediaLibrary();
  const std::string* path = library != nullptr ? library->GetMediaPath(media) : nullptr;
  return path != nullptr ? *path : std::string();
}

// Also used when a child window cannot be made in the named area. The -1 goes back through
// OnCreate, which makes the creation of the whole window fail.
int CImageEditWnd::CreationFails(const char* element) {
  WriteTrace(0, "The picture editor cannot be made: the skin has no \"%s\"\n", element);
  return -1;
}

// ---- creation and layout ------------------------------------------------------------------------

int CImageEditWnd::OnCreate(const CREATESTRUCT& create) {
  // The base class goes first, since everything below reads its layout.
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  CGraphLayout& layout = GetLayout();
  if (!layout.FindRect("ImgViewRect", &m_viewRect)) return CreationFails("ImgViewRect");
  const std::string path = MediaPath(m_mediaId);
  m_canvas->SetPath(path.c_str());
  if (!m_canvas->Create(this, m_viewRect)) return CreationFails("ImgViewRect");
  m_canvas->RebuildDisplay();

  const std::vector<std::int32_t> ids = m_host.GetCurrentNodeMediaIds();
  if (!layout.FindRect("Rect_Thumb", &m_thumbRect)) return CreationFails("Rect_Thumb");
  m_strip->AddMediaIds(ids, m_mediaId);
  if (!m_strip->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, m_thumbRect)) return CreationFails("Rect_Thumb");

  CGraphGroup* bottom = layout.FindGroup("Bottom");
  if (bottom == nullptr) return CreationFails("Bottom");
  // The strip covers part of the Bottom group, so it gets that part of the group's picture as its
  // background. The cut is measured from the group's corner: a strip at (200, 560) in a group at
  // (0, 500) takes its piece from (200, 60).
  if (CImageBuffer* picture = bottom->GetPicture()) {
    RECT group{};
    layout.FindRect("Bottom", &group);
    m_strip->SetBackground(CropImage(*picture, m_thumbRect.left - group.left, m_thumbRect.top - group.top,
                                     m_thumbRect.Width(), m_thumbRect.Height()));
  }

  if (!layout.FindRect("Rect_Panel", &m_panelRect)) return CreationFails("Rect_Panel");
  // This order is fixed by the panel numbers in kToolButtons and by the casts elsewhere that take
  // index 2 for the crop panel and 3 for the resize panel.
  m_panels[0] = std::make_unique<CBrightnessPanel>(*this);
  m_panels[1] = std::make_unique<CSaturationPanel>(*this);
  m_panels[2] = std::make_unique<CCropPanel>(*this);
  m_panels[3] = std::make_unique<CResizePanel>(*this);
  m_panels[4] = std::make_unique<CBlurSharpenPanel>(*this);
  m_panels[5] = std::make_unique<CRedEyePanel>(*this);
  m_panels[6] = std::make_unique<CImgEffectsPanel>(*this);
  for (auto& panel : m_panels) {
    if (!panel->CreateIn(this, m_panelRect)) return CreationFails("Rect_Panel");
  }

  if (!layout.FindRect("Rect_Tool", &m_toolRect)) return CreationFails("Rect_Tool");
  // Must come after all the panels are made: it shows the first tool's panel and hides the others.
  SelectTool(kEditToolFirst);

  // The layout finds the bar and the page only borrows it. It stays null when the skin has none,
  // and each use tests for that.
  m_scrollBar = dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(kEditScrollBar)));
  if (m_scrollBar != nullptr) m_scrollBar->SetDrawFlags(5);
  for (const char* name : {"Save", "Cancel", "SlideShow"}) {
    if (CGraphButton* button = GetButton(name)) {
      SetViewerCaptionStyle(*button);
    }
  }
  // The page runs no slide show, and its slide show callbacks for the strip do nothing, so the
  // button stays off.
  EnableButton("SlideShow", false);

  // Made with no size of its own given; only the corner of Rect_Tool is used, and OnSize later
  // keeps whatever width and height the bar has.
  m_browseTool = std::make_unique<CPictureBrowseTool>(*this);
  if (!m_browseTool->CreateAt(this, WS_CHILD | WS_VISIBLE, m_toolRect.left, m_toolRect.top, 0, 0))
    return CreationFails("PictureBrowseTool");
  // False while there is a picture; LoadPicture passes true when the strip has run empty.
  m_browseTool->SetEditorMode(false);
  m_browseTool->RefreshNavigation();
  UpdateScrollBar();
  SetFocus();
  return 0;
}

void CImageEditWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  // A size message can come before OnCreate has made the children; there is nothing to place yet.
  if (m_canvas->GetSafeHwnd() == nullptr) return;
  // The stored rectangles are in the skin's design size, so each child moves or grows by the
  // difference between the new size and that one. Working from the stored values rather than the
  // last position keeps repeated resizing from adding up errors.
  const RECT design = GetDesignRect();
  const int dw = design.Width();
  const int dh = design.Height();
  for (auto& panel : m_panels) {
    if (!panel || panel->GetSafeHwnd() == nullptr) continue;
    const RECT r = ChildRectInParent(panel.get());
    // Keeps the distance to the right edge: with a design width of 1024 and a panel at 800, a
    // window 1280 wide puts it at 1280 + 800 - 1024 = 1056. Top and size stay.
    panel->MoveWindow(cx + m_panelRect.left - dw, m_panelRect.top, r.Width(), r.Height(), TRUE);
  }
  const RECT canvas = ChildRectInParent(m_canvas.get());
  // The canvas keeps its corner and takes up the growth: a view 700 wide becomes 1280 + 700 - 1024
  // = 956.
  m_canvas->MoveWindow(canvas.left, canvas.top, cx + m_viewRect.Width() - dw, cy + m_viewRect.Height() - dh, TRUE);
  if (m_tool == kEditCrop && m_canvas->GetTracker() != nullptr) {
    // The selection is made again on the new central half.
    m_canvas->RemoveTracker();
    static_cast<CCropPanel*>(m_panels[2].get())->ResendRatio();
  }
  if (m_browseTool && m_browseTool->GetSafeHwnd() != nullptr) {
    const RECT r = ChildRectInParent(m_browseTool.get());
    // Holds to the bottom right corner and keeps its size.
    m_browseTool->MoveWindow(cx + m_toolRect.left - dw, cy + m_toolRect.top - dh, r.Width(), r.Height(), TRUE);
  }
  if (m_strip->GetSafeHwnd() != nullptr) {
    // Follows the bottom edge and grows in width only, which changes how much of the strip is in
    // view; the scroll bar is therefore fitted last.
    m_strip->MoveWindow(m_thumbRect.left, cy + m_thumbRect.top - dh, cx + m_thumbRect.Width() - dw,
                        m_thumbRect.Height(), TRUE);
  }
  UpdateScrollBar();
}

// ---- pictures -----------------------------------------------------------------------------------

void CImageEditWnd::LoadPicture(std::int32_t media) {
  // The controls go back to neutral for the new picture, but the tracker is kept, because the crop
  // tool fits its selection to the new picture below.
  ResetPanel(false);
  m_mediaId = media;
  if (media == -1) {
    // Nothing sets this back. Commands, turns and deletions test the flag itself, so they do not
    // rely on the controls being disabled.
    m_emptied = true;
    m_canvas->SetPath(nullptr);
    m_canvas->Invalidate(FALSE);
    for (const char* name : {"BrightContrast", "HueSaturation", "Crop", "Resize", "BlurSaturation", "RedEye",
                             "Effects", "Save", "Cancel", "Preview", "Delete"}) {
      EnableButton(name, false);
    }
    for (auto& panel : m_panels) {
      if (panel && panel->GetSafeHwnd() != nullptr) panel->EnableWindow(FALSE);
    }
    if (m_browseTool) m_browseTool->SetEditorMode(true);
    return;
  }
  const std::string path = MediaPath(media);
  m_canvas->SetPath(path.c_str());
  m_canvas->RebuildDisplay();
  // The selection was placed on the previous picture, so it is centred on the new one first and
  // then brought to the chosen ratio.
  if (m_tool == kEditCrop && m_canvas->GetTracker() != nullptr) {
    m_canvas->CenterSelection();
    m_canvas->FitSelectionToRatio();
  }
  m_canvas->Invalidate(FALSE);
  if (m_browseTool) m_browseTool->RefreshNavigation();
}

void CImageEditWnd::RefreshBrowseState() {
  // With the strip empty, the bar keeps the state LoadPicture gave it.
  if (m_browseTool && !m_emptied) m_browseTool->RefreshNavigation();
}

void CImageEditWnd::SetStripPosition(int position) {
  if (m_scrollBar == nullptr) return;
  // Set without drawing, so that the bar is painted once, by the Invalidate below.
  m_scrollBar->SetPos(position, FALSE);
  m_scrollBar->Invalidate(FALSE);
}

void CImageEditWnd::UpdateScrollBar() {
  if (m_scrollBar == nullptr) return;
  FitStripScrollBar(*m_scrollBar, *m_strip);
}

bool CImageEditWnd::DeleteStripMedia(std::int32_t media, bool deleteFiles) {
  // A failed deletion returns before the tree is refreshed, and the strip learns of it from the
  // result.
  if (!m_host.DeleteMediaItems({media}, deleteFiles)) return false;
  m_host.RefreshMediaTree(3);
  return true;
}

void CImageEditWnd::RotatePicture(int left) {
  if (m_emptied) return;
  // A selection made on the unturned picture would no longer fit it, so it is emptied, and the
  // controls made neutral, before the turn.
  m_canvas->EmptySelection();
  ResetPanel(false);
  m_canvas->Rotate(left);
}

// ---- tools --------------------------------------------------------------------------------------

void CImageEditWnd::ResetPanel(bool removeTracker) {
  // The crop, resize and red eye panels are left alone here; SelectTool and OnReset set up what
  // those tools need.
  if (m_tool == kEditBrightness || m_tool == kEditSaturation || m_tool == kEditBlurSharpen || m_tool == kEditGray) {
    if (CEditToolPanel* panel = GetPanel(m_tool)) panel->ResetControls();
  }
  if (removeTracker) m_canvas->RemoveTracker();
}

void CImageEditWnd::SelectTool(UINT command) {
  if (command < kEditToolFirst || command > kEditToolLast) return;
  // Must run before m_tool changes, because ResetPanel works on the panel of m_tool, here the tool
  // being left.
  DiscardPending(false);
  const ToolButton& tool = kToolButtons[command - kEditToolFirst];
  m_tool = tool.code;
  m_canvas->SetToolCode(m_tool);
  if (m_tool == kEditCrop) {
    static_cast<CCropPanel*>(m_panels[2].get())->EnterTool();
  } else if (m_tool == kEditResize) {
    static_cast<CResizePanel*>(m_panels[3].get())->EnterTool();
    m_canvas->Invalidate(FALSE);
  } else if (m_tool == kEditRedEye) {
    // Red eye needs a free selection: no lock, no ratio, and the red eye flag set.
    m_canvas->SetSelectionMode(0, 0, 0, 1);
  }
  // Exactly one panel ends up shown and enabled. RegisterFocus relies on this when it takes only
  // visible panels.
  for (std::size_t i = 0; i < m_panels.size(); ++i) {
    if (m_panels[i]) ShowAndEnable(m_panels[i].get(), static_cast<int>(i) == tool.panel);
  }
  CGraphFocusManager& focus = GetGraphFocusManager();
  if (focus.GetOwnerWindow() != nullptr) focus.SetFocusControl(m_panels[static_cast<std::size_t>(tool.panel)].get(), nullptr);
}

void CImageEditWnd::ApplyPending() {
  const ToolButton* tool = ToolOfCode(m_tool);
  CEditToolPanel* panel = GetPanel(m_tool);
  if (tool == nullptr || panel == nullptr || panel->GetSafeHwnd() == nullptr) return;
  // Sent, not posted, so the panel has handled the command before this returns and OnSave can go
  // on with the result.
  panel->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(tool->apply), BN_CLICKED), 0);
}

// ---- what the panels ask ------------------------------------------------------------------------

void CImageEditWnd::PreviewTool(int operation, int a, int b) { m_canvas->PreviewOperation(operation, a, b); }

void CImageEditWnd::ApplyTool(int operation, int a, int b) { m_canvas->ApplyTool(operation, a, b); }

void CImageEditWnd::SetSelectionMode(int lock, int ratioWidth, int ratioHeight, int redEye) {
  m_canvas->SetSelectionMode(lock, ratioWidth, ratioHeight, redEye);
}

// Unlike OnReset, this removes the tracker as well. The flag concerns the canvas only; SelectTool
// passes false and OnReset, calling the canvas itself, true.
void CImageEditWnd::DiscardPending(bool dropAll) {
  m_canvas->DiscardPreview(dropAll);
  ResetPanel(true);
}

bool CImageEditWnd::GetPictureSize(int* width, int* height) { return m_canvas->GetPictureSize(width, height); }

void CImageEditWnd::RefreshCanvas() { m_canvas->Invalidate(FALSE); }

// ---- commands -----------------------------------------------------------------------------------

void CImageEditWnd::OnBack() { m_host.CloseSinglePage(); }

void CImageEditWnd::OnPreview() {
  const std::int32_t media = m_strip->GetId(-1);
  if (media >= 0) m_host.ShowPicturePane(media);
}

void CImageEditWnd::OnReset() {
  // Empties the selection but leaves the tracker, since the tool stays selected.
  m_canvas->EmptySelection();
  m_canvas->DiscardPreview(true);
  ResetPanel(false);
  // ResetPanel does not touch the resize panel, so its fields are refilled here.
  if (m_tool == kEditResize) static_cast<CResizePanel*>(m_panels[3].get())->RefillIfManual();
}

void CImageEditWnd::OnSave() {
  // A change shown only as a preview must become part of the working image first, or the file
  // would be written without it.
  ApplyPending();
  if (!m_canvas->EnsureWorkingImage()) return;
  const std::string path = MediaPath(m_strip->GetId(-1));
  // The page itself is passed as the saver: the dialog calls IsOtherLibraryFile and SavePicture on
  // it while it is open.
  CFixSettingDialog dialog(*this, path.empty() ? nullptr : path.c_str(), kFixChoiceSuffix);
  dialog.DoModal(this);
}

// ---- saving -------------------------------------------------------------------------------------

namespace {

// Folder watching stopped for the scope (when it ran), so that the watcher
// takes no file the save writes for a new picture; started again after.
class CWatchingPause {
 public:
  CWatchingPause() : m_host(GetLibraryHelperHost()), m_was(m_host.IsWatching()) {
    if (m_was) m_host.StopWatching();
  }
  ~CWatchingPause() {
    // Watching that was already off is not turned on by the save.
    if (m_was) m_host.StartWatching();
  }
  // A copy would start the watching again at its own end, perhaps in the middle of the save.
  CWatchingPause(const CWatchingPause&) = delete;
  CWatchingPause& operator=(const CWatchingPause&) = delete;

 private:
  // Must be declared before m_was, whose initial value is read through it.
  ILibraryHelperHost& m_host;
  bool m_was;
};

}  // namespace

bool CImageEditWnd::IsOtherLibraryFile(const std::string& path) {
  if (m_mediaId < 0) return true;
  CMediaLibrary* library = m_host.GetMediaLibrary();
  if (library == nullptr) return false;
  const std::int32_t found = library->FindMedia(path);
  // While entry 12 is edited, a path found as 12 is its own file and gives false, one found as 30
  // gives true, and one not found gives false.
  return found >= 0 && found != m_mediaId;
}

// The file is written first and the library changed only after that, so a failed write leaves the
// entry as it was. The new or renamed path is entered before watching resumes; the thumbnail, tree
// and strip follow.
int CImageEditWnd::SavePicture(const char* path, bool newFile) {
  CMediaLibrary* library = m_host.GetMediaLibrary();
  const std::int32_t media = m_strip->GetId(-1);
  if (library == nullptr || !m_canvas->EnsureWorkingImage()) return 0;
  // Copied now, because SetFilePath below changes the canvas's path while the old one is still
  // needed for the metadata, the comparisons and the way back.
  const std::string current = m_canvas->GetPath();
  const std::string name = path != nullptr ? std::string(path) : current;
  std::int32_t saved = media;
  {
    // Ends with this block or with an early return, so watching resumes on failure too.
    const CWatchingPause pause;
    // The new file keeps what the camera wrote into the edited one.
    if (!WritePictureReplacing(name, *m_canvas->GetWorkingImage(), 90, current)) return 0;
    // A new file under the picture's own name passes both branches: the file is overwritten and
    // the existing entry kept, so no second entry arises.
    if (newFile && !EqualsNoCaseAscii(name, current)) {
      m_canvas->SetFilePath(name);
      m_host.ClearMediaSelection();
      library->BeginAddBatch(nullptr, nullptr, nullptr, 1);
      CMediaLibrary::CAddMediaArgs args;
      args.path = name;
      saved = library->AddMedia(args);
      // Closed before the result is tested, so a failed add leaves no batch open.
      library->EndAddBatch();
      if (saved < 0) {
        // The file stays on disk; the canvas keeps writing to the edited
        // picture's own file, never into another entry's.
        m_canvas->SetFilePath(current);
        return 0;
      }
    } else if (path != nullptr && !newFile) {
      m_canvas->SetFilePath(name);
      // The entry now stands for the edited copy; the original stays on
      // the disk as it was, and no later scan of its folder may take it in
      // again as a second entry of the same picture.
      if (library->RenameMediaFile(media, name, false) == 1 && !EqualsNoCaseAscii(name, current)) {
        GetLibraryHelperHost().ExcludeMedia(current);
      }
    }
  }
  UpdateLibraryEntry(saved);
  // Only a newly added entry has another id; a renamed one keeps its own. The tree comes before
  // the strip, because the strip is refilled from the current tree node.
  if (saved != media) m_host.MoveTreeNode(media, saved);
  ShowSavedPicture(saved);
  return 1;
}

void CImageEditWnd::UpdateLibraryEntry(std::int32_t media) {
  CMediaLibrary* library = m_host.GetMediaLibrary();
  if (library == nullptr || media < 0) return;
  CImageItem item(m_canvas->GetPath());
  item.m_mediaId = media;
  {
    CWin32FileStream stream(m_canvas->GetPath(), 0);
    // The times are read only from a file that opened; the block closes the stream before the
    // record is updated.
    if (stream.GetHandle() > 0) item.m_info.ReadFileTimes(stream);
  }
  // The thumbnail comes from the display image when there is one. The width and height below come
  // from the working image, since that is what SavePicture wrote.
  CBaseImage* picture = m_canvas->GetDisplayImage();
  if (picture == nullptr) picture = m_canvas->GetWorkingImage();
  if (picture != nullptr) item.SetThumbnail(ResizeImage(*picture, 96, 96, false));
  if (CBaseImage* working = m_canvas->GetWorkingImage()) {
    item.m_info.m_width = static_cast<std::uint16_t>(working->GetWidth());
    item.m_info.m_height = static_cast<std::uint16_t>(working->GetHeight());
  }
  // The record and its cell (the helper host redraws it).
  UpdateMediaFromItem(*library, item);
}

void CImageEditWnd::ShowSavedPicture(std::int32_t media) {
  m_strip->Clear();
  m_strip->AddMediaIds(m_host.GetCurrentNodeMediaIds(), media);
  LoadPicture(media);
  m_strip->Relayout();
  // The current index can be negative when no item is current, and the strip then starts at its
  // first item.
  m_strip->SetFirstVisible(std::max(m_strip->GetCurrent(), 0));
  // Read back from the strip, so that the bar shows the position the strip really took.
  SetStripPosition(m_strip->GetFirstVisible());
  UpdateScrollBar();
  m_strip->Invalidate(FALSE);
}

BOOL CImageEditWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Every command refused without a picture must be listed here. Back is left out on purpose, so
  // the page can still be closed.
  const bool editing = id == kEditPreview || id == kEditDelete || id == kEditSave || id == kEditReset ||
                       (id >= kEditToolFirst && id <= kEditToolLast);
  // After the last picture went only Back works.
  if (editing && m_emptied) return TRUE;
  switch (id) {
    case kEditBack: OnBack(); return TRUE;
    case kEditPreview: OnPreview(); return TRUE;
    case kEditDelete: m_strip->DeleteCurrent(); return TRUE;
    case kEditSave: OnSave(); return TRUE;
    case kEditReset: OnReset(); return TRUE;
    default:
      if (id >= kEditToolFirst && id <= kEditToolLast) {
        SelectTool(id);
        return TRUE;
      }
      return CGraphWnd::OnCommand(wParam, lParam);
  }
}

LRESULT CImageEditWnd::OnAppCommand(WPARAM /*wParam*/, LPARAM lParam) {
  switch (GET_APPCOMMAND_LPARAM(lParam)) {
    // The value of APPCOMMAND_BROWSER_BACKWARD, sent by the Back key of a mouse or keyboard.
    case 1:
      OnBack();
      return 1;
    case APPCOMMAND_MEDIA_NEXTTRACK:
      // The flag of Step means backwards: false for the next picture, true for the previous one.
      m_strip->Step(false);
      return 1;
    case APPCOMMAND_MEDIA_PREVIOUSTRACK:
      m_strip->Step(true);
      return 1;
    default:
      return 0;
  }
}

LRESULT CImageEditWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HSCROLL:
      // A scroll bar control passes its window in lParam, which tells this bar from others. The
      // position is asked of the bar, because the message itself has room for only 16 bits of it.
      if (m_scrollBar != nullptr && reinterpret_cast<HWND>(lParam) == m_scrollBar->GetSafeHwnd()) {
        m_strip->SetFirstVisible(static_cast<int>(m_scrollBar->GetPos()));
        m_strip->Invalidate(FALSE);
        return 0;
      }
      break;
    case WM_APPCOMMAND:
      return OnAppCommand(wParam, lParam);
    default:
      break;
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}

void CImageEditWnd::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_TAB) {
    // Tab moves the focus and still goes on to the base class, while a strip key ends with the
    // strip.
    PassKeyToFocusRing(this, vk);
  } else if (IsStripKey(vk)) {
    m_strip->SendMessage(WM_KEYDOWN, vk, 0);
    return;
  }
  CGraphWnd::OnKeyDown(vk, repeat, flags);
}

void CImageEditWnd::OnSetFocus(CWindow* oldFocus) {
  CGraphWnd::OnSetFocus(oldFocus);
  CGraphFocusManager& focus = GetGraphFocusManager();
  if (focus.GetOwnerWindow() != nullptr) focus.SetFocusControl(this, nullptr);
}

void CImageEditWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  for (const char* name : {"Back", "Preview", "Delete", "BrightContrast", "HueSaturation", "BlurSaturation", "RedEye",
                           "Effects", "Crop", "Resize", "Save", "Cancel"}) {
    // A button the skin lacks is skipped. SlideShow is not listed, since it is never enabled.
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
  if (m_scrollBar != nullptr) focus.AddControl(this, m_scrollBar, m_scrollBar);
  if (m_strip->IsWindowVisible()) focus.RegisterPage(m_strip.get(), FALSE);
  if (m_browseTool && m_browseTool->IsWindowVisible()) m_browseTool->RegisterFocus();
  // Only the shown tool's panel joins, so the focus cannot land on a hidden control.
  for (auto& panel : m_panels) {
    if (panel && panel->IsWindowVisible()) panel->RegisterFocus();
  }
}
