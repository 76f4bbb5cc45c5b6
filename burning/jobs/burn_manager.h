#pragma once
// CBurnManager: the single owner of what a disc write needs: the recorder
// and disc tables (CBurnDeviceManager) and the settings of the next write
// (CBurnOptions) and the open disc project (CBurnProject). It is the
// program's burn services (IBurnServices); the burn manager window's calls
// are still served by the table stand-in.
//
// Plain C++; UI thread only.

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "burning/burn_services.h"
#include "burning/jobs/burn_device_manager.h"
#include "burning/jobs/burn_job.h"
#include "burning/jobs/burn_options.h"
#include "burning/project/burn_project.h"
#include "burning/table_burn_services.h"

class CBurnManager;

// The open project as the task panel and the write pages see it: sizes
// with the file-system overhead, the spreading over discs.
class CBurnProjectFigures : public IBurnProject {
 public:
  explicit CBurnProjectFigures(CBurnManager& manager) : m_manager(manager) {}
  int GetKind() const override;
  std::int64_t GetSizeInSectors() const override;
  int GetImportedSession() const override;
  int CheckContent() const override;
  int SplitAcrossDiscs(std::uint32_t capacityMb, float* freeMb) override;
  void SetDiscCapacity(std::uint32_t capacityMb) override;

 private:
  CBurnManager& m_manager;
};

class CBurnManager : public IBurnServices {
 public:
  CBurnManager() = default;
  ~CBurnManager() override;
  CBurnManager(const CBurnManager&) = delete;
  CBurnManager& operator=(const CBurnManager&) = delete;

  // Deletes the members and makes them anew: an empty project (kind 0),
  // the device manager and the options.
  void CreateMembers();
  CBurnProject* GetBurnProject() { return m_project.get(); }
  // Deletes the current project and takes the given one.
  void SetProject(std::unique_ptr<CBurnProject> project);
  // A fresh project of a disc task's kind (a data project first, then the
  // kind, as the burn manager window makes it); kind 0 leaves an empty one.
  void NewTaskProject(int kind);
  // Adds the last session of the disc in the drive with the letter `key`
  // to the project. On failure the project is left as it was.
  HRESULT ImportSession(std::uint32_t key, int trackCount);
  // Adds the entries below `parentEntry` (null: the disc's root) as
  // imported children of `parent`.
  HRESULT ImportDirectory(std::uint32_t key, ITallyra* engine, CBurnNode* parent, const TallyraDiscEntry* parentEntry);
  // Deletes the previous job, makes the job of the project's kind and
  // returns its Prepare; E_FAIL and no job for another kind.
  HRESULT CreateJob();
  // CreateJob, then Burn; negative: the burn did not start.
  HRESULT StartBurn();
  // The job's Abort, or 1 without a job.
  int AbortBurn();
  // The job's End, or 1 without a job.
  int EndBurn();
  // CreateJob, then WriteImage (0 ISO, 1 CDI).
  HRESULT WriteImageFile(int format, const std::string& path, int* out);
  CBurnJob* GetJob() { return m_job.get(); }
  // The clock of the current-date mode (tests set a fixed time; false
  // stands for a time that cannot be converted).
  void SetClock(std::function<bool(std::tm*)> clock) { m_clock = std::move(clock); }
  bool ReadClock(std::tm* now) const;

  CBurnDeviceManager* GetDevices() { return m_devices.get(); }
  CBurnOptions* GetOptions() { return m_options.get(); }
  // The project and manager window stand-in (the project of the running task).
  CTableBurnServices& GetProjectStandIn() { return m_standIn; }
  void SetBurning(bool burning) { m_standIn.SetBurning(burning); }

  // ---- IBurnServices --------------------------------------------------------------------
  IBurnDeviceManager& GetDeviceManager() override;
  // The open project while it has a kind.
  IBurnProject* GetProject() override;
  IBurnManagerView* GetManagerView() override { return m_standIn.GetManagerView(); }
  bool IsBurningInProgress() const override { return m_standIn.IsBurningInProgress(); }

 private:
  CTableBurnServices m_standIn;
  std::unique_ptr<CBurnProject> m_project = std::make_unique<CBurnProject>();
  CBurnProjectFigures m_figures{*this};
  std::unique_ptr<CBurnDeviceManager> m_devices;
  std::unique_ptr<CBurnOptions> m_options;
  std::function<bool(std::tm*)> m_clock;
  // Last: a job is gone before the members it uses.
  std::unique_ptr<CBurnJob> m_job;
};
