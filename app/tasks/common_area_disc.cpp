// The disc target of the common task panel: the recorder and disc size
// lists, the disc read to preselect the size, the size shared with the
// write pages, and the space display.

#include <algorithm>
#include <cstdio>

#include "app/tasks/common_area.h"
#include "app/tasks/task_fonts.h"
#include "app/tasks/task_panel_host.h"
#include "burning/burn_services.h"
#include "burning/disc_size_table.h"
#include "burning/manager/output/free_space.h"
#include "burning/space_bar.h"
#include "imaging/model/image_buffer.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"

namespace {

constexpr char kComboPictures[] = "combobox";
constexpr DWORD kComboStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                              CBS_HASSTRINGS | 0x0400 /* CBS_NOINTEGRALHEIGHT */;

// For these kinds ReadDiscInfo turns types 4 to 7 into the 80-minute size.
bool IsCdOnlyKind(int kind) {
  return kind == kBurnKindAudioCd || kind == kBurnKindMixedMode || kind == kBurnKindEnhancedCd ||
         kind == kBurnKindHighMat;
}

// Only these kinds get the DVD rows in the size list, and then only with a recorder that writes
// DVDs.
bool OffersDvd(int kind) {
  return kind == kBurnKindData || kind == kBurnKindBootable || kind == kBurnKindMpv || kind == kBurnKindMp3 ||
         kind == kBurnKindWma;
}

// A sector holds 2048 bytes, so twice the sector count is the size in KB. For example, 360000
// sectors make 720000 KB, and 720000 / 1024 gives 703 MB, the fraction dropped.
std::uint32_t DiscCapacityMb(const DiscInfo& disc) { return disc.capacitySectors * 2 / 1024; }

// The item of a combo whose value is `value`; -1 when none.
int FindValue(const CGraphCombo& combo, std::int32_t value) {
  for (int i = 0; i < combo.GetCount(); ++i) {
    if (combo.GetItemValue(i) == value) return i;
  }
  return -1;
}

// The table row is stored as the item's value. Code that needs the row must read this value, not
// the item's position, because rows can be left out of the list.
void AddSizeRow(CGraphCombo& combo, int row) {
  const int index = combo.AddItem(nullptr, LoadResString(DiscSizeTable[row].comboTextId));
  combo.SetItemValue(index, row);
}

}  // namespace

IBurnDeviceManager* CCommonArea::Devices() const {
  IBurnServices* burn = m_host.GetBurnServices();
  return burn ? &burn->GetDeviceManager() : nullptr;
}

IBurnProject* CCommonArea::Project() const {
  IBurnServices* burn = m_host.GetBurnServices();
  return burn ? burn->GetProject() : nullptr;
}

// Without burn services or a project the kind is 0.
int CCommonArea::ProjectKind() const {
  const IBurnProject* project = Project();
  return project ? project->GetKind() : 0;
}

// Makes the disc controls the first time a disc task needs them. It is called from OnCreate,
// Refresh and ReadDiscInfo, and returns at once when either list exists, when there is no window
// yet or when the task is not a disc task.
void CCommonArea::CreateControls() {
  if (m_recorders || m_types || !GetSafeHwnd() || !IsDiscProjectType(m_host.GetProjectType())) return;
  RECT rect{};
  const std::string folder = m_host.GetUIFolder();
  // The same shift as in PlaceCombos, needed here because the window may already have a height
  // other than its design height.
  const int dy = [this] {
    RECT client{};
    GetClientRect(&client);
    return client.bottom - GetLayout().GetDesignHeight();
  }();
  auto makeCombo = [&](const char* place, UINT id) -> std::unique_ptr<CGraphCombo> {
    if (!GetLayout().FindRect(place, &rect)) return nullptr;
    auto combo = std::make_unique<CGraphCombo>(static_cast<int>(id));
    combo->SetBackFlag(1);
    combo->LoadImages(folder, kComboPictures);
    combo->SetFont(TaskTextFont(-11));
    const RECT at{rect.left, rect.top + dy, rect.right, rect.bottom + dy};
    // On failure the half-made combo is deleted with its pointer, and the member stays null.
    if (!combo->CreateAt(this, kComboStyle, at, id)) return nullptr;
    combo->SetDroppedWidth("");
    return combo;
  };
  m_recorders = makeCombo("Rect_DeviceCombo", kRecorderComboId);
  if (!m_recorders) return;
  m_types = makeCombo("Rect_TypeCombo", kDiscTypeComboId);
  if (!m_types) return;
  if (!GetLayout().FindRect("Rect_Progress", &rect)) return;
  auto bar = std::make_unique<CSpaceBar>();
  bar->LoadBitmaps(folder);
  if (bar->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect, kSpaceBarId)) {
    bar->InitLabelFont();
    m_bar = std::move(bar);
  }
  m_host.ShowProjectView(1);
  const int type = m_host.GetProjectType();
  // The body of these two types stays disabled until the fill timer enables it again.
  if (type == 37 || type == 197) m_host.EnableContainerBody(false);
  // The lists stay empty until the timer fires, so the panel's creation does not wait for the
  // recorders to be listed.
  SetTimer(kPanelFillTimer, kPanelTimerPeriod);
}

void CCommonArea::FillDeviceCombo() {
  IBurnDeviceManager* devices = Devices();
  if (!devices || !m_recorders) return;
  // The list is read from the recorders as they are now: whoever listed
  // them before (a device change's refresh, the project's set-up) may have
  // done so before or after this panel's first fill.
  devices->EnumRecorders();
  // Emptying the list also drops the user's choice: every refill goes back to the first writer.
  m_recorders->ResetContent();
  bool selected = false;
  RecorderInfo info;
  for (int index = 0; devices->GetRecorderInfo(index, &info); ++index) {
    int item = -1;
    if (devices->IsWriter(index) && devices->HasDriveLetter(index)) {
      char text[600] = {};
      std::snprintf(text, sizeof(text), "%c: %s %s", info.driveLetter, info.vendor.c_str(), info.model.c_str());
      item = m_recorders->AddItem(nullptr, text);
      // The recorder's index is kept as the value, since recorders that can't write or have no
      // drive letter get no item. With a reader at index 0 and a writer at 1, the writer is item 0
      // with value 1.
      m_recorders->SetItemValue(item, index);
      if (!selected) {
        selected = true;
        // The device manager and the list are set together; ReadDiscInfo asks the manager, not the
        // list, which recorder is current.
        devices->SelectRecorder(index);
        m_recorders->SetCurSel(item);
      }
    } else if (index == kImageRecorder) {
      item = m_recorders->AddItem(nullptr, LoadResString(IDS_IMAGE_RECORDER));
      m_recorders->SetItemValue(item, index);
    }
  }
  // Reached when no writer was found, so the first item can only be the image recorder.
  if (!selected && m_recorders->GetCount() > 0) {
    m_recorders->SetCurSel(0);
    devices->SelectRecorder(m_recorders->GetItemValue(0));
  }
}

// Derives the disc size to preselect from the current recorder and its disc, and stores it in
// m_type, m_capacity and the choice shared with the write pages. If the recorder can't be read,
// the old values stay.
void CCommonArea::ReadDiscInfo() {
  CreateControls();
  IBurnDeviceManager* devices = Devices();
  if (!devices) return;
  const int current = devices->GetCurrentRecorder();
  RecorderInfo recorder;
  if (!devices->GetRecorderInfo(current, &recorder)) return;
  int type = kDiscType80Min;
  DiscInfo disc;
  // With a disc, two layers decide first, then CD media by capacity; other media count as DVD only
  // in a DVD writer. With no disc the recorder's best format is assumed, so an empty double-layer
  // writer gives the double-layer size.
  if (devices->GetDiscInfo(current, &disc)) {
    if (disc.layerCount == 2) {
      type = kDiscTypeDvdDoubleLayer;
    } else if (IsCdMedia(disc.mediaType)) {
      type = CapacityIndexFromMB(DiscCapacityMb(disc));
    } else if (!devices->IsDvdWriter(current)) {
      type = kDiscType80Min;
    } else {
      type = kDiscTypeDvd;
    }
  } else if (!devices->IsDvdWriter(current)) {
    type = kDiscType80Min;
  } else {
    type = devices->IsDoubleLayerWriter(current) ? kDiscTypeDvdDoubleLayer : kDiscTypeDvd;
  }
  const int kind = ProjectKind();
  if (IsCdOnlyKind(kind)) {
    if (type >= 4 && type <= 7) type = kDiscType80Min;
    if (m_bar) m_bar->SetUnitFlag(0);
  } else if (m_bar) {
    m_bar->SetUnitFlag(1);
  }
  m_type = type;
  // The clamp keeps the table access in bounds, but m_type keeps the unclamped value.
  // FillDiscTypeCombo therefore checks the range again before it selects a row.
  m_capacity = DiscSizeTable[std::clamp(type, 0, kPanelDiscSizeRows - 1)].capacityMb;
  DiscTypeChoice().index = type;
}

// Lists the sizes that suit both the project kind and the recorder, then selects m_type. It relies
// on ReadDiscInfo having set m_type for the same recorder.
void CCommonArea::FillDiscTypeCombo() {
  if (!m_types) return;
  m_types->ResetContent();
  DiscTypeChoice().count = kCdDiscSizeRows;
  IBurnDeviceManager* devices = Devices();
  if (m_recorders && m_recorders->GetCount() > 0) {
    m_types->EnableWindow(TRUE);
    for (int row = 0; row < kCdDiscSizeRows; ++row) AddSizeRow(*m_types, row);
    const int current = devices ? devices->GetCurrentRecorder() : kImageRecorder;
    if (OffersDvd(ProjectKind()) && devices && devices->IsDvdWriter(current)) {
      AddSizeRow(*m_types, kDiscTypeDvd);
      if (devices->IsDoubleLayerWriter(current)) {
        // A two-layer disc in a writer without double-layer support makes ReadDiscInfo choose a
        // size that has no row here, so type and capacity both step down to the plain DVD.
        AddSizeRow(*m_types, kDiscTypeDvdDoubleLayer);
      } else if (m_type == kDiscTypeDvdDoubleLayer) {
        m_type = kDiscTypeDvd;
        m_capacity = DiscSizeTable[m_type].capacityMb;
      }
    }
    // RestoreDiscTypeChoice builds its list from this count, so it must be taken after the last
    // row is added.
    DiscTypeChoice().count = m_types->GetCount();
    // When the size has no row, FindValue gives -1, and no item is selected.
    if (m_type >= 0 && m_type < kPanelDiscSizeRows) m_types->SetCurSel(FindValue(*m_types, m_type));
  } else {
    m_types->EnableWindow(FALSE);
  }
  DiscTypeChoice().index = m_type;
  ShowSizeBar();
}

void CCommonArea::OnDeviceSelChange() {
  IBurnDeviceManager* devices = Devices();
  if (!devices || !m_recorders) return;
  const int selection = m_recorders->GetCurSel();
  if (selection < 0) return;
  const int recorder = m_recorders->GetItemValue(selection);
  // Choosing the current recorder again does nothing, which saves another read of the disc.
  if (recorder == devices->GetCurrentRecorder()) return;
  devices->SelectRecorder(recorder);
  // Must follow SelectRecorder and precede the refill: it reads the recorder just selected, and
  // the size list depends on the type it finds.
  ReadDiscInfo();
  FillDiscTypeCombo();
  if (m_host.GetProjectType() == 37) {
    if (IBurnServices* burn = m_host.GetBurnServices(); burn && burn->GetManagerView()) {
      burn->GetManagerView()->RefreshDisc();
    }
  }
}

void CCommonArea::OnDiscTypeSelChange() {
  if (!m_types) return;
  const int selection = m_types->GetCurSel();
  if (selection < 0) return;
  const int row = m_types->GetItemValue(selection);
  if (row < 0 || row >= kPanelDiscSizeRows) return;
  if (row != m_type) {
    m_type = row;
    m_capacity = DiscSizeTable[row].capacityMb;
  }
  // Done even when the row is unchanged: ReadDiscInfo may have preselected this size, and it does
  // not pass the capacity on to the project.
  if (IBurnProject* project = Project()) project->SetDiscCapacity(m_capacity);
  DiscTypeChoice().index = m_type;
  ShowSizeBar();
}

// Takes over the size held in the shared choice without asking the recorder. The first `count`
// table rows are listed again, with the count clamped to the table. An index outside them selects
// nothing and leaves m_type and m_capacity as they were.
void CCommonArea::RestoreDiscTypeChoice() {
  if (!m_types) return;
  m_types->ResetContent();
  const int count = std::clamp(DiscTypeChoice().count, 0, kDiscSizeRows);
  for (int row = 0; row < count; ++row) AddSizeRow(*m_types, row);
  const int index = DiscTypeChoice().index;
  if (index >= 0 && index < count) {
    m_types->SetCurSel(FindValue(*m_types, index));
    m_type = index;
    m_capacity = DiscSizeTable[index].capacityMb;
  }
  ShowSizeBar();
}

// Moves only the list's selection to match the device manager; the disc is not read. A current
// recorder without an item leaves the selection alone.
void CCommonArea::SelectCurrentRecorder() {
  IBurnDeviceManager* devices = Devices();
  if (!devices || !m_recorders) return;
  const int item = FindValue(*m_recorders, devices->GetCurrentRecorder());
  if (item >= 0) m_recorders->SetCurSel(item);
}

// Recomputes the free space from the project, the disc if one can be read, and the chosen size.
// Every path that changes m_type ends here or must be followed by a call that does, or the bar
// would show the old size.
void CCommonArea::ShowSizeBar() {
  IBurnProject* project = Project();
  if (!m_bar || !project) return;
  IBurnDeviceManager* devices = Devices();
  DiscInfo disc;
  const bool hasDisc = devices && devices->GetDiscInfo(devices->GetCurrentRecorder(), &disc);
  const FreeSpace space = ComputeFreeSpace(*project, hasDisc ? &disc : nullptr, m_type);
  ShowFreeSpace(*m_bar, space);
  // Only stored here; OnPaint draws it, which is why its place is invalidated next.
  m_sizeText = space.text;
  RECT place{};
  if (GetSafeHwnd() && GetLayout().FindRect("Rect_Size", &place)) InvalidateRect(&place, TRUE);
}
