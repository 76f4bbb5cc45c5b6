/*
 * Keeps the recorder combo, the disc type combo, the space bar and the Write button in step with
 * the device manager and the current project. A new recorder is selected first, then its disc is
 * read to preselect a type, the type rows are filled and the free space is drawn. Combo items
 * carry a recorder index or table row as their value, because left-out entries make positions
 * differ from indexes. The chosen type goes to DiscTypeChoice, from which other instances start
 * and RefillDiscTypeCombo reads it back.
 */
#include "burning/manager/output/output_device_ctrl.h"

#include <cstdio>

#include "burning/disc_size_table.h"
#include "burning/manager/output/free_space.h"
#include "burning/space_bar.h"
#include "imaging/model/image_buffer.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/graph_button.h"

namespace {

constexpr unsigned kImageRecorderTextId = 17056;

bool OffersDvd(int kind) {
  return kind == kBurnKindData || kind == kBurnKindBootable || kind == kBurnKindMpv || kind == kBurnKindMp3 ||
         kind == kBurnKindWma;
}

bool IsCdOnlyKind(int kind) {
  return kind == kBurnKindAudioCd || kind == kBurnKindMixedMode || kind == kBurnKindEnhancedCd ||
         kind == kBurnKindHighMat;
}

// `text`: the row's own text when empty.
void AddTypeRow(CGraphCombo& combo, int row, const std::string& text = {}) {
  combo.SetItemValue(combo.AddItem(nullptr, text.empty() ? LoadResString(DiscSizeTable[row].comboTextId) : text), row);
}

// A disc holds less than its type's row says when it falls short of the
// row's size by more than 1% (a real 80-minute CD holds 702.8 of the row's
// 703 MB). CD rows count megabytes of 1,048,576 bytes, DVD and Blu-ray rows
// of 1,000,000, as the rows' own figures do.
bool SmallerThanRow(std::uint32_t sectors, int row) {
  // Both sides are multiplied out so the 1% test needs no fractions: for the 703 MB row the limit
  // is 695.97 MB, and 300,000 sectors (585.9 MB) fall below it. 64 bits are needed, since the byte
  // count passes 32 bits from 2,097,152 sectors on.
  const std::uint64_t bytes = static_cast<std::uint64_t>(sectors) * 2048;
  const std::uint64_t unit = row < kCdDiscSizeRows ? 1048576 : 1000000;
  return bytes * 100 < static_cast<std::uint64_t>(DiscSizeTable[row].capacityMb) * unit * 99;
}

int FindValue(const CGraphCombo& combo, int value) {
  for (int i = 0; i < combo.GetCount(); ++i) {
    if (combo.GetItemValue(i) == value) return i;
  }
  return -1;
}

}  // namespace

COutputDeviceCtrl::COutputDeviceCtrl(IBurnServices& burn, CGraphCombo* recorders, CGraphCombo* types, CSpaceBar* bar,
                                     CGraphButton* write)
    : m_burn(burn),
      m_recorders(recorders),
      m_types(types),
      m_bar(bar),
      m_write(write),
      m_typeIndex(DiscTypeChoice().index) {
  // Gives the project the capacity of the shared type at once; a selection already present in the
  // type combo takes precedence over the shared index.
  UpdateCapacity();
}

int COutputDeviceCtrl::ProjectKind() const {
  IBurnProject* project = m_burn.GetProject();
  return project ? project->GetKind() : 0;
}

void COutputDeviceCtrl::SetTypeIndex(int index) {
  m_typeIndex = index;
  // An index outside the rows in use is still stored, but the capacity keeps its last value.
  if (index >= 0 && index < kDiscTypeRowsInUse) m_capacity = static_cast<int>(DiscSizeTable[index].capacityMb);
}

int COutputDeviceCtrl::FillRecorderCombo() {
  if (!m_recorders) return 1;
  IBurnDeviceManager& devices = m_burn.GetDeviceManager();
  m_recorders->ResetContent();
  bool selected = false;
  int recorders = 0;
  RecorderInfo info;
  // Indexes are asked for until the manager has no more. The count includes recorders that get no
  // row, such as a writer without a drive letter.
  for (int index = 0; devices.GetRecorderInfo(index, &info); ++index) {
    ++recorders;
    int item = -1;
    if (devices.IsWriter(index) && devices.HasDriveLetter(index)) {
      char text[600] = {};
      std::snprintf(text, sizeof(text), "%c: %s %s", info.driveLetter, info.vendor.c_str(), info.model.c_str());
      item = m_recorders->AddItem(nullptr, text);
    } else if (index == kImageRecorder) {
      item = m_recorders->AddItem(nullptr, LoadResString(kImageRecorderTextId));
    }
    if (item < 0) continue;
    m_recorders->SetItemValue(item, index);
    if (index == devices.GetCurrentRecorder() && !selected) {
      selected = true;
      devices.SelectRecorder(index);
      m_recorders->SetCurSel(item);
    }
  }
  // When the current recorder has no row, the second row is taken if there are at least two
  // recorders and two rows, otherwise the first. This moves the combo only; ApplyRecorder passes
  // the choice to the device manager.
  if (!selected && m_recorders->GetCount() > 0) m_recorders->SetCurSel(recorders < 2 || m_recorders->GetCount() < 2 ? 0 : 1);
  if (m_recorders->GetCurSel() >= 0) m_recorderIndex = m_recorders->GetItemValue(m_recorders->GetCurSel());
  return 1;
}

// Picks the type from the disc if one can be read, otherwise from what the recorder can write. A
// recorder without information leaves the earlier type, row and size as they were.
void COutputDeviceCtrl::DetectDiscType() {
  IBurnDeviceManager& devices = m_burn.GetDeviceManager();
  const int current = devices.GetCurrentRecorder();
  RecorderInfo recorder;
  if (!devices.GetRecorderInfo(current, &recorder)) return;
  int index = m_typeIndex;
  DiscInfo disc;
  m_discRow = -1;
  m_discSectors = 0;
  if (devices.GetDiscInfo(current, &disc)) {
    if (disc.layerCount == 2) {
      index = kDiscTypeDvdDoubleLayer;
    } else if (IsCdMedia(disc.mediaType)) {
      // Two sectors of 2,048 bytes make 4 KB, so the sum is sectors times 2 over 1024 with the
      // rest dropped: 360,000 sectors give 703.
      index = CapacityIndexFromMB(disc.capacitySectors * 2 / 1024);
    } else {
      index = IsDvdClassMedia(recorder.writableMask) ? kDiscTypeDvd : kDiscType80Min;
    }
    // The row that stands for the disc in the recorder (a CD's row for a CD,
    // a DVD's for a DVD).
    const bool cdRow = index < kCdDiscSizeRows;
    if (disc.capacitySectors > 0 && cdRow == IsCdMedia(disc.mediaType)) {
      m_discRow = index;
      m_discSectors = disc.capacitySectors;
    }
  } else if (!IsDvdClassMedia(recorder.writableMask)) {
    index = kDiscType80Min;
  } else {
    index = devices.IsDoubleLayerWriter(current) ? kDiscTypeDvdDoubleLayer : kDiscTypeDvd;
  }
  const int kind = ProjectKind();
  const bool cdOnly = IsCdOnlyKind(kind);
  // CD-only projects cannot take the DVD and Blu-ray rows 4 to 7, so they fall back to the
  // 80-minute CD.
  if (cdOnly && index >= 4 && index <= 7) index = kDiscType80Min;
  // If the project's kind moved the type away from the disc's row, the disc must not lend its size
  // to any row text.
  if (index != m_discRow) m_discRow = -1;
  if (m_bar) m_bar->SetUnitFlag(cdOnly ? 0 : 1);
  SetTypeIndex(index);
}

std::string COutputDeviceCtrl::RowText(int row) const {
  if (row != m_discRow || !SmallerThanRow(m_discSectors, row)) return {};
  // The disc's own size, in the megabytes the space bar counts it in.
  char text[32] = {};
  std::snprintf(text, sizeof(text), "%u MB", m_discSectors * 2 / 1024);
  return text;
}

void COutputDeviceCtrl::FillDiscTypeCombo() {
  // Detection comes first because RowText and the preselection below use its results. It runs
  // without a type combo too, since the shared index is set at the end.
  DetectDiscType();
  if (m_types) {
    m_types->ResetContent();
    if (!m_recorders || m_recorders->GetCount() == 0) {
      m_types->EnableWindow(FALSE);
    } else {
      m_types->EnableWindow(TRUE);
      for (int row = 0; row < kCdDiscSizeRows; ++row) AddTypeRow(*m_types, row, RowText(row));
      const int kind = ProjectKind();
      if (OffersDvd(kind)) {
        IBurnDeviceManager& devices = m_burn.GetDeviceManager();
        const int current = devices.GetCurrentRecorder();
        if (devices.IsDvdWriter(current)) AddTypeRow(*m_types, kDiscTypeDvd, RowText(kDiscTypeDvd));
        if (devices.IsDoubleLayerWriter(current)) {
          AddTypeRow(*m_types, kDiscTypeDvdDoubleLayer, RowText(kDiscTypeDvdDoubleLayer));
        } else if (m_typeIndex == kDiscTypeDvdDoubleLayer) {
          // A two-layer disc can preselect the double-layer row on a recorder that cannot write
          // one. That row is not in the combo then, so the type drops to the single-layer DVD.
          SetTypeIndex(kDiscTypeDvd);
        }
        // RefillDiscTypeCombo later rebuilds rows 0 up to this count.
        DiscTypeChoice().count = m_types->GetCount();
      }
      if (m_typeIndex >= 0 && m_typeIndex < kDiscTypeRowsInUse) m_types->SetCurSel(FindValue(*m_types, m_typeIndex));
    }
  }
  DiscTypeChoice().index = m_typeIndex;
}

void COutputDeviceCtrl::UpdateCapacity() {
  int index = m_typeIndex;
  if (m_types && m_types->GetCurSel() >= 0) index = m_types->GetItemValue(m_types->GetCurSel());
  if (index >= 0 && index < kDiscTypeRowsInUse) SetTypeIndex(index);
  // The project gets the capacity even if no valid row was found; it is then the last one set.
  if (IBurnProject* project = m_burn.GetProject()) project->SetDiscCapacity(static_cast<std::uint32_t>(m_capacity));
}

void COutputDeviceCtrl::ApplyRecorder() {
  if (!m_recorders || m_recorders->GetCurSel() < 0) return;
  m_burn.GetDeviceManager().SelectRecorder(m_recorders->GetItemValue(m_recorders->GetCurSel()));
}

void COutputDeviceCtrl::OnRecorderChanged() {
  if (!m_recorders || m_recorders->GetCurSel() < 0) return;
  m_recorderIndex = m_recorders->GetItemValue(m_recorders->GetCurSel());
  // The recorder must be selected before the types are filled, because detection asks the device
  // manager for the current recorder's disc.
  m_burn.GetDeviceManager().SelectRecorder(m_recorderIndex);
  FillDiscTypeCombo();
  DrawFreeSpace();
}

void COutputDeviceCtrl::OnDiscTypeChanged() {
  UpdateCapacity();
  if (m_types && m_types->GetCurSel() >= 0) m_typeIndex = m_types->GetItemValue(m_types->GetCurSel());
  DiscTypeChoice().index = m_typeIndex;
  DrawFreeSpace();
}

// Takes over a choice made elsewhere without reading the disc again; the row texts rest on this
// controller's last detection.
void COutputDeviceCtrl::RefillDiscTypeCombo() {
  if (m_recorders) {
    const int item = FindValue(*m_recorders, m_burn.GetDeviceManager().GetCurrentRecorder());
    if (item >= 0) m_recorders->SetCurSel(item);
  }
  if (!m_types) return;
  m_types->ResetContent();
  const int count = DiscTypeChoice().count < kDiscSizeRows ? DiscTypeChoice().count : kDiscSizeRows;
  for (int row = 0; row < count; ++row) AddTypeRow(*m_types, row, RowText(row));
  const int index = DiscTypeChoice().index;
  if (index >= 0 && index < count) {
    m_types->SetCurSel(FindValue(*m_types, index));
    SetTypeIndex(index);
  }
  DrawFreeSpace();
}

void COutputDeviceCtrl::DrawFreeSpace() {
  IBurnProject* project = m_burn.GetProject();
  // Without a bar or a project nothing is touched, the stored text and the Write button included.
  if (!m_bar || !project) return;
  IBurnDeviceManager& devices = m_burn.GetDeviceManager();
  DiscInfo disc;
  const bool hasDisc = devices.GetDiscInfo(devices.GetCurrentRecorder(), &disc);
  const FreeSpace space = ComputeFreeSpace(*project, hasDisc ? &disc : nullptr, m_typeIndex);
  ShowFreeSpace(*m_bar, space);
  m_freeText = space.text;
  if (m_write) m_write->SetEnabled(project->CheckContent() >= 0 ? TRUE : FALSE, TRUE);
}

int COutputDeviceCtrl::SplitProject(float* capacityMb, float* freeMb) {
  IBurnProject* project = m_burn.GetProject();
  if (!project || project->GetImportedSession() != 0 || project->GetKind() != kBurnKindData) return 1;
  // Refreshes m_capacity first, as it is the disc size used when the caller passes no capacity.
  UpdateCapacity();
  return project->SplitAcrossDiscs(static_cast<std::uint32_t>(capacityMb ? *capacityMb : m_capacity), freeMb);
}
