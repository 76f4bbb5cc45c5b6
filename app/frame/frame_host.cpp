#include "app/frame/frame_host.h"

CFrameHostState::CFrameHostState()
    : moduleOrder{kModuleBitPhoto, kModuleBitVideo,    kModuleBitMusic,  kModuleBitDocument,
                  kModuleBitData,  kModuleBitInternet, kModuleBitCapture} {}
