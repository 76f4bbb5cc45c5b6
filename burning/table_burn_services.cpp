/*
 * Answers the burn interfaces from a table of recorders held in memory, without touching a drive.
 * Queries by index go through Find, so an index outside the table yields false, and actions such
 * as ejecting are only counted. SetProjectType maps a project type to a burn kind and replaces or
 * removes the one project that GetProject hands out.
 */
#include "burning/table_burn_services.h"

#include <utility>

TableRecorder MakeTableRecorder(char driveLetter, std::uint32_t writableMask, std::string vendor, std::string model) {
  TableRecorder recorder;
  recorder.info.driveLetter = driveLetter;
  recorder.info.writableMask = writableMask;
  recorder.info.vendor = std::move(vendor);
  recorder.info.model = std::move(model);
  recorder.writer = writableMask != 0;
  // Both writer flags follow from the mask, so a mask of 0 makes a recorder that writes nothing.
  recorder.dvdWriter = IsDvdClassMedia(writableMask);
  return recorder;
}

TableRecorder MakeImageRecorder() {
  TableRecorder recorder;
  recorder.info.vendor = "Image";
  recorder.info.model = "Recorder";
  return recorder;
}

// 512000 sectors are 1000 MB; at 700 MB a disc that makes 1000 / 700 + 1 = 2 discs with 400 MB
// free. A capacity of 0 gives 1 and leaves freeMb as it was, but is still recorded in splits.
int CTableBurnProject::SplitAcrossDiscs(std::uint32_t capacityMb, float* freeMb) {
  splits.push_back(capacityMb);
  if (capacityMb == 0) return 1;
  const std::int64_t sizeMb = sectors * 2048 / 1048576;
  const std::int64_t discs = sizeMb / capacityMb + 1;
  if (freeMb) *freeMb = static_cast<float>(discs * capacityMb - sizeMb);
  return static_cast<int>(discs);
}

CTableBurnServices::CTableBurnServices() : CTableBurnServices(std::vector<TableRecorder>{MakeImageRecorder()}) {}

CTableBurnServices::CTableBurnServices(std::vector<TableRecorder> recorders) : m_recorders(std::move(recorders)) {}

// The pointer goes into the vector, so it holds only until recorders are added or removed through
// GetRecorders.
const TableRecorder* CTableBurnServices::Find(int index) const {
  if (index < 0 || index >= static_cast<int>(m_recorders.size())) return nullptr;
  return &m_recorders[static_cast<std::size_t>(index)];
}

bool CTableBurnServices::GetRecorderInfo(int index, RecorderInfo* info) const {
  const TableRecorder* recorder = Find(index);
  if (!recorder || !recorder->readable) return false;
  if (info) {
    *info = recorder->info;
    // Presence follows the disc entry and overrides whatever the stored record says.
    info->discPresent = recorder->disc.has_value();
  }
  return true;
}

bool CTableBurnServices::IsWriter(int index) const {
  const TableRecorder* recorder = Find(index);
  return recorder && recorder->writer;
}

bool CTableBurnServices::HasDriveLetter(int index) const {
  const TableRecorder* recorder = Find(index);
  return recorder && recorder->info.driveLetter != 0;
}

// 1 only when the selection really changes; an unknown index or the current one gives 0.
int CTableBurnServices::SelectRecorder(int index) {
  if (!Find(index) || index == m_current) return 0;
  m_current = index;
  return 1;
}

bool CTableBurnServices::GetDiscInfo(int index, DiscInfo* info) const {
  const TableRecorder* recorder = Find(index);
  if (!recorder || !recorder->disc) return false;
  if (info) *info = *recorder->disc;
  return true;
}

bool CTableBurnServices::IsDvdWriter(int index) const {
  const TableRecorder* recorder = Find(index);
  return recorder && recorder->dvdWriter;
}

bool CTableBurnServices::IsDoubleLayerWriter(int index) const {
  const TableRecorder* recorder = Find(index);
  return recorder && recorder->doubleLayerWriter;
}

void CTableBurnServices::EjectDisc(bool open) {
  if (m_current == kImageRecorder || !open) return;
  ++m_ejects;
}

CTableBurnProject& CTableBurnServices::GetTableProject() {
  if (!m_project) m_project = std::make_unique<CTableBurnProject>();
  return *m_project;
}

// The old project is destroyed in either case, so pointers taken from GetProject before this call
// are no longer valid.
void CTableBurnServices::SetProjectType(int projectType) {
  const int kind = BurnKindOfProjectType(projectType);
  if (kind == 0) {
    m_project.reset();
    return;
  }
  m_project = std::make_unique<CTableBurnProject>();
  m_project->kind = kind;
}

int BurnKindOfProjectType(int projectType) {
  switch (projectType) {
    case 33: return kBurnKindAudioCd;
    case 34: return kBurnKindMp3;
    case 35: return kBurnKindWma;
    case 37: return kBurnKindData;
    case 193: return kBurnKindEnhancedCd;
    case 194: return kBurnKindMixedMode;
    case 195: return kBurnKindMpv;
    case 196: return kBurnKindHighMat;
    case 197: return kBurnKindBootable;
    default: return 0;
  }
}
