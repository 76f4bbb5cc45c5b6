/*
 * Gives the host interface its defaults and implements an in-memory host that owns at most one
 * detection manager and counts its creations and deletions.
 */
#include "app/frame/frame_host.h"

#include "import/detect/media_detect_manager.h"
#include "platform/session/system_events.h"

std::unique_ptr<CSystemEvents> IFrameHost::CreateSystemEvents() { return nullptr; }

bool IFrameHost::IsScanRunning() const {
  CMediaDetectManager* manager = GetMediaDetectManager();
  return manager != nullptr && manager->IsScanRunning();
}

CFrameHostState::CFrameHostState()
    : moduleOrder{kModuleBitPhoto, kModuleBitVideo,    kModuleBitMusic,  kModuleBitDocument,
                  kModuleBitData,  kModuleBitInternet, kModuleBitCapture} {}

// Members declared after detect would otherwise be destroyed before it, so the manager is ended
// here while they still exist.
CFrameHostState::~CFrameHostState() { detect.reset(); }

CMediaDetectManager* CFrameHostState::CreateMediaDetectManager() {
  if (!detect && detectFactory) {
    detect = detectFactory();
    if (detect) ++detectsCreated;
  }
  return detect.get();
}

void CFrameHostState::DeleteMediaDetectManager() {
  if (!detect) return;
  detect.reset();
  ++detectsDeleted;
}

void CFrameHostState::PauseMediaDetection(bool pause) {
  // The request is recorded even when there is no manager to pause.
  pauses.push_back(pause);
  if (detect) detect->PauseScan(pause);
}

std::unique_ptr<CSystemEvents> CFrameHostState::CreateSystemEvents() { return std::make_unique<CSystemEvents>(); }
