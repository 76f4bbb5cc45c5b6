/*
 * Lists capture devices and drives under categories and turns a selection into calls on the device
 * centre. Creation starts a timer whose tick builds the categories and fills them. Each item's
 * data is a code: the category's kind, or the kind plus one plus the device's index in its list,
 * so codes must be renewed whenever a list changes. A selection passes through OnSelChanged to the
 * Select method of its kind, which first asks ConfirmDeviceChange about running work. While
 * m_suppress is set, selection changes made by the code itself trigger nothing.
 */
#include "capture/devices/device_tree.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <mutex>
#include <vector>

#include "capture/base/optical_drive_list.h"
#include "capture/devices/device_center.h"
#include "capture/devices/device_right_pane.h"
#include "imaging/display/color_key.h"
#include "imaging/display/font_text.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "platform/ui/controls/custom_draw.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/region.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/package/skin_requests.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_messages.h"
#include "skin/pages/skin_resources.h"

namespace {

// The categories registered for every tree.
std::vector<DeviceCategory>& RegisteredDeviceCategories() {
  // Built on first use, so a category can be registered from another file's static initialiser
  // whatever the order of initialisation.
  static std::vector<DeviceCategory> categories;
  return categories;
}

constexpr int kDeviceGlyphIndent = 10;
constexpr int kDeviceGlyphWidth = 20;
constexpr int kDeviceIconWidth = 20;
constexpr int kDeviceTextGap = 4;
// The web camera list asks the enumerator for every capture device.
constexpr int kDeviceEnumerateVideo = 0;
constexpr int kDeviceEnumerateTV = 1;

// A wait cursor over the program while a selection's rules run (they may
// enumerate devices and open one).
class CDeviceTreeWaitCursor {
 public:
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
  // gives it on early returns too, and nested selections simply stack; a copy would restore once
  // too often, hence the deleted copies.
  CDeviceTreeWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~CDeviceTreeWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  CDeviceTreeWaitCursor(const CDeviceTreeWaitCursor&) = delete;
  CDeviceTreeWaitCursor& operator=(const CDeviceTreeWaitCursor&) = delete;
};

// The right and bottom edges are outside, so boxes that touch never both claim a point.
bool DeviceTreeHits(const RECT& box, POINT point) {
  return point.x >= box.left && point.x < box.right && point.y >= box.top && point.y < box.bottom;
}

// Item data is as wide as a pointer; only the low 32 bits carry the code.
DWORD DeviceCodeOf(LPARAM data) { return static_cast<DWORD>(static_cast<std::uint32_t>(data)); }

}  // namespace

// A second registration of a code replaces the first and moves to the end of the list. The list is
// read when a tree builds its categories, so trees already built do not change.
void RegisterDeviceCategory(const DeviceCategory& category) {
  auto& categories = RegisteredDeviceCategories();
  std::erase_if(categories, [&](const DeviceCategory& c) { return c.code == category.code; });
  categories.push_back(category);
}

void ClearDeviceCategories() { RegisteredDeviceCategories().clear(); }

CDeviceTree::CDeviceTree(COLORREF background, CDeviceCenter* center) : m_center(center), m_background(background) {
  InitLogFont(&m_font, -12, 0, DEFAULT_CHARSET, 0, 0, 6, 0, "Tahoma");
}

CDeviceTree::~CDeviceTree() { DestroyWindow(); }

// ---- creation and filling ------------------------------------------------------------------

int CDeviceTree::OnCreate(const CREATESTRUCT& create) {
  if (CTreeCtrl::OnCreate(create) == -1) return -1;
  // A tree without a centre is refused here, which is why many methods below use m_center without
  // a test.
  if (!m_center) return -1;
  SetItemFont(m_font);
  // The filling waits for the timer, so the parent's creation can finish before devices are
  // enumerated.
  SetTimer(kDeviceTreeFillTimer, 1);
  return 0;
}

void CDeviceTree::OnTimer(UINT_PTR id) {
  if (id != kDeviceTreeFillTimer) {
    CTreeCtrl::OnTimer(id);
    return;
  }
  // Stopped before the filling starts: the timer has to fire once only, even if the filling takes
  // long.
  KillTimer(kDeviceTreeFillTimer);
  OnInitialUpdate();
}

// FillWebCameras must come before FillDVCamcorders, because it enumerates the devices and sets the
// m_videoCount that the second one relies on. The drives come last, and only then is a start-up
// selection or the no-device notice possible.
void CDeviceTree::OnInitialUpdate() {
  SetItemHeight(kDeviceTreeItemHeight);
  SetBkColor(m_background);
  BuildCategories();
  FillWebCameras();
  FillDVCamcorders();
  RefillDVDDrives();
  // A DVD start asked for the DVD category before the tree was filled.
  if (m_dvdCategoryPending) {
    m_dvdCategoryPending = false;
    SelectDVDCategory();
  } else if (m_videoCount < 1) {
    // No capture device: the right pane says so.
    m_center->ShowNoDevice();
  }
}

// Inserting, expanding and selecting the root happen under m_suppress, so building the tree starts
// no device. Registered categories go in after the two fixed ones, in the order of registration,
// so each position counts the categories already present.
void CDeviceTree::BuildCategories() {
  m_suppress = true;
  const HTREEITEM root =
      InsertItem(LoadResString(IDS_DEVICE_ROOT), static_cast<LPARAM>(kDeviceKindRoot), TVI_ROOT, TVI_LAST);
  if (!root) {
    m_suppress = false;
    return;
  }
  InsertItem(LoadResString(IDS_DEVICE_WEB_CAMERAS), static_cast<LPARAM>(kDeviceKindWebCamera), root, TVI_LAST);
  InsertItem(LoadResString(IDS_DEVICE_DV_CAMCORDERS), static_cast<LPARAM>(kDeviceKindDV), root, TVI_LAST);
  for (const DeviceCategory& category : RegisteredDeviceCategories()) {
    AddCategory(category.code, category.stringId, category.position);
  }
  Expand(root, TVE_EXPAND);
  SelectItem(root);
  m_suppress = false;
}

// Puts a category beside the root or among its children. With children A and B, position 0 goes
// before A, position 1 between them, and 2 or more after B. kCategoryAfterRoot makes it the root's
// next sibling, which is where GetDVDCategory looks.
HTREEITEM CDeviceTree::AddCategory(DWORD code, UINT stringId, int position) {
  const HTREEITEM root = GetRootItem();
  if (!root) return nullptr;
  // The old value is saved and put back instead of being cleared, since BuildCategories calls this
  // with suppression already on and still needs it afterwards.
  const bool wasSuppressed = m_suppress;
  m_suppress = true;
  HTREEITEM item = nullptr;
  if (position == kCategoryAfterRoot) {
    item = InsertItem(LoadResString(stringId), static_cast<LPARAM>(code), TVI_ROOT, root);
  } else {
    HTREEITEM after = TVI_FIRST;
    int index = 0;
    for (HTREEITEM child = GetChildItem(root); child && index < position; child = GetNextSiblingItem(child)) {
      after = child;
      ++index;
    }
    item = InsertItem(LoadResString(stringId), static_cast<LPARAM>(code), root, after);
  }
  m_suppress = wasSuppressed;
  return item;
}

// Searches the root's direct children only; a category placed beside the root is not found here
// but through GetDVDCategory.
HTREEITEM CDeviceTree::FindCategory(DWORD code) const {
  const HTREEITEM root = GetRootItem();
  for (HTREEITEM child = root ? GetChildItem(root) : nullptr; child; child = GetNextSiblingItem(child)) {
    if (IsDeviceCodeOfKind(DeviceCodeOf(GetItemData(child)), code)) return child;
  }
  return nullptr;
}

// Returns whatever item follows the root, without looking at its code. Rebuild and RefillDVDDrives
// therefore check the kind before they use it.
HTREEITEM CDeviceTree::GetDVDCategory() const {
  const HTREEITEM root = GetRootItem();
  return root ? GetNextSiblingItem(root) : nullptr;
}

// Removes the children without letting the control's own change of selection count as the user's.
// Handles to deleted items are cleared first, because ConfirmDeviceChange may later select
// m_previousItem.
void CDeviceTree::DeleteChildren(HTREEITEM item) {
  const bool wasSuppressed = m_suppress;
  m_suppress = true;
  while (HTREEITEM child = GetChildItem(item)) {
    if (child == m_currentItem) m_currentItem = nullptr;
    if (child == m_previousItem) m_previousItem = nullptr;
    DeleteItem(child);
  }
  m_suppress = wasSuppressed;
}

// An empty string stands for no list, no devices or a failed read, so callers treat an empty name
// as no device.
std::string CDeviceTree::NameAt(int index, bool tv) const {
  CAVDeviceEnumerator* list = tv ? m_center->GetTVDevices() : m_center->GetVideoDevices();
  IAvDevices* devices = list ? list->GetDevices() : nullptr;
  std::string name;
  if (!devices || FAILED(devices->GetVideoDeviceName(index, &name))) return {};
  return name;
}

// Inserts a name for each index except `skip`. The code follows the index and not the number of
// items inserted: if index 1 has no readable name, indices 0 and 2 still get firstCode and
// firstCode + 2.
void CDeviceTree::AppendVideoNames(HTREEITEM category, DWORD, int count, int skip, DWORD firstCode) {
  const bool wasSuppressed = m_suppress;
  m_suppress = true;
  for (int i = 0; i < count; ++i) {
    if (i == skip) continue;
    const std::string name = NameAt(i, false);
    // A device whose name cannot be read is left out.
    if (name.empty()) continue;
    InsertItem(name, static_cast<LPARAM>(firstCode + static_cast<DWORD>(i)), category, TVI_LAST);
  }
  m_suppress = wasSuppressed;
}

// Empties the category and lists the devices anew, leaving the count in m_videoCount for the DV
// category and SelectDV as well. If the enumeration fails the count becomes 0 and the category
// stays empty. True means that the enumeration worked, not that it found a device.
bool CDeviceTree::RefillCategory(HTREEITEM category, DWORD code) {
  DeleteChildren(category);
  CAVDeviceEnumerator* devices = m_center ? m_center->GetVideoDevices() : nullptr;
  if (code == kDeviceKindWebCamera) {
    if (CCameraImport* cameras = m_center ? m_center->GetCameraList() : nullptr) cameras->RefreshDevices();
  }
  if (!devices || !devices->Enumerate(kDeviceEnumerateVideo)) {
    m_videoCount = 0;
    return false;
  }
  m_videoCount = devices->GetVideoCount();
  AppendVideoNames(category, code, m_videoCount, -1, code + 1);
  return true;
}

void CDeviceTree::FillWebCameras() {
  const HTREEITEM category = FindCategory(kDeviceKindWebCamera);
  if (!category) return;
  if (!RefillCategory(category, kDeviceKindWebCamera) || m_videoCount < 1) return;
  Expand(category, TVE_EXPAND);
}

// Lists the same devices as the web camera category, using the last enumeration instead of
// starting one.
void CDeviceTree::FillDVCamcorders() {
  const HTREEITEM category = FindCategory(kDeviceKindDV);
  if (!category) return;
  DeleteChildren(category);
  if (m_videoCount < 1) return;
  AppendVideoNames(category, kDeviceKindDV, m_videoCount, -1, kDeviceKindDV + 1);
  Expand(category, TVE_EXPAND);
}

// ---- selection ---------------------------------------------------------------------------------

IDeviceWindow* CDeviceTree::Window(DeviceWindowKind kind) const {
  // Null while the right pane has not been created or lacks that window, so callers test the
  // result.
  CDeviceRightPane* pane = m_center ? m_center->GetRightPane() : nullptr;
  return pane ? pane->GetDeviceWindow(kind) : nullptr;
}

// Moves the highlight without running the selection rules, so no device is started or stopped.
void CDeviceTree::SelectQuietly(HTREEITEM item) {
  const bool wasSuppressed = m_suppress;
  m_suppress = true;
  SelectItem(item);
  m_suppress = wasSuppressed;
}

BOOL CDeviceTree::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  switch (header->code) {
    case NM_CUSTOMDRAW: {
      auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
      // Asking for item notifications at the start of the painting brings one call per item.
      // DrawItem then paints the item completely, and the control is told to skip its own drawing.
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
      } else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        const auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
        if (draw->nmcd.hdc) DrawItem(*draw->nmcd.hdc, item);
        *result = CDRF_SKIPDEFAULT;
      } else {
        *result = 0;
      }
      return TRUE;
    }
    case TVN_SELCHANGED:
      *result = 0;
      OnSelChanged();
      return TRUE;
    default:
      return CTreeCtrl::OnNotifyReflect(header, result);
  }
}

// Decides by the item's code what a selection means. The exact category codes are tested before
// IsDeviceCodeOfKind, because a category's code also counts as one of its kind. Web camera, DV and
// TV categories are only relisted, and the current device stays unless the web camera or DV list
// turns out empty; audio CD and DVD categories go on to their first drive. TV codes are ignored
// when the TV switch is off.
void CDeviceTree::OnSelChanged() {
  if (m_suppress) return;
  const HTREEITEM item = GetSelectedItem();
  if (!item) return;
  CDeviceTreeWaitCursor wait;
  // Remembered before anything changes, as the item ConfirmDeviceChange returns to when the user
  // cancels.
  m_previousItem = m_currentItem;
  const DWORD code = DeviceCodeOf(GetItemData(item));
  const bool tv = m_center && m_center->HasTVSupport();
  if (code == kDeviceKindWebCamera) {
    RefillCategory(item, kDeviceKindWebCamera);
    if (!GetChildItem(item)) ShowNoDeviceFor(item);
  } else if (IsDeviceCodeOfKind(code, kDeviceKindWebCamera)) {
    SelectWebCamera(item);
  } else if (code == kDeviceKindDV) {
    RefillCategory(item, kDeviceKindDV);
    if (!GetChildItem(item)) ShowNoDeviceFor(item);
  } else if (IsDeviceCodeOfKind(code, kDeviceKindDV)) {
    SelectDV(item);
  } else if (tv && code == kDeviceKindTV) {
    RefillTV(item);
  } else if (tv && IsDeviceCodeOfKind(code, kDeviceKindTV)) {
    SelectTV(item);
  } else if (code == kDeviceKindAudioCD) {
    // The category shows the audio CD window: the disc of its first drive,
    // or, without one, the window saying why.
    RefillAudioCD(item);
    if (const HTREEITEM first = GetChildItem(item)) {
      Expand(item, TVE_EXPAND);
      // Not suppressed, so this enters OnSelChanged again for the drive, which does the real work;
      // the outer call then has nothing left to do. The DVD branch below works the same way.
      SelectItem(first);
      return;
    }
    SelectAudioCDCategory(item);
  } else if (IsDeviceCodeOfKind(code, kDeviceKindAudioCD)) {
    SelectAudioCD(item);
  } else if (code == kDeviceKindDVD) {
    // The DVD category (the "-DVD" start selects it) lists the drives whose
    // disc plays and selects the first, which plays; without one the DVD
    // window shows with nothing to play.
    if (const HTREEITEM first = RefillDVDDrives()) {
      Expand(item, TVE_EXPAND);
      SelectItem(first);
      return;
    }
    SelectDVD(item);
  } else if (IsDeviceCodeOfKind(code, kDeviceKindDVD)) {
    // A drive item plays its drive, the folder item its folder.
    SelectDVD(item);
  }
  // Checked again because the rules above may have removed the item from the tree.
  if (IsItem(item)) Expand(item, TVE_EXPAND);
}

// Nothing changes before the user's consent. The DV window is stopped before the comparison, so it
// stops even when the same camera is chosen again; in that case the camera is not opened a second
// time.
void CDeviceTree::SelectWebCamera(HTREEITEM item) {
  if (!ConfirmDeviceChange(false, item)) return;
  if (IDeviceWindow* dv = Window(DeviceWindowKind::kDV)) dv->Stop();
  const std::string name = GetItemText(item);
  if (name == m_currentName && m_currentCode == kDeviceWebCamera) return;
  m_currentName = name;
  m_center->SelectCamera(name);
  m_center->ShowWebCamera(name);
  m_center->SetCurrentKind(kDeviceKindWebCamera);
  m_currentCode = kDeviceWebCamera;
  m_currentItem = item;
}

void CDeviceTree::SelectDV(HTREEITEM item) {
  // An item of a list that changed since the tree was filled names no
  // device any more.
  const int index = static_cast<int>(DeviceCodeOf(GetItemData(item)) - (kDeviceKindDV + 1));
  if (index >= m_videoCount) return;
  if (!ConfirmDeviceChange(true, item)) return;
  if (IDeviceWindow* camera = Window(DeviceWindowKind::kWebCamera)) camera->Stop();
  m_center->SetCurrentKind(kDeviceKindDV);
  m_currentName = GetItemText(item);
  m_currentCode = kDeviceDV;
  m_center->ShowDVCamcorder(m_currentName);
  m_currentItem = item;
}

// Both the capture and the TV enumeration must succeed, otherwise the category stays empty. Item
// codes carry the index in the TV list, not in the list of capture devices.
void CDeviceTree::RefillTV(HTREEITEM category) {
  DeleteChildren(category);
  CAVDeviceEnumerator* video = m_center->GetVideoDevices();
  CAVDeviceEnumerator* tv = m_center->GetTVDevices();
  if (!video || !video->Enumerate(kDeviceEnumerateVideo)) return;
  if (!tv || !tv->Enumerate(kDeviceEnumerateTV)) return;
  const int count = tv->GetVideoCount();
  const bool wasSuppressed = m_suppress;
  m_suppress = true;
  for (int i = 0; i < count; ++i) {
    const std::string name = NameAt(i, true);
    if (name.empty()) continue;
    InsertItem(name, static_cast<LPARAM>(kDeviceKindTV + 1 + static_cast<DWORD>(i)), category, TVI_LAST);
  }
  m_suppress = wasSuppressed;
}

// Looks the current name up in the TV list. The first of several equal names wins, and a name that
// is not found gives 0, the first tuner.
int CDeviceTree::FindTVIndex() const {
  CAVDeviceEnumerator* tv = m_center->GetTVDevices();
  const int count = tv && tv->GetDevices() ? tv->GetVideoCount() : 0;
  for (int i = 0; i < count; ++i) {
    if (NameAt(i, true) == m_currentName) return i;
  }
  return 0;
}

void CDeviceTree::SelectTV(HTREEITEM item) {
  if (!ConfirmDeviceChange(true, item)) return;
  m_center->SetCurrentKind(kDeviceKindTV);
  m_currentCode = kDeviceTV;
  // Must be set before FindTVIndex, which searches for m_currentName.
  m_currentName = GetItemText(item);
  if (IDeviceWindow* window = Window(DeviceWindowKind::kTV)) window->SetDeviceIndex(FindTVIndex());
  m_center->ShowTVTuner(m_currentName);
  m_currentItem = item;
}

// Each item's code holds its index in the refreshed Entries, which SelectAudioCD turns back into a
// drive number. A later refresh of that list can make the codes outdated, hence the range check
// there.
void CDeviceTree::RefillAudioCD(HTREEITEM category) {
  DeleteChildren(category);
  COpticalDriveList* drives = m_center->GetCDDrives();
  if (!drives) return;
  drives->Refresh();
  const bool wasSuppressed = m_suppress;
  m_suppress = true;
  const auto& entries = drives->Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    InsertItem(entries[i].text, static_cast<LPARAM>(kDeviceKindAudioCD + 1 + static_cast<DWORD>(i)), category,
               TVI_LAST);
  }
  m_suppress = wasSuppressed;
}

void CDeviceTree::SelectAudioCD(HTREEITEM item) {
  const int index = static_cast<int>(DeviceCodeOf(GetItemData(item)) - (kDeviceKindAudioCD + 1));
  COpticalDriveList* drives = m_center->GetCDDrives();
  // An item of a list that changed since the tree was filled names no
  // drive any more.
  if (!drives || index >= static_cast<int>(drives->Entries().size())) return;
  if (!ConfirmDeviceChange(true, item)) return;
  m_currentName = GetItemText(item);
  m_currentCode = kDeviceAudioCD;
  // The drive is chosen before the kind, because the right pane loads the disc when it shows the
  // audio CD window.
  m_center->SelectCDDrive(index);
  m_center->SetCurrentKind(kDeviceKindAudioCD);
  m_currentItem = item;
}

// Used when no drive is listed. The name is cleared, so a later drive item is never taken for the
// current one.
void CDeviceTree::SelectAudioCDCategory(HTREEITEM category) {
  if (!ConfirmDeviceChange(false, category)) return;
  m_currentName.clear();
  m_currentCode = kDeviceAudioCD;
  m_center->SetCurrentKind(kDeviceKindAudioCD);
  m_currentItem = category;
}

// Empties the current device after the user has agreed to end running work; kDeviceNone lets
// RefreshCameraLists put the notice up again if there is still no device.
void CDeviceTree::ShowNoDeviceFor(HTREEITEM category) {
  if (!ConfirmDeviceChange(false, category)) return;
  m_currentName.clear();
  m_currentCode = kDeviceNone;
  m_currentItem = category;
  m_center->ShowNoDevice();
}

// Serves three kinds of item: the category, a drive and the folder item. For the first two the
// drive list is told which drive to use, then the kind is set, and only then does playback start.
// A folder leaves the drive list alone.
void CDeviceTree::SelectDVD(HTREEITEM item) {
  if (!ConfirmDeviceChange(true, item)) return;
  m_currentName = GetItemText(item);
  m_currentCode = kDeviceDVD;
  const DWORD code = DeviceCodeOf(GetItemData(item));
  const bool folder = code >= kDeviceKindDVDFolder;
  // A drive item plays its own drive; the category plays the first drive
  // whose disc plays.
  if (CDVDDriveList* drives = m_center->GetDVDDrives(); drives != nullptr && !folder) {
    drives->Refresh();
    const auto& entries = drives->Entries();
    // The category takes entry 0, and so does kDeviceKindDVD + 1; kDeviceKindDVD + 3 takes entry
    // 2. An index beyond the refreshed list sets an empty text.
    const std::size_t index = code == kDeviceKindDVD ? 0 : code - kDeviceKindDVD - 1;
    drives->SetCurrentText(index < entries.size() ? entries[index].text : std::string());
  }
  m_center->SetCurrentKind(kDeviceKindDVD);
  m_currentItem = item;
  if (IDeviceWindow* dvd = Window(DeviceWindowKind::kDVD)) dvd->PlayDvdSource(folder);
}

// Gives true when the caller may switch devices. A running recording, or else a continuous
// snapshot, has to be given up by the user first and is stopped here before true is returned.
// Callers must leave at once on false, before they change any state.
bool CDeviceTree::ConfirmDeviceChange(bool sameDeviceCheck, HTREEITEM item) {
  IDeviceWindow* dv = Window(DeviceWindowKind::kDV);
  IDeviceWindow* tv = m_center->HasTVSupport() ? Window(DeviceWindowKind::kTV) : nullptr;
  IDeviceWindow* camera = Window(DeviceWindowKind::kWebCamera);
  const bool recording = (dv && dv->IsRecording()) || (tv && tv->IsRecording());
  // Selecting the device that is being recorded again needs no question and no switch. The check
  // is made only for callers that ask for it.
  if (recording && sameDeviceCheck && GetItemText(item) == m_currentName) return false;
  UINT question = 0;
  if (recording) {
    question = IDS_DEVICE_STOP_RECORDING;
  } else if (camera && camera->IsContinuousSnapshot()) {
    question = IDS_DEVICE_STOP_SNAPSHOT;
  }
  if (question == 0) return true;
  const HWND owner = GetSafeHwnd();
  if (MessageBox(owner, LoadResString(question), kAppTitle, MB_OKCANCEL) == IDOK) {
    if (dv && dv->IsRecording()) {
      dv->StopRecording();
    } else if (tv && tv->IsRecording()) {
      tv->StopRecording();
    } else if (camera) {
      camera->StopContinuousSnapshot();
    }
    return true;
  }
  // Cancelled: the highlight goes back to the item OnSelChanged remembered, quietly, so that the
  // rules do not run again and repeat the question.
  SelectQuietly(m_previousItem);
  return false;
}

// ---- refresh after a device change ------------------------------------------------------------

void CDeviceTree::Rebuild() {
  if (!GetSafeHwnd() || !m_center || !m_center->GetRightPane() || !GetSelectedItem()) return;
  RefreshCameraLists();
  const HTREEITEM category = GetDVDCategory();
  if (!category || !IsDeviceCodeOfKind(DeviceCodeOf(GetItemData(category)), kDeviceKindDVD)) return;
  // Noted before the refill, since selecting the first drive below is meant only for a category
  // that was already selected.
  const bool categorySelected = GetSelectedItem() == category;
  const HTREEITEM first = RefillDVDDrives();
  if (first) Expand(category, TVE_EXPAND);
  // The disc put in while the category was shown plays now.
  if (categorySelected && first) SelectItem(first);
}

// Brings the drive items in line with the drive list and returns the first of them, or null. With
// drives D, E, F and E selected, the old D and F items go, a new D is inserted in front, E stays
// with the code of index 1, and F follows it. Keeping the selected item means that a refresh does
// not interrupt its disc.
HTREEITEM CDeviceTree::RefillDVDDrives() {
  const HTREEITEM category = GetDVDCategory();
  if (!category || !IsDeviceCodeOfKind(DeviceCodeOf(GetItemData(category)), kDeviceKindDVD)) return nullptr;
  std::vector<CDVDDriveList::Entry> entries;
  if (CDVDDriveList* drives = m_center ? m_center->GetDVDDrives() : nullptr) {
    drives->Refresh();
    entries = drives->Entries();
  }
  const bool wasSuppressed = m_suppress;
  m_suppress = true;
  // The selected drive item stays when its drive is still listed; every
  // other drive item goes.
  const HTREEITEM selected = GetSelectedItem();
  HTREEITEM kept = nullptr;
  // One past the last index means that no item is kept, as the loop below never reaches it.
  std::size_t keptIndex = entries.size();
  for (HTREEITEM child = GetChildItem(category); child;) {
    // Fetched before the child may be deleted, since a deleted item no longer leads to its
    // sibling.
    const HTREEITEM next = GetNextSiblingItem(child);
    // The folder item's code is at or above kDeviceKindDVDFolder; it does not depend on the drives
    // and stays.
    if (DeviceCodeOf(GetItemData(child)) < kDeviceKindDVDFolder) {
      const std::string text = GetItemText(child);
      const auto found = std::find_if(entries.begin(), entries.end(),
                                      [&text](const CDVDDriveList::Entry& e) { return e.text == text; });
      if (child == selected && found != entries.end()) {
        kept = child;
        keptIndex = static_cast<std::size_t>(found - entries.begin());
      } else {
        if (child == m_currentItem) m_currentItem = nullptr;
        if (child == m_previousItem) m_previousItem = nullptr;
        DeleteItem(child);
      }
    }
    child = next;
  }
  // The drives in the list's order, before the folder item; each item
  // carries its index in the list.
  HTREEITEM after = TVI_FIRST;
  HTREEITEM first = nullptr;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LPARAM code = static_cast<LPARAM>(kDeviceKindDVD + 1 + static_cast<DWORD>(i));
    HTREEITEM item = nullptr;
    if (i == keptIndex) {
      item = kept;
      // The drive may have moved in the list, and SelectDVD finds it by the index in this code.
      SetItemData(item, code);
    } else {
      item = InsertItem(entries[i].text, code, category, after);
    }
    // After a failed insertion `after` keeps its value, so the next drive follows the last item
    // that exists.
    if (!item) continue;
    after = item;
    if (!first) first = item;
  }
  m_suppress = wasSuppressed;
  return first;
}

// One enumeration serves both categories, and its count is stored before either is refreshed. A
// failed enumeration counts as no devices.
void CDeviceTree::RefreshCameraLists() {
  CAVDeviceEnumerator* devices = m_center->GetVideoDevices();
  int count = 0;
  if (devices && devices->Enumerate(kDeviceEnumerateVideo)) count = devices->GetVideoCount();
  m_videoCount = count;
  if (CCameraImport* cameras = m_center->GetCameraList()) cameras->RefreshDevices();
  if (const HTREEITEM category = FindCategory(kDeviceKindWebCamera)) {
    RefreshCategory(category, kDeviceKindWebCamera, count, DeviceWindowKind::kWebCamera, kDeviceWebCamera);
  }
  if (const HTREEITEM category = FindCategory(kDeviceKindDV)) {
    RefreshCategory(category, kDeviceKindDV, count, DeviceWindowKind::kDV, kDeviceDV);
  }
  // The last capture device went while a camera (or nothing) was shown.
  if (count == 0 && (m_currentCode == kDeviceWebCamera || m_currentCode == kDeviceDV || m_currentCode == kDeviceNone)) {
    m_center->ShowNoDevice();
  }
}

// Relists one category without disturbing the device in use. `lost` means that this category has
// no item to keep: there are no devices, the DV window reports its device gone, another kind is
// current, or the current name is no longer listed. Otherwise the current item stays and only the
// others are replaced.
void CDeviceTree::RefreshCategory(HTREEITEM category, DWORD code, int count, DeviceWindowKind kind,
                                  int ownerCode) {
  IDeviceWindow* window = Window(kind);
  bool lost = false;
  int kept = -1;
  if (count == 0) {
    lost = true;
    // With no device left, the kind's window is hidden whether or not it was the current one.
    if (window && window->GetWindow()) window->GetWindow()->ShowWindow(SW_HIDE);
  }
  if (kind == DeviceWindowKind::kDV && window && window->IsDeviceLost()) lost = true;
  if (m_currentCode != ownerCode) lost = true;
  if (!lost) {
    for (int i = 0; i < count; ++i) {
      // Devices are matched by name because their indices may have shifted; the first equal name
      // is taken.
      if (NameAt(i, false) == m_currentName) {
        kept = i;
        break;
      }
    }
    if (kept < 0) lost = true;
  }
  // The shown device's item stays; every other goes.
  const HTREEITEM keep = lost ? nullptr : m_currentItem;
  m_suppress = true;
  for (HTREEITEM child = GetChildItem(category); child;) {
    const HTREEITEM next = GetNextSiblingItem(child);
    if (child != keep) {
      if (child == m_previousItem) m_previousItem = nullptr;
      if (child == m_currentItem) m_currentItem = nullptr;
      DeleteItem(child);
    }
    child = next;
  }
  m_suppress = false;
  // Cleared only if this category owned the current device; otherwise the name belongs to another
  // kind.
  if (m_currentCode == ownerCode && lost) m_currentName.clear();
  // Every item keeps carrying its index in the list, the kept one too
  // (devices before it may have gone), so that the selection rules find
  // the device an item names.
  if (keep) SetItemData(keep, static_cast<LPARAM>(code + 1 + static_cast<DWORD>(kept)));
  // The kept device is skipped, as its item is still there, and the others follow it. For the list
  // A, B, C with B kept, the tree shows B, A, C, while the codes still stand for indices 1, 0, 2.
  AppendVideoNames(category, code, count, lost ? -1 : kept, code + 1);
  Expand(category, TVE_EXPAND);
}

// ---- other operations -------------------------------------------------------------------------

void CDeviceTree::ResetSelection() {
  if (const HTREEITEM root = GetRootItem()) SelectQuietly(root);
  m_currentName.clear();
  m_currentCode = kDeviceNone;
  m_currentItem = nullptr;
  m_previousItem = nullptr;
}

void CDeviceTree::SelectDVDCategory() {
  const HTREEITEM selected = GetSelectedItem();
  // The category or one of its items is already selected, and selecting again could restart the
  // disc.
  if (selected && IsDeviceCodeOfKind(DeviceCodeOf(GetItemData(selected)), kDeviceKindDVD)) return;
  if (const HTREEITEM category = GetDVDCategory()) {
    // Not suppressed, so OnSelChanged lists the drives and goes on to the first one.
    SelectItem(category);
  } else if (GetSafeHwnd() != nullptr && GetCount() == 0) {
    // Not filled yet (the fill runs just after creation): selected then.
    m_dvdCategoryPending = true;
  }
}

// The category holds at most one folder item: an older one is removed before the new one goes in
// after the drives. Suppression ends before the final selection, because that selection is what
// starts the folder playing.
void CDeviceTree::AddDVDFolderItem(const std::string& text) {
  const HTREEITEM category = GetDVDCategory();
  if (!category) return;
  m_suppress = true;
  for (HTREEITEM child = GetChildItem(category); child;) {
    const HTREEITEM next = GetNextSiblingItem(child);
    if (DeviceCodeOf(GetItemData(child)) >= kDeviceKindDVDFolder) {
      if (child == m_currentItem) m_currentItem = nullptr;
      if (child == m_previousItem) m_previousItem = nullptr;
      DeleteItem(child);
    }
    child = next;
  }
  const HTREEITEM item = InsertItem(text, static_cast<LPARAM>(kDeviceKindDVDFolder), category, TVI_LAST);
  m_suppress = false;
  m_dvdFolderItem = item != nullptr;
  if (item) SelectItem(item);
}

void CDeviceTree::DeleteSelectedDVDItem() {
  const HTREEITEM selected = GetSelectedItem();
  // The category itself is never deleted.
  if (!selected || selected == GetDVDCategory()) return;
  if (DeviceCodeOf(GetItemData(selected)) >= kDeviceKindDVDFolder && IsDeviceCodeOfKind(DeviceCodeOf(GetItemData(selected)), kDeviceKindDVD)) {
    m_dvdFolderItem = false;
  }
  // Deleting the selected item makes the control choose another one; suppressed, that choice
  // starts no device.
  m_suppress = true;
  if (selected == m_currentItem) m_currentItem = nullptr;
  if (selected == m_previousItem) m_previousItem = nullptr;
  DeleteItem(selected);
  m_suppress = false;
}

// ---- geometry and painting ---------------------------------------------------------------------

int CDeviceTree::GetItemLevel(HTREEITEM item) const {
  // The root and items beside it have level 0, and each parent above an item adds one.
  int level = 0;
  for (HTREEITEM parent = GetParentItem(item); parent; parent = GetParentItem(parent)) ++level;
  return level;
}

// Splits a row into the areas that drawing and mouse clicks share, so that both agree. For a level
// 1 item in a row starting at 0, the glyph covers 10 to 30, the icon 31 to 51, and the text starts
// at 55. Horizontal scrolling by 15 shifts all of them left by 15.
CDeviceTree::ItemBoxes CDeviceTree::GetItemBoxes(HTREEITEM item) const {
  ItemBoxes boxes;
  RECT row{};
  if (!GetItemRect(item, &row, FALSE)) return boxes;
  const int scroll = GetScrollPos(SB_HORZ);
  row.left -= scroll;
  row.right -= scroll;
  boxes.row = row;
  const int glyphLeft = row.left + kDeviceGlyphIndent * GetItemLevel(item);
  boxes.glyph = RECT{glyphLeft, row.top, glyphLeft + kDeviceGlyphWidth, row.bottom};
  RECT label{};
  if (!GetItemRect(item, &label, TRUE)) label = row;
  boxes.icon = RECT{boxes.glyph.right + 1, label.top, boxes.glyph.right + 1 + kDeviceIconWidth, label.bottom};
  boxes.text = RECT{boxes.icon.right + kDeviceTextGap, row.top, row.right, row.bottom};
  return boxes;
}

// Codes that fit none of the kinds get the default icon.
int CDeviceTree::IconOf(DWORD code) const {
  if (IsDeviceCodeOfKind(code, kDeviceKindWebCamera)) return kWebCameraIcon;
  if (IsDeviceCodeOfKind(code, kDeviceKindDV)) return kDVIcon;
  if (IsDeviceCodeOfKind(code, kDeviceKindTV)) return kTVIcon;
  if (IsDeviceCodeOfKind(code, kDeviceKindOther)) return kOtherIcon;
  if (IsDeviceCodeOfKind(code, kDeviceKindAudioCD)) return kAudioCDIcon;
  if (IsDeviceCodeOfKind(code, kDeviceKindDVD)) return kDVDIcon;
  return kDefaultIcon;
}

// Loads all pictures on first use and keeps them. A picture that could not be loaded stays null
// and is not tried again.
CBaseImage* CDeviceTree::PictureOf(int which) {
  if (!m_picturesLoaded) {
    m_picturesLoaded = true;
    static constexpr const char* kNames[kPictureCount] = {
        kDeviceTreeExpandedPicture, kDeviceTreeCollapsedPicture, kDeviceTreeWebCameraPicture,
        kDeviceTreeDVPicture,       kDeviceTreeTVPicture,        kDeviceTreeOtherPicture,
        kDeviceTreeAudioCDPicture,  kDeviceTreeDVDPicture,       kDeviceTreeDefaultPicture};
    for (int i = 0; i < kPictureCount; ++i) {
      std::unique_ptr<CImageBuffer> picture = LoadSkinImage(kNames[i]);
      if (!picture) continue;
      // The pictures lie on a key colour: the copy shows the tree's
      // background in its place.
      m_pictures[static_cast<std::size_t>(i)] = CreateImageOfDepth(*picture, 32);
      if (m_pictures[static_cast<std::size_t>(i)]) {
        // A COLORREF has red in its lowest byte, so red and blue change places before the
        // background colour is handed to the image code.
        MakeBackgroundTransparent(m_pictures[static_cast<std::size_t>(i)].get(),
                                  SwapRedBlue(m_background & 0xFFFFFF));
      }
    }
  }
  return m_pictures[static_cast<std::size_t>(which)].get();
}

// Paints a whole row, as the control's own drawing is skipped. The glyph and icon come last, on
// top of the finished background.
void CDeviceTree::DrawItem(CDC& dc, HTREEITEM item) {
  if (!item || !IsItem(item)) return;
  const ItemBoxes boxes = GetItemBoxes(item);
  // The row's background, except where the icon goes.
  {
    const RECT& r = boxes.row;
    const std::unique_ptr<CRgn> row = CRgn::CreateRectRgn(r.left, r.top, r.right, r.bottom);
    // The icon's area, widened by 2 pixels on each side, is cut out of the fill, so the icon is
    // not wiped and redrawn at each painting.
    const std::unique_ptr<CRgn> icon =
        CRgn::CreateRectRgn(boxes.icon.left - 2, boxes.icon.top, boxes.icon.right + 2, boxes.icon.bottom);
    CRgn clip;
    clip.CombineRgn(*row, icon.get(), RGN_DIFF);
    dc.SelectClipRgn(&clip);
    dc.FillSolidRect(boxes.row, m_background);
    // The clip must be lifted again, or the icon drawn at the end would fall into the excluded
    // area.
    dc.SelectClipRgn(nullptr);
  }

  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  CFont* previousFont = font ? dc.SelectObject(font.get()) : nullptr;
  const std::string caption = GetItemText(item);
  RECT measured = boxes.text;
  dc.DrawText(caption, &measured, DT_CALCRECT | DT_NOPREFIX);
  const int height = measured.bottom - measured.top;
  // DT_CALCRECT has shrunk the rectangle to the text, which is now centred: 14 pixels of text in a
  // row of 20 start 3 below its top. The selection fill uses this rectangle and so covers the
  // text, not the row.
  measured.top = boxes.text.top + ((boxes.text.bottom - boxes.text.top) - height) / 2;
  measured.bottom = measured.top + height;
  dc.SetBkMode(TRANSPARENT);
  const bool selected = (GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
  if (selected) {
    dc.FillSolidRect(measured, kDeviceTreeSelectionFill);
    dc.SetTextColor(RGB(255, 255, 255));
  } else {
    dc.SetTextColor(RGB(0, 0, 0));
  }
  dc.DrawText(caption, &measured, DT_NOPREFIX | DT_VCENTER);
  // The old font is put back before `font` is destroyed at the end of the method.
  if (previousFont) dc.SelectObject(previousFont);

  if (ItemHasChildren(item)) {
    const bool expanded = (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    DrawImageCenteredInRect(PictureOf(expanded ? kExpanded : kCollapsed), dc, boxes.glyph);
  }
  DrawImageCenteredInRect(PictureOf(IconOf(DeviceCodeOf(GetItemData(item)))), dc, boxes.icon);
}

// Nothing is erased in advance; DrawItem fills each row's background itself.
BOOL CDeviceTree::OnEraseBkgnd(CDC&) { return FALSE; }

// ---- input -----------------------------------------------------------------------------------------

void CDeviceTree::OnLButtonDown(UINT, POINT point) {
  const HTREEITEM item = HitTest(point);
  if (!item) return;
  const ItemBoxes boxes = GetItemBoxes(item);
  if (DeviceTreeHits(boxes.glyph, point)) {
    Expand(item, TVE_TOGGLE);
  } else if (DeviceTreeHits(boxes.icon, point) || DeviceTreeHits(boxes.text, point)) {
    Select(item, TVGN_CARET);
  }
  // The control's own click handling is not wanted.
}

void CDeviceTree::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  // Tab is reported to the focus ring's owner window, with this control as the sender, so that the
  // focus can move on; the base class still gets the key afterwards.
  if (vk == VK_TAB) {
    if (const HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
      ::SendMessage(owner, WM_FOCUS_RING, VK_TAB, reinterpret_cast<LPARAM>(static_cast<CWindow*>(this)));
    }
  }
  CTreeCtrl::OnKeyDown(vk, repeat, flags);
}

void CDeviceTree::OnSetFocus(CWindow* oldFocus) {
  CTreeCtrl::OnSetFocus(oldFocus);
  // Tells the focus manager when the focus arrives by other means than its own ring, such as a
  // click, so its current control stays right.
  GetGraphFocusManager().SetFocusControl(this, this);
}
