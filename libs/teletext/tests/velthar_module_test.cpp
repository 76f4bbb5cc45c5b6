// The teletext library as a module of the program: it defines nothing of
// the window layer (the program's serves it), exports the classes and
// functions its hosts use, and binds the teletext window to its engine.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "idl/vbi_decoder.h"
#include "libs/teletext/ttx_c_api.h"
#include "libs/teletext/windows/teletext_wnd.h"
#include "libs/teletext/tests/fake_vbi_decoder.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace velthar_module_test {

// The symbols `nm` lists for a file: every defined one, or the strong
// global ones (code and data, not the template and inline copies every
// user of a header has).
std::set<std::string> DefinedSymbols(const std::string& path, bool globalOnly) {
  const std::string command =
      std::string("nm --defined-only ") + (globalOnly ? "-g " : "") + "'" + path + "' 2>/dev/null";
  std::set<std::string> symbols;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return symbols;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (!(fields >> address >> type >> name)) continue;
    if (globalOnly && type != "T" && type != "D" && type != "B" && type != "R") continue;
    symbols.insert(name);
  }
  pclose(pipe);
  return symbols;
}

TEST(VeltharModuleTest, DefinesNoSymbolOfTheWindowLayer) {
  const std::set<std::string> library = DefinedSymbols(VELTHAR_LIBRARY, false);
  ASSERT_GT(library.size(), 1000u);
  std::size_t checked = 0;
  for (const char* archive : {UI_WINDOW_ARCHIVE, UI_GDI_ARCHIVE, UI_DISPLAY_ARCHIVE, UI_CONTROLS_ARCHIVE}) {
    const std::set<std::string> layer = DefinedSymbols(archive, true);
    ASSERT_FALSE(layer.empty()) << archive;
    for (const std::string& symbol : layer) {
      EXPECT_EQ(library.count(symbol), 0u) << symbol << " of " << archive;
    }
    checked += layer.size();
  }
  EXPECT_GT(checked, 100u);
}

TEST(VeltharModuleTest, ExportsTheHostsFunctionsAndClasses) {
  void* library = dlopen(VELTHAR_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "the test links the library";
  const char* present[] = {
      "TT_Init", "TT_DecodeVBI", "EPGDB_Init", "EPGDB_GetEPGMJD",
      "_Z15TT_CallbackDatajtP9tTextpagePvi",  // decorated: C++ linkage with its argument types
      "_Z11TT_EPG_Initv", "_Z11TT_DSP_Holdb",
      "_ZTV15CTtxDataProcess", "_ZTI15CTtxDataProcess", "_ZTV12CTeletextEPG", "_ZTI12CTeletextEPG",
      "_ZTV10CVBIFeeder", "_ZTV12CTeletextWnd", "_ZTV7CEPGMJD", "_ZTV15CEPGProgramming",
      "_ZN12CTeletextEPG11TtxEPG_InitEP7CWindowRK4RECTP13IGraphBuilderbb",
  };
  for (const char* name : present) EXPECT_NE(dlsym(library, name), nullptr) << name;
  // The parts stay inside.
  const char* absent[] = {"_ZN10CTtxEngine5StartEv", "_ZN10CTtxPageDB8NavigateEii", "_Z19ForwardDecoderEventjtmml"};
  for (const char* name : absent) EXPECT_EQ(dlsym(library, name), nullptr) << name;
  dlclose(library);
}

TEST(VeltharModuleTest, TeletextWindowDrivesTheLibrarysEngine) {
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 400}));
  CComPtr<IGraphBuilder> graph = velthar_test::MakeGraph();
  ASSERT_TRUE(graph);
  auto* decoder = velthar_test::AddTo<velthar_test::CFakeVbiDecoder>(graph, u"Decoder");
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(TT_SetMode(0), E_FAIL);
  auto* window = new CTeletextWnd();
  ASSERT_TRUE(window->Create(RECT{10, 10, 410, 310}, &parent, graph, true));
  // The window made the process's engine and its display.
  EXPECT_EQ(TT_SetMode(0), S_OK);
  EXPECT_EQ(TT_Navigate(0x100, 0), E_FAIL);  // asked for, not received
  char name[40];
  EXPECT_EQ(window->TTW_GetStationName(name, sizeof name), E_FAIL);
  // The window's end unregisters from the filter in the graph and ends the
  // engine.
  window->DestroyWindow();
  ASSERT_TRUE(PumpUntil([&] { return TT_SetMode(0) == E_FAIL; }));
  ASSERT_FALSE(decoder->registered.empty());
  EXPECT_EQ(decoder->registered.back(), nullptr);
  parent.DestroyWindow();
}

}  // namespace velthar_module_test
