#include "app/program_servers.h"

#include <filesystem>

#include "idl/dvd_author.h"
#include "idl/grenvik.h"
#include "idl/lodwyn.h"
#include "idl/pellorin.h"
#include "idl/menu_composer.h"
#include "idl/vbi_decoder.h"
#include "idl/wistane.h"
#include "platform/com/activation.h"
#include "platform/graph/graph_interfaces.h"
#include "platform/win/module_path.h"

int RegisterProgramServers(const std::string& programFolder) {
  struct ProgramServer {
    const char* file;
    CLSID probe;
  };
  static const ProgramServer kServers[] = {
      {"lodwyn.so", CLSID_ryxLodwyn},
      // The newest class of the server: a registration made before it came
      // lacks it, so the server registers again and adds it.
      {"filters.so", CLSID_MMSPLITTER},
      {"authoring.so", CLSID_DVDAuthorFilter},
      // The VBI decoder filter the teletext library finds in the TV graph.
      {"sordane.so", CLSID_SordaneVbiDecoder},
      // The VOB transcoder the shrinking DVD-Video copy creates by class id.
      {"wistane.so", CLSID_WistaneCtrl},
      // The menu composer of the DVD-Video copy's title-list menu.
      {"menucomposer.so", CLSID_MenuComposer},
      // The MPV manifest writer the MPV project document creates by class id.
      {"grenvik.so", CLSID_GrenvikImpl},
      // The HighMAT structure writer the HighMAT project document creates.
      {"pellorin.so", CLSID_IPellorin},
  };
  int registered = 0;
  for (const ProgramServer& server : kServers) {
    const std::string path = PathJoin(programFolder, server.file);
    if (!std::filesystem::exists(path)) continue;
    if (EnsureInprocServerRegistered(path, server.probe) == S_OK) ++registered;
  }
  return registered;
}
