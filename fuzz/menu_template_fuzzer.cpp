// Menu templates: the input as a .qmt file read by the template engine
// (wcReadQmtToComp), loaded by the menu page renderer, prepared in preview
// form and in page form and rendered. A damaged template must fail cleanly;
// a rendered page must be a 720 x 480 packed DIB.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/menutemplate/qmt_file.h"
#include "fuzz/image_fuzz_support.h"
#include "fuzz/misc_fuzz_seeds.h"
#include "libs/menurender/menu_page_renderer.h"
#include "tools/theme_maker/default_themes.h"

namespace {

int AnswerText(int kind, unsigned long, unsigned long answer, void*) {
  if (kind != kMenuSceneText) return 0;
  *reinterpret_cast<std::string*>(answer) = "Scene text";
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, [](const auto& add) {
    for (const DefaultTheme& theme : MakeDefaultThemes()) {
      std::vector<std::uint8_t> bytes;
      std::string error;
      if (SerializeQmt(theme.qmt, bytes, error)) add(theme.category + "_" + theme.fileName, bytes);
    }
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static image_fuzz::CFuzzFile file("menu_template");
  if (!file.Write(data, size)) return 0;
  CMenuPageRenderer renderer;
  renderer.SetCallback(AnswerText, nullptr);
  if (!renderer.Load(file.Path(), 7, "Fuzz title", true)) {
    if (renderer.Component() != nullptr) std::abort();  // a failed load leaves nothing behind
    return 0;
  }
  renderer.SetPageTitle("A title");
  for (const bool preview : {true, false}) {
    if (!renderer.PreparePage(0, true, true, preview)) continue;
    for (const ButtonEntry& entry : renderer.ButtonTable()) {
      const int count = static_cast<int>(renderer.ButtonTable().size());
      if (entry.up < 0 || entry.up >= count || entry.down < 0 || entry.down >= count) std::abort();
    }
    BITMAPINFOHEADER* dib = nullptr;
    if (renderer.RenderPicture(&dib) && (dib->biWidth > kMenuOutputWidth || dib->biHeight > kMenuOutputHeight)) {
      std::abort();
    }
  }
  if (renderer.PageCount() > 1) renderer.PreparePage(renderer.PageCount() - 1, true, false, false);
  return 0;
}
