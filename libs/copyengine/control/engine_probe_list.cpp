// The engine classes the copy control probes, in their fixed order (audio
// CD, disc image, DVD-Video, DVD-VR, VCD/SVCD). Each engine joins this list,
// at its place, when it is built.
#include "libs/copyengine/cd/cd_copy_engine.h"
#include "libs/copyengine/cd/image_copy_engine.h"
#include "libs/copyengine/cd/vcd_copy_engine.h"
#include "libs/copyengine/control/tamsik_control.h"
#include "libs/copyengine/dvdvideo/dvdvideo_copy_engine.h"
#include "libs/copyengine/dvdvr/engine/dvdvr_copy_engine.h"

std::vector<CopyEngineMaker> TamsikEngineProbeList() {
  return {
      [] { return std::unique_ptr<CCopyEngine>(new CCDCopyEngine()); },        // audio CD
      [] { return std::unique_ptr<CCopyEngine>(new CImageCopyEngine()); },     // disc image
      [] { return std::unique_ptr<CCopyEngine>(new CDVDVideoCopyEngine()); },  // DVD-Video
      [] { return std::unique_ptr<CCopyEngine>(new CDVDVRCopyEngine()); },     // DVD-VR
      [] { return std::unique_ptr<CCopyEngine>(new CVCDCopyEngine()); },       // VCD/SVCD
  };
}
