// DVD menu page rendering: for each default theme and a 12-slot template,
// the exported class's fnInitialize + fnSetTitleText + fnRenderMenuPage from
// cold (file read, pictures decoded, texts laid out, page composed), and the
// renderer's short way (the same template loaded again, titled, prepared and
// rendered). Reference in the same run: cairo composing the same layers
// (PNG decode, scaling, the texts through its FreeType backend) into a
// 720 x 480 ARGB surface, from cold and with its pictures decoded already
// (both sides decode identical picture bytes of a template once, and both
// decode the hidden pictures too: our load checks every picture of the
// template and keeps the highlight pictures, which the disc's highlights are
// made from).
// Prints medians and 95th percentiles in milliseconds and our time over
// cairo's (below 1 is ahead).

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "components/menutemplate/qmt_builder.h"
#include "components/menutemplate/qmt_file.h"
#include "components/menutemplate/template_engine.h"
#include "libs/menurender/menu_page_renderer.h"
#include "libs/menurender/quolder.h"
#include "tools/theme_maker/default_themes.h"

namespace {

// Runs per measurement; MENU_BENCH_RUNS overrides (a profiler run wants few).
int g_runs = 40;
// Untimed calls before each series, so one-time costs such as first use of a library or an unread
// file stay out of the figures. A cold run therefore means new objects, not an empty disk cache.
constexpr int kWarmUp = 3;

struct Stats {
  double median = 0;
  double p95 = 0;
};

// Takes its own copy to sort. The list must not be empty, which main ensures by keeping g_runs at
// 1 or more. With an even count the median is the upper of the two middle values: index 20 of 40.
Stats Summarise(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  Stats s;
  s.median = ms[ms.size() / 2];
  // Nearest-rank percentile: 40 runs give ceil(38) - 1 = index 37, the third slowest. A single run
  // gives index 0.
  s.p95 = ms[std::min(ms.size() - 1, static_cast<std::size_t>(std::ceil(ms.size() * 0.95)) - 1)];
  return s;
}

template <typename Work>
Stats Time(Work&& work) {
  for (int i = 0; i < kWarmUp; ++i) work();
  std::vector<double> ms;
  for (int i = 0; i < g_runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    // The end time is read before push_back runs, so growing the vector is not counted in this
    // run.
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return Summarise(ms);
}

// A 12-slot template (4 x 3) in the default themes' style.
QmtTemplate TwelveSlots() {
  QmtTemplate qmt;
  qmt.width = 720;
  qmt.height = 480;
  auto& o = qmt.objects;
  o.push_back(QmtPicture("IMG_BG /S1:FFFF00,50 /A1:FF8000,100 /CP1:S1,A1", 0, 0, 720, 480,
                         DrawnPng(180, 120, [](int x, int y) {
                           // Opaque pixels whose channels cannot carry into each other: the first
                           // reaches 40 + 119 = 159 and the second 20 + 44 = 64.
                           return 0xFF000000u | static_cast<std::uint32_t>(40 + y) << 16 |
                                  static_cast<std::uint32_t>(20 + x / 4) << 8;
                         })));
  o.push_back(
      QmtPicture("IMG_TEMPLATE /NAME:Twelve /NAVHL:CP1 /SCENEHL:CP1", 0, 0, 32, 32, SolidPng(4, 4, 0xFF), false));
  // Frame and scene are encoded once and shared by all twelve slots, so their bytes are equal from
  // slot to slot and the picture sharing in Compose takes effect.
  const auto frame = SolidPng(16, 16, 0x00E0E0E0);
  const auto scene =
      DrawnPng(64, 40, [](int x, int y) { return 0xFF808080u + static_cast<std::uint32_t>((x + y) % 16); });
  for (int k = 0; k < 12; ++k) {
    // Columns come from k % 4 and rows from k / 4: k = 7 is column 3, row 1, which gives x = 530,
    // y = 185.
    const int x = 50 + (k % 4) * 160, y = 80 + (k / 4) * 105;
    const std::string n = std::to_string(k + 1);
    // The frame goes in before its scene because objects are painted in list order. It stands out
    // 5 pixels on each side: 130 x 75 around 120 x 65.
    o.push_back(QmtPicture("FRAME_" + n, x - 5, y - 5, 130, 75, frame));
    o.push_back(QmtPicture("SCENE_" + n, x, y, 120, 65, scene));
    // x + 60 is the middle of the 120 wide scene, and y + 70 is the frame's lower edge, so the
    // caption starts just under the frame.
    o.push_back(QmtText("TEXT_" + n, "Scene " + n, "DejaVu Sans", 12, 0x00FFFFFF, 2, x + 60, y + 70));
    o.push_back(QmtText("NUMBER_" + n, n, "DejaVu Sans", 11, 0x0000FFFF, 0, x + 4, y + 3, 1));
  }
  const char* words[] = {"PREVIOUS", "NEXT", "PLAYALL", "MENU"};
  for (int i = 0; i < 4; ++i) {
    // Buttons start at 64, 232, 400 and 568, so the last ends at 680, inside the 720 wide page.
    // The label's 120 is the first button's middle, 64 + 56.
    o.push_back(QmtPicture(std::string("BTN_") + words[i], 64 + i * 168, 412, 112, 36, SolidPng(8, 8, 0x00A05030)));
    o.push_back(QmtText(std::string("BTNTXT_") + words[i], words[i], "DejaVu Sans", 12, 0x00FFFFFF, 2, 120 + i * 168,
                        420));
  }
  o.push_back(QmtText("OBJ_PAGENO", "1/1", "DejaVu Sans", 12, 0x00FFFFFF, 1, 690, 24));
  o.push_back(QmtText("TITLE_1", "My Title", "DejaVu Sans", 30, 0x0080E0FF, 2, 360, 20, 1));
  return qmt;
}

// ---- the cairo reference ---------------------------------------------------------------------

struct PngReader {
  // Borrowed, not owned: the bytes must outlive the decoding call.
  const std::vector<std::uint8_t>* bytes;
  std::size_t pos = 0;
  static cairo_status_t Read(void* closure, unsigned char* data, unsigned int length) {
    auto* self = static_cast<PngReader*>(closure);
    // A request beyond the end fails as a whole and copies nothing, so a truncated picture ends in
    // a cairo error instead of a read past the buffer.
    if (self->pos + length > self->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(self->bytes->data() + self->pos, length, data);
    self->pos += length;
    return CAIRO_STATUS_SUCCESS;
  }
};

// Names are compared in upper case and anywhere in the string, so a marker name counts as hidden
// even when the object's shown flag is set.
bool Hidden(const QmtObject& object) {
  std::string upper = object.name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return !object.shown || upper.find("IMG_TEMPLATE") != std::string::npos || upper.find("HLI_") != std::string::npos;
}

class CCairoComposer {
 public:
  CCairoComposer() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // Matching needs both substitutions above done first. The result is a pattern of its own, kept
    // until the destructor, while the query pattern can go at once.
    m_match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    m_face = cairo_ft_font_face_create_for_pattern(m_match);
  }
  ~CCairoComposer() {
    Forget();
    cairo_font_face_destroy(m_face);
    FcPatternDestroy(m_match);
  }
  void Forget() {
    // Entries may share one surface, but each holds its own reference, so one destroy per entry is
    // right and the last one frees the pixels.
    for (auto& [index, surface] : m_pictures) cairo_surface_destroy(surface);
    m_pictures.clear();
  }
  // Composes the page; with `decode`, every picture is decoded anew.
  void Compose(const QmtTemplate& qmt, const std::string& title, const std::string& sceneText, bool decode) {
    if (decode) Forget();
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 720, 480);
    cairo_t* cr = cairo_create(target);
    cairo_set_font_face(cr, m_face);
    // Template units to page pixels: a template 1440 wide would give sx = 0.5, while one of 720 x
    // 480 gives 1 for both.
    const double sx = 720.0 / qmt.width, sy = 480.0 / qmt.height;
    for (std::size_t i = 0; i < qmt.objects.size(); ++i) {
      const QmtObject& object = qmt.objects[i];
      // Hidden pictures (the template marker, the highlight pictures) are
      // decoded as ours are: a load checks every picture of the template
      // and keeps the highlight pictures for the disc's highlights.
      if (Hidden(object) && object.kind != kQmtPicture) continue;
      if (object.kind == kQmtPicture) {
        // The lookup inserts a null entry for a new index, and the reference stays valid while the
        // map grows. Since the key is only the object's position, calls without decode must pass a
        // template with the same objects in the same order.
        cairo_surface_t*& picture = m_pictures[i];
        if (!picture) {
          // Identical picture bytes are decoded once, as the engine does.
          for (std::size_t j = 0; j < i && !picture; ++j) {
            // count() comes first so that looking at a text object's index does not insert an
            // empty entry for it.
            if (m_pictures.count(j) && m_pictures[j] && qmt.objects[j].png == object.png) {
              picture = cairo_surface_reference(m_pictures[j]);
            }
          }
        }
        if (!picture) {
          PngReader reader{&object.png};
          picture = cairo_image_surface_create_from_png_stream(&PngReader::Read, &reader);
        }
        if (Hidden(object)) continue;
        const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
        cairo_save(cr);
        cairo_translate(cr, object.x * sx, object.y * sy);
        // Scaling follows the translation, so the position is in page pixels and only the picture
        // is stretched: a 64 x 40 scene shown at 120 x 65 scales by 1.875 and 1.625.
        cairo_scale(cr, object.width * sx / w, object.height * sy / h);
        cairo_set_source_surface(cr, picture, 0, 0);
        // The filter belongs to the source pattern, which the call above has just replaced, so it
        // has to be set again for each picture.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
      } else {
        std::string text = object.text;
        // rfind with position 0 is a prefix test. BTNTXT_ names therefore do not match TEXT_, and
        // button labels and slot numbers keep the template's text.
        if (object.name.rfind("TITLE_1", 0) == 0) text = title;
        if (object.name.rfind("TEXT_", 0) == 0) text = sceneText;
        if (object.name == "OBJ_PAGENO") text = "99/99";
        cairo_set_font_size(cr, object.fontSize * sy);
        cairo_text_extents_t extents;
        // Measured after the font size is set, since the advance depends on it. A centred text 100
        // wide anchored at 360 starts at 310.
        cairo_text_extents(cr, text.c_str(), &extents);
        double x = object.anchorX * sx;
        if (object.anchorFlags & kWcAnchorCenter) x -= extents.x_advance / 2;
        else if (object.anchorFlags & kWcAnchorRight) x -= extents.x_advance;
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);
        // Red is in the low byte: 0x0080E0FF gives red 255, green 224, blue 128.
        cairo_set_source_rgb(cr, (object.color & 0xFF) / 255.0, ((object.color >> 8) & 0xFF) / 255.0,
                             ((object.color >> 16) & 0xFF) / 255.0);
        // Cairo places text by its baseline while anchorY is the top of the line, hence the added
        // ascent.
        cairo_move_to(cr, x, object.anchorY * sy + font.ascent);
        cairo_show_text(cr, text.c_str());
      }
    }
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
  }

 private:
  FcPattern* m_match = nullptr;
  cairo_font_face_t* m_face = nullptr;
  std::map<std::size_t, cairo_surface_t*> m_pictures;
};

// The answer argument carries the address of a std::string to fill in. Other kinds return 0 and
// leave it untouched.
int AnswerSceneText(int kind, unsigned long, unsigned long answer, void*) {
  if (kind != kMenuSceneText) return 0;
  *reinterpret_cast<std::string*>(answer) = "Our trip";
  return 1;
}

}  // namespace

int main() {
  // atoi gives 0 for text that is not a number, and max raises that to 1, so at least one run is
  // always timed.
  if (const char* runs = std::getenv("MENU_BENCH_RUNS")) g_runs = std::max(1, std::atoi(runs));
  corvala::bench::PrintMachineLoad("start");
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvala_menu_render_bench";
  std::filesystem::create_directories(folder);
  std::vector<std::pair<std::string, QmtTemplate>> templates;
  for (DefaultTheme& theme : MakeDefaultThemes()) {
    templates.emplace_back(theme.category + "/" + theme.fileName, theme.qmt);
  }
  templates.emplace_back("12 slots", TwelveSlots());

  std::printf("%-26s %-12s %9s %9s %9s %9s %8s\n", "template", "path", "ours med", "ours p95", "cairo med",
              "cairo p95", "ratio");
  for (auto& [name, qmt] : templates) {
    std::string file = name;
    // A slash in category/file name would otherwise point into a subfolder that was not created.
    std::replace(file.begin(), file.end(), '/', '_');
    std::replace(file.begin(), file.end(), ' ', '_');
    const std::string path = (folder / (file + ".qmt")).string();
    std::string error;
    if (!WriteQmtFile(path, qmt, error)) {
      std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    bool ok = true;
    const Stats cold = Time([&] {
      CQuolder quolder;
      BITMAPINFOHEADER* picture = nullptr;
      // Once a step fails, ok stays false and later runs skip the work. Their times mean nothing
      // then, which is why ok is checked before anything is printed.
      ok = ok && quolder.fnInitialize(path.c_str(), 0) && quolder.fnSetTitleText("Summer 2026") &&
           quolder.fnRenderMenuPage(&picture, 0);
    });
    // Built, given its callback and loaded once outside the timing, so the timed runs below reuse
    // one renderer, unlike the cold runs with a new object each.
    CMenuPageRenderer renderer;
    renderer.SetCallback(AnswerSceneText, nullptr);
    ok = ok && renderer.Load(path, 1, "My Title", true);
    const Stats warm = Time([&] {
      BITMAPINFOHEADER* picture = nullptr;
      ok = ok && renderer.Load(path, 1, "My Title", true) && renderer.SetPageTitle("Summer 2026") &&
           renderer.PreparePage(0, true, true, true) && renderer.ShowSceneNumbers(true) &&
           renderer.RenderPicture(&picture);
    });
    if (!ok) {
      std::fprintf(stderr, "%s: the renderer failed\n", name.c_str());
      return 1;
    }
    // One composer serves both series, so its font matching is in neither of cairo's times.
    CCairoComposer cairo;
    const Stats cairoCold = Time([&] {
      QmtTemplate read;
      std::string readError;
      ReadQmtFile(path, read, readError);
      cairo.Compose(read, "Summer 2026", "Our trip", true);
    });
    // Uses the pictures left by the cold series. This relies on qmt listing its objects in the
    // same order as the template read back from the file.
    const Stats cairoWarm = Time([&] { cairo.Compose(qmt, "Summer 2026", "Our trip", false); });
    std::printf("%-26s %-12s %9.2f %9.2f %9.2f %9.2f %8.2f\n", name.c_str(), "cold", cold.median, cold.p95,
                cairoCold.median, cairoCold.p95, cold.median / cairoCold.median);
    std::printf("%-26s %-12s %9.2f %9.2f %9.2f %9.2f %8.2f\n", name.c_str(), "short way", warm.median, warm.p95,
                cairoWarm.median, cairoWarm.p95, warm.median / cairoWarm.median);
  }
  std::filesystem::remove_all(folder);
  std::printf("ratio: our median over cairo's (below 1: ahead)\n");
  std::printf("cairo decodes every picture of the template, hidden highlight pictures included, as our load does\n");
  return 0;
}
