#include "burning/jobs/burn_manager.h"

void CBurnManager::CreateMembers() {
  m_standIn.RemoveProject();
  m_devices = std::make_unique<CBurnDeviceManager>();
  m_options = std::make_unique<CBurnOptions>();
}

IBurnDeviceManager& CBurnManager::GetDeviceManager() {
  if (!m_devices) m_devices = std::make_unique<CBurnDeviceManager>();
  return *m_devices;
}
