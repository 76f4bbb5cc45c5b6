// Start-up's registration of the servers that ship beside the program: the
// VBI decoder filter is registered from the program folder once, and a
// later start finds it registered.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/program_servers.h"
#include "idl/menu_composer.h"
#include "idl/vbi_decoder.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/graph/graph_interfaces.h"
#include "platform/registry/registry.h"
#include "testing/build_paths.h"

namespace {

TEST(ProgramServersTest, TheVbiDecoderFilterIsRegisteredFromTheProgramFolder) {
  const std::filesystem::path server = std::filesystem::canonical(CORVALA_SORDANE_SERVER);
  EXPECT_GE(RegisterProgramServers(server.parent_path().string()), 1);
  const std::string key = "CLSID\\" + FormatGuid(CLSID_SordaneVbiDecoder) + "\\InprocServer32";
  EXPECT_EQ(corvala::registry::ReadString(HKEY_CLASSES_ROOT, key.c_str(), ""), server.string());
  // The next start registers nothing again.
  EXPECT_EQ(RegisterProgramServers(server.parent_path().string()), 0);
  // The filter is made by its class id.
  CComPtr<IBaseFilter> filter;
  EXPECT_EQ(CobindCoCreateInstance(CLSID_SordaneVbiDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&filter.p)),
            S_OK);
}

TEST(ProgramServersTest, TheMenuComposerIsMadeByItsClassIdOnceRegistered) {
  const std::filesystem::path server = std::filesystem::canonical(CORVALA_MENU_COMPOSER_SERVER);
  RegisterProgramServers(server.parent_path().string());
  const std::string key = "CLSID\\" + FormatGuid(CLSID_MenuComposer) + "\\InprocServer32";
  EXPECT_EQ(corvala::registry::ReadString(HKEY_CLASSES_ROOT, key.c_str(), ""), server.string());
  CComPtr<IMenuComposer> composer;
  ASSERT_EQ(composer.CoCreateInstance(CLSID_MenuComposer, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  ULONG pages = 0;
  EXPECT_EQ(composer->GetPageCount(&pages), S_OK);
  EXPECT_EQ(pages, 1u);
}

}  // namespace
