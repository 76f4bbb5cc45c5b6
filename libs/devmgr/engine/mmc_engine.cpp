/*
 * Keeps the list of drives found by the last refresh and hands out shared drive objects from it.
 * Refresh picks a source, opens a transport per drive, asks for its identity and stores the
 * result; lookups only read that stored list. One mutex guards the list and the choice of source.
 */
#include "libs/devmgr/engine/mmc_engine.h"

#include <dlfcn.h>


#include "libs/devmgr/system_drive_source.h"

CMmcEngine& CMmcEngine::Instance() {
  static CMmcEngine engine;
  return engine;
}

void CMmcEngine::SetSource(IMmcDriveSource* source) {
  std::lock_guard lock(m_mutex);
  m_override = source;
  // Callers that still hold a drive keep it alive through their shared pointer.
  m_drives.clear();
}

// Must be called with m_mutex held. The program's hook is asked each time, and the system source
// is created only once, when first needed.
IMmcDriveSource* CMmcEngine::Source() {
  if (m_override) return m_override;
  if (const auto hook = reinterpret_cast<MmcDriveSourceFn>(dlsym(RTLD_DEFAULT, "CorvalaMmcDriveSource"))) {
    if (IMmcDriveSource* source = hook()) return source;
  }
  if (!m_system) m_system = CreateSystemDriveSource();
  return m_system.get();
}

std::vector<EngineDrive> CMmcEngine::Refresh() {
  std::lock_guard lock(m_mutex);
  IMmcDriveSource* source = Source();
  std::vector<EngineDrive> drives;
  const int count = source->DriveCount();
  for (int i = 0; i < count; ++i) {
    EngineDrive entry;
    if (!source->Drive(i, &entry.info)) continue;
    // Ensures the node string is terminated whatever the source wrote.
    entry.info.node[sizeof(entry.info.node) - 1] = 0;
    if (IMmcTransport* transport = source->OpenTransport(i)) {
      // The drive takes ownership of the raw transport pointer.
      entry.drive = std::make_shared<CMmcDrive>(std::unique_ptr<IMmcTransport>(transport));
    }
    std::string product;
    if (entry.drive) {
      if (const auto inquiry = entry.drive->Inquiry()) {
        product = inquiry->vendor + " " + inquiry->product + " " + inquiry->revision;
      }
    }
    if (entry.info.letter >= 'A' && entry.info.letter <= 'Z') {
      entry.name = std::string("<") + static_cast<char>(entry.info.letter) + ":> " + product;
    } else {
      // Values outside A-Z become 0, meaning no letter.
      entry.info.letter = 0;
      entry.name = product;
    }
    drives.push_back(std::move(entry));
  }
  m_drives = drives;
  return drives;
}

std::shared_ptr<CMmcDrive> CMmcEngine::DriveByLetter(int letter) {
  std::lock_guard lock(m_mutex);
  if (letter >= 'a' && letter <= 'z') letter -= 'a' - 'A';
  for (const EngineDrive& d : m_drives) {
    if (d.info.letter == letter) return d.drive;
  }
  return nullptr;
}

std::shared_ptr<CMmcDrive> CMmcEngine::DriveAt(int index) {
  std::lock_guard lock(m_mutex);
  if (index < 0 || static_cast<std::size_t>(index) >= m_drives.size()) return nullptr;
  return m_drives[static_cast<std::size_t>(index)].drive;
}

int CMmcEngine::DriveCount() {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_drives.size());
}

IUnknown* CMmcEngine::SourceRecorderControl() {
  std::lock_guard lock(m_mutex);
  return Source()->CreateRecorderControl();
}
