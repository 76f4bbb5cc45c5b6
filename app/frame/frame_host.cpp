#include "app/frame/frame_host.h"

#include "import/detect/media_detect_manager.h"

CFrameHostState::CFrameHostState()
    : moduleOrder{kModuleBitPhoto, kModuleBitVideo,    kModuleBitMusic,  kModuleBitDocument,
                  kModuleBitData,  kModuleBitInternet, kModuleBitCapture} {}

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
  pauses.push_back(pause);
  if (detect) detect->PauseScan(pause);
}
