#pragma once
// CBurnManager: the single owner of what a disc write needs: the recorder
// and disc tables (CBurnDeviceManager) and the settings of the next write
// (CBurnOptions). It is the program's burn services (IBurnServices). The
// disc project and the burn manager window's calls are served by the table
// stand-in until the project model exists.
//
// Plain C++; UI thread only.

#include <memory>

#include "burning/burn_services.h"
#include "burning/jobs/burn_device_manager.h"
#include "burning/jobs/burn_options.h"
#include "burning/table_burn_services.h"

class CBurnManager : public IBurnServices {
 public:
  CBurnManager() = default;
  ~CBurnManager() override = default;
  CBurnManager(const CBurnManager&) = delete;
  CBurnManager& operator=(const CBurnManager&) = delete;

  // Deletes the members and makes them anew: an empty project, the device
  // manager and the options.
  void CreateMembers();
  CBurnDeviceManager* GetDevices() { return m_devices.get(); }
  CBurnOptions* GetOptions() { return m_options.get(); }
  // The project and manager window stand-in (the project of the running task).
  CTableBurnServices& GetProjectStandIn() { return m_standIn; }
  void SetBurning(bool burning) { m_standIn.SetBurning(burning); }

  // ---- IBurnServices --------------------------------------------------------------------
  IBurnDeviceManager& GetDeviceManager() override;
  IBurnProject* GetProject() override { return m_standIn.GetProject(); }
  IBurnManagerView* GetManagerView() override { return m_standIn.GetManagerView(); }
  bool IsBurningInProgress() const override { return m_standIn.IsBurningInProgress(); }

 private:
  CTableBurnServices m_standIn;
  std::unique_ptr<CBurnDeviceManager> m_devices;
  std::unique_ptr<CBurnOptions> m_options;
};
