// Theme.cfg: the input as the web template list file, and as RoreDoz.cfg for
// the user templates past two built-in ones of a five-template album
// configuration. Every template the list holds keeps the bounds the view
// relies on: names of at most 259 bytes, UseStandard and HasDefTitle 0 or
// 1, user templates as slide pages with the standard points, and never more
// templates than the bound.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "export/webalbum/web_template_list.h"

namespace {

std::string ThemeFuzzFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/web_theme_cfg_" + std::to_string(::getpid());
}

bool Bounded(const CWebTemplate& t) {
  return t.name.size() <= kWebTemplateNameMaxBytes && t.displayName.size() <= kWebTemplateNameMaxBytes &&
         (t.useStandard == 0 || t.useStandard == 1) && (t.hasDefTitle == 0 || t.hasDefTitle == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string folder = ThemeFuzzFolder();
  ::mkdir(folder.c_str(), 0700);
  const std::string file = folder + "/Theme.cfg";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  WebTemplateSources sources;
  sources.themeFile = file;
  sources.roreDozFile = file;
  sources.builtInNames = {"Pop-up", "Slide"};
  sources.albumTemplateCount = 5;
  sources.albumPageWidth = [](int j) { return 800 + j; };
  {
    WebTemplateList list(8, true);
    const bool loaded = LoadWebTemplateList(sources, list);
    if (!loaded && list.GetCount() != 0) std::abort();
    if (list.GetCount() > kMaxWebTemplates + 3) std::abort();
    const int themes = list.GetCount() - (loaded ? 3 : 0);
    for (int i = 0; i < list.GetCount(); ++i) {
      const CWebTemplate* t = list.GetAt(i);
      if (t == nullptr || !Bounded(*t)) std::abort();
      if (i >= themes) {
        const int j = 2 + (i - themes);
        if (t->type != 1 || t->useStandard != 1 || t->back.x != 800 + j - 2 * kWebButtonFallbackWidth - 50 ||
            t->next.x != 800 + j - kWebButtonFallbackWidth - 40) {
          std::abort();
        }
      }
    }
  }
  ::unlink(file.c_str());
  ::rmdir(folder.c_str());
  return 0;
}
