/*
 * Gives the jobs their common footing: the engine is fetched once through the manager's devices,
 * held as a reference until the job is destroyed, and given the file date. ApplyFileDate calls the
 * engine without testing it, so AcquireEngine must have succeeded before.
 */
#include "burning/jobs/burn_job.h"

#include <ctime>

#include "burning/jobs/burn_manager.h"

CBurnJob::~CBurnJob() {
  if (m_engine) m_engine->Release();
}

HRESULT CBurnJob::AcquireEngine() {
  if (m_engine) return S_OK;
  CBurnDeviceManager* devices = m_manager.GetDevices();
  if (!devices) return E_FAIL;
  ITallyra* engine = nullptr;
  if (FAILED(devices->GetEngine(&engine)) || !engine) return E_FAIL;
  m_engine = engine;
  return S_OK;
}

std::uint32_t CBurnJob::DeviceKey() const {
  CBurnDeviceManager* devices = m_manager.GetDevices();
  if (!devices) return 0;
  RecorderRecord record{};
  devices->GetRecorderInfo(devices->GetCurrentRecorder(), &record);
  return record.key;
}

CBurnProject& CBurnJob::Project() const { return *m_manager.GetBurnProject(); }

HRESULT CBurnJob::ApplyFileDate() {
  int date[6] = {-1, -1, -1, -1, -1, -1};
  if (Project().GetDateMode() == 1) {
    std::tm now{};
    // When the clock cannot be read, all six values stay -1 and go to the engine like that.
    if (m_manager.ReadClock(&now)) {
      date[0] = now.tm_year + 1900;
      date[1] = now.tm_mon + 1;
      date[2] = now.tm_mday;
      date[3] = now.tm_hour;
      date[4] = now.tm_min;
      date[5] = now.tm_sec;
    }
  } else {
    Project().GetSpecifiedDate(date);
  }
  return m_engine->SetFileDate(date[0], date[1], date[2], date[3], date[4], date[5]);
}
