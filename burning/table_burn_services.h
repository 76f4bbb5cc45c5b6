#pragma once
// CTableBurnServices: the burn services over a table of recorders, each
// with the disc in it, a disc project whose figures are set from outside,
// and a burn manager window that counts its calls. The program runs on it
// with the image recorder alone until the burn manager exists; tests fill
// the table.
//
// Plain C++; UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "burning/burn_services.h"

struct TableRecorder {
  RecorderInfo info;
  bool writer = false;
  bool dvdWriter = false;
  bool doubleLayerWriter = false;
  // The record reads (false: GetRecorderInfo fails).
  bool readable = true;
  // The disc in the drive, when one can be read.
  std::optional<DiscInfo> disc;
};

// A recorder record with drive letter and names, writing the media bits.
TableRecorder MakeTableRecorder(char driveLetter, std::uint32_t writableMask, std::string vendor, std::string model);
// The image recorder: recorder 0, no drive letter, not a writer.
TableRecorder MakeImageRecorder();

class CTableBurnProject : public IBurnProject {
 public:
  int GetKind() const override { return kind; }
  std::int64_t GetSizeInSectors() const override { return sectors; }
  int GetImportedSession() const override { return importedSession; }
  int CheckContent() const override { return content; }
  // Discs = floor(size / capacity) + 1 (the size in 2048-byte sectors made
  // megabytes); the free amount becomes what the last disc leaves.
  int SplitAcrossDiscs(std::uint32_t capacityMb, float* freeMb) override;
  void SetDiscCapacity(std::uint32_t capacityMb) override { capacities.push_back(capacityMb); }

  int kind = kBurnKindData;
  std::int64_t sectors = 0;
  int importedSession = 0;
  int content = -1;
  std::vector<std::uint32_t> capacities;
  std::vector<std::uint32_t> splits;
};

class CTableBurnManagerView : public IBurnManagerView {
 public:
  void ShowViews(int flag) override { shownViews.push_back(flag); }
  void RefreshDisc() override { ++discRefreshes; }

  std::vector<int> shownViews;
  int discRefreshes = 0;
};

class CTableBurnServices : public IBurnServices, public IBurnDeviceManager {
 public:
  // The image recorder alone.
  CTableBurnServices();
  explicit CTableBurnServices(std::vector<TableRecorder> recorders);

  // ---- IBurnServices ------------------------------------------------------------------
  IBurnDeviceManager& GetDeviceManager() override { return *this; }
  IBurnProject* GetProject() override { return m_project.get(); }
  IBurnManagerView* GetManagerView() override { return &m_view; }
  bool IsBurningInProgress() const override { return m_burning; }

  // ---- IBurnDeviceManager -------------------------------------------------------------
  void EnumRecorders() override { ++m_enumerations; }
  int GetRecorderCount() const override { return static_cast<int>(m_recorders.size()); }
  bool GetRecorderInfo(int index, RecorderInfo* info) const override;
  bool IsWriter(int index) const override;
  bool HasDriveLetter(int index) const override;
  int SelectRecorder(int index) override;
  int GetCurrentRecorder() const override { return m_current; }
  bool GetDiscInfo(int index, DiscInfo* info) const override;
  bool IsDvdWriter(int index) const override;
  bool IsDoubleLayerWriter(int index) const override;
  int RefreshAll() override { return 1; }
  void EjectDisc(bool open) override;

  // ---- the table ----------------------------------------------------------------------
  std::vector<TableRecorder>& GetRecorders() { return m_recorders; }
  // A project of the kind the disc task of the project type writes (a
  // blank project, nothing to write); other types remove the project.
  void SetProjectType(int projectType);
  // The project, made when there is none.
  CTableBurnProject& GetTableProject();
  void RemoveProject() { m_project.reset(); }
  CTableBurnManagerView& GetTableView() { return m_view; }
  void SetBurning(bool burning) { m_burning = burning; }
  int GetEnumerationCount() const { return m_enumerations; }
  int GetEjectCount() const { return m_ejects; }

 private:
  const TableRecorder* Find(int index) const;

  std::vector<TableRecorder> m_recorders;
  int m_current = kImageRecorder;
  std::unique_ptr<CTableBurnProject> m_project;
  CTableBurnManagerView m_view;
  bool m_burning = false;
  int m_enumerations = 0;
  int m_ejects = 0;
};

// The project kind of a disc task's project type; 0 for other types.
int BurnKindOfProjectType(int projectType);
