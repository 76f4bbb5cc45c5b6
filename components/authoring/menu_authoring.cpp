/*
 * Turns a job's titles or chapters into DVD menu pages. BuildMenus lists the scenes and has the
 * page renderer lay them out while AnswerMenuRequest supplies text and decoded pictures; each page
 * then goes through PagePixels and EncodeMenuStill to WriteMenuPageVob. The page files, highlight
 * bytes, palette and command chains gather in the job's SMenu. The functions outside that path
 * load the same template with text alone and report its layout, so they need no decoder. In both
 * paths a page is prepared before its picture, buttons or slots are read.
 */
#include "components/authoring/menu_authoring.h"

#include "components/authoring/menu_vob.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "components/menutemplate/image_buf32.h"
#include "libs/menurender/menu_page_renderer.h"
#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/mux/program_multiplexer.h"
#include "platform/com/com_ptr.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMenuSceneWidth = 320;
constexpr int kMenuSceneHeight = 240;
// A menu page is a still of this many pictures (I pictures alone), held
// by the player: the cell's still time is infinite.
constexpr int kMenuStillPictures = 2;

// One scene of the menu: the part and the picture in it.
struct SMenuScene {
  std::string partPath;
  // Picture number within the part, passed to GetFrame; a title's scene uses 0.
  std::int64_t frame = 0;
  std::string text;
  std::string command;
};

// Reached by AnswerMenuRequest through its user pointer. The renderer is handed bare K32Buffer
// pointers, so `pictures` owns them for as long as this state lives; `openPath` names the part
// last opened with success.
struct SMenuRenderState {
  IFrameDecoder* decoder = nullptr;
  const std::vector<SMenuScene>* scenes = nullptr;
  std::vector<std::unique_ptr<K32Buffer, void (*)(K32Buffer*)>> pictures;
  std::string openPath;
};

// Returns 1 when the request is answered and 0 when it is refused. `answer` carries the address of
// the caller's result, whose type depends on `kind`: a std::string for text, a K32Buffer pointer
// for a picture.
int AnswerMenuRequest(int kind, unsigned long sceneIndex, unsigned long answer, void* user) {
  auto* state = static_cast<SMenuRenderState*>(user);
  if (sceneIndex >= state->scenes->size()) return 0;
  const SMenuScene& scene = (*state->scenes)[sceneIndex];
  if (kind == kMenuSceneText) {
    *reinterpret_cast<std::string*>(answer) = scene.text;
    return 1;
  }
  // Text was answered above, so a missing decoder costs only the pictures.
  if (kind != kMenuScenePicture || !state->decoder) return 0;
  // Neighbouring scenes often share a part, which is then opened once. The path is stored only
  // after Open succeeds, so a part that failed is tried again at its next scene.
  if (state->openPath != scene.partPath) {
    if (state->decoder->Open(scene.partPath.c_str()) != S_OK) return 0;
    state->openPath = scene.partPath;
  }
  K32Buffer* raw = NewBuf32(32, kMenuSceneWidth, kMenuSceneHeight);
  if (!raw) return 0;
  // Owned from here on, so a failed GetFrame frees the buffer on return.
  std::unique_ptr<K32Buffer, void (*)(K32Buffer*)> picture(raw, &buf32Free);
  if (state->decoder->GetFrame(static_cast<LONG>(scene.frame), kMenuSceneWidth, kMenuSceneHeight, picture->Row(0),
                               kMenuSceneWidth * 4) != S_OK) {
    return 0;
  }
  *reinterpret_cast<K32Buffer**>(answer) = picture.get();
  // The renderer holds the buffer's own address, which stays the same when the owner moves or the
  // vector grows.
  state->pictures.push_back(std::move(picture));
  return 1;
}

// The page picture as top-down BGRA rows of 720 x `height` (PAL pages are
// stretched from the renderer's 480 rows).
std::vector<std::uint8_t> PagePixels(const BITMAPINFOHEADER* dib, int height) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(720) * static_cast<std::size_t>(height) * 4, 0);
  const int w = dib->biWidth, h = std::abs(dib->biHeight), bpp = dib->biBitCount / 8;
  // Other depths and empty pictures give the zero-filled page, not an error.
  if (w <= 0 || h <= 0 || (bpp != 3 && bpp != 4)) return out;
  // DIB rows are padded to four bytes: 722 pixels of 3 bytes are 2166, stored as 2168.
  const std::size_t stride = (static_cast<std::size_t>(w) * static_cast<std::size_t>(bpp) + 3) & ~std::size_t{3};
  const auto* bits = reinterpret_cast<const std::uint8_t*>(dib) + dib->biSize;
  for (int y = 0; y < height; ++y) {
    // Nearest row, rounded down. From 480 to 576 rows, disc rows 0 to 5 show page rows 0, 0, 1, 2,
    // 3, 4, so one row in six is a repeat. MenuPageSceneSlots depends on this rounding.
    const int sy = y * h / height;
    // A positive biHeight means the bottom row is stored first.
    const int row = dib->biHeight > 0 ? h - 1 - sy : sy;
    const std::uint8_t* from = bits + static_cast<std::size_t>(row) * stride;
    // Width is not scaled: a wider page is cut at 720, a narrower one leaves the rest zero.
    for (int x = 0; x < 720 && x < w; ++x) {
      std::uint8_t* to = out.data() + (static_cast<std::size_t>(y) * 720 + static_cast<std::size_t>(x)) * 4;
      to[0] = from[x * bpp];
      to[1] = from[x * bpp + 1];
      to[2] = from[x * bpp + 2];
      to[3] = 255;
    }
  }
  return out;
}

// Passes the multiplexer's bytes to a file it does not own. Write reports the full size even after
// a short write and only latches `failed`, so EncodeMenuStill has to look at the flag once the
// encoder has finished.
class CMenuStillOutput final : public CMuxOutput {
 public:
  explicit CMenuStillOutput(std::FILE* file) : m_file(file) {}
  int Write(int size, const std::uint8_t* bytes) override {
    if (size > 0 && std::fwrite(bytes, 1, static_cast<std::size_t>(size), m_file) != static_cast<std::size_t>(size)) {
      failed = true;
    }
    return size;
  }
  void End() override {}
  bool failed = false;

 private:
  std::FILE* m_file;
};

}  // namespace

// Converts the page to 4:2:0 once and submits the same planes `pictures` times, each with one
// picture's length of silence. `bgra` must hold 720 * height * 4 bytes, `height` must be even for
// the quarter-size chroma planes, and `error` must not be null.
bool EncodeMenuStill(const std::vector<std::uint8_t>& bgra, int height, bool ntsc, const std::string& path,
                     std::string* error, int pictures) {
  // Declared before the output and the encoder, so it closes after both are gone.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) {
    *error = "cannot write " + path;
    return false;
  }
  CMenuStillOutput output(file.get());
  const double frameRate = ntsc ? 30000.0 / 1001 : 25.0;
  // Two channels of 48 kHz samples for one picture: 48000 / 25 = 1920 gives 3840 values, while
  // 1601.6 at the NTSC rate rounds to 1602 and gives 3204.
  const int slotValues = 2 * static_cast<int>(std::lround(48000.0 / frameRate));
  try {
    // The core keeps pointers to both queues, so they are declared ahead of it and outlive the
    // encoder.
    CEncoderAudioQueue audio(16, slotValues);
    CEncoderFrameQueue frames(4, 720, height);
    if (audio.Allocate() <= 0 || frames.Allocate() <= 0) {
      *error = "no memory for the menu encoder";
      return false;
    }
    auto core = std::make_unique<CMpegEncoderCore>(&audio, &frames, &output);
    SVideoEncoderSettings video;
    video.horizontalSize = 720;
    video.verticalSize = height;
    video.bitRate = 4000000;
    video.gopSize = pictures;
    // A GOP shorter than the usual I/P distance is of I pictures alone.
    if (pictures < video.referenceDistance) video.referenceDistance = 1;
    // Only NTSC sets a rate; PAL runs on the defaults of the settings. Code 4 is 30000/1001 in an
    // MPEG-2 sequence header.
    if (ntsc) {
      video.frameRateCode = 4;
      video.frameRate = frameRate;
    }
    core->SetupVideo(video);
    SAudioEncoderSettings sound;
    sound.layer = 2;
    // Index 1 is 48 kHz in MPEG audio, the rate `slotValues` is worked out from, so the two must
    // change together.
    sound.sampleRateIndex = 1;
    sound.bitRateIndex = 10;
    core->SetupAudio(sound);
    // The multiplexer is built from the core, after its video and audio are set up and before the
    // move below gives the core away.
    core->SetMultiplexer(std::make_unique<CProgramMultiplexer>(*core, SMuxSettings::Dvd(video.bitRate, 10)));
    CMpegEncoder encoder(std::move(core));
    const std::size_t pixels = static_cast<std::size_t>(720) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> y(pixels), cb(pixels / 4), cr(pixels / 4);
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < 720; ++col) {
        const std::uint8_t* p = bgra.data() + (static_cast<std::size_t>(row) * 720 + static_cast<std::size_t>(col)) * 4;
        const double b = p[0], g = p[1], r = p[2];
        // Studio-range weights: white gives 16 + 0.859 * 255, rounded to 235, and black gives 16.
        // No input leaves the byte range, so nothing is clamped.
        y[static_cast<std::size_t>(row) * 720 + static_cast<std::size_t>(col)] =
            static_cast<std::uint8_t>(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
        // Chroma comes from the top left pixel of each 2 x 2 block, without averaging. Row 2,
        // column 4 lands at 1 * 360 + 2 = 362.
        if ((row & 1) == 0 && (col & 1) == 0) {
          const std::size_t c = static_cast<std::size_t>(row / 2) * 360 + static_cast<std::size_t>(col / 2);
          cb[c] = static_cast<std::uint8_t>(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
          cr[c] = static_cast<std::uint8_t>(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
        }
      }
    }
    const std::vector<std::int16_t> silence(static_cast<std::size_t>(slotValues), 0);
    for (int i = 0; i < pictures; ++i) {
      // A picture that is not taken is submitted again after Finish(false), under the same number,
      // so none is skipped.
      while (encoder.SubmitFrame(y.data(), cb.data(), cr.data(), 720, 360, i) != CMpegEncoder::kGoingOn) {
        encoder.Finish(false);
      }
      // The length is in bytes, two for each value: 3840 values are 7680 bytes.
      encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(silence.data()), slotValues * 2, false);
    }
    encoder.Finish(false);
  } catch (const std::exception& e) {
    *error = std::string("menu encoder: ") + e.what();
    return false;
  }
  // Write never tells the multiplexer of a failure, so a full disk shows up only here.
  if (output.failed) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

namespace {

// Turns the renderer's exclusive right and bottom edges into inclusive ones, its 0-based
// neighbours into 1-based numbers, and 480 rows into `height`. Tops go down to even rows and
// bottoms up to odd ones: at 576 rows, top 101 becomes 121 and then 120, and bottom 201 becomes
// 241, 240 and then 241. The order is kept, so areas[i] belongs to buttons[i].
std::vector<SMenuButtonArea> AreasOf(const std::vector<ButtonEntry>& buttons, int height) {
  const double yScale = height / 480.0;
  std::vector<SMenuButtonArea> areas;
  for (const ButtonEntry& e : buttons) {
    areas.push_back({e.left, static_cast<int>(e.top * yScale) & ~1, e.right - 1,
                     (static_cast<int>(e.bottom * yScale) - 1) | 1, e.up + 1, e.down + 1, e.leftNeighbour + 1,
                     e.rightNeighbour + 1});
  }
  return areas;
}

// Gives every scene the same text and refuses pictures, which is enough to lay out a page.
int AnswerSceneTextOnly(int kind, unsigned long, unsigned long answer, void*) {
  if (kind != kMenuSceneText) return 0;
  *reinterpret_cast<std::string*>(answer) = "Chapter";
  return 1;
}

// A colour of the template (0x00BBGGRR) as a palette entry (0x00YYCrCb).
std::uint32_t PaletteEntry(std::uint32_t bgr) {
  // Red is the low byte here. Pure red, 0x000000FF, gives Y 82, Cr 240 and Cb 90, so the entry is
  // 0x0052F05A.
  const double r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
  const auto clamp = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
  const std::uint32_t y = clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b);
  const std::uint32_t cr = clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b);
  const std::uint32_t cb = clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b);
  return y << 16 | cr << 8 | cb;
}

// Needs a non-null `error`, since each failure writes to it. A failure on a later page leaves the
// earlier pages in `menu` and their files in `folder`.
bool BuildMenus(IFrameDecoder* decoder, const CDiscAuthoringJob& job, const std::string& folder,
                const CDiscAuthoringJob::ProgressSink& progress, CDiscAuthoringJob::SMenu* menu, std::string* error) {
  const auto& titles = job.Titles();
  const auto& parts = job.Parts();
  if (titles.empty() || parts.empty()) {
    *error = "no titles";
    return false;
  }
  // The first part decides for all pages: 29.97 gives 480 rows, 25 gives 576.
  const bool ntsc = parts[0].frameRate > 26;
  const int height = ntsc ? 480 : 576;
  // Scenes: the titles, or the chapters of a single title. A scene's
  // button starts a chain of the manager's menu that sets g1 (the chapter
  // the title's pre-commands go on to; 0 for its start) and jumps to the
  // title.
  std::vector<SMenuScene> scenes;
  std::vector<std::pair<int, int>> sceneTargets;  // g1, title
  if (titles.size() > 1) {
    for (std::size_t t = 0; t < titles.size(); ++t) {
      // A title is shown by the first picture of its first part, so its part list must not be
      // empty.
      const auto& part = parts[static_cast<std::size_t>(titles[t].parts.front())];
      char text[32];
      std::snprintf(text, sizeof text, "Chapter %02zu", t + 1);
      scenes.push_back({part.path, 0, text, {}});
      sceneTargets.emplace_back(0, static_cast<int>(t + 1));
    }
  } else {
    // Counts through all parts of the title: parts with 3 and 2 chapters give chapters 1 to 5, and
    // the same number goes into g1.
    int chapter = 0;
    for (int index : titles[0].parts) {
      const auto& part = parts[static_cast<std::size_t>(index)];
      for (std::int64_t f : part.chapterFrames) {
        ++chapter;
        char text[32];
        std::snprintf(text, sizeof text, "Chapter %02d", chapter);
        scenes.push_back({part.path, f, text, {}});
        sceneTargets.emplace_back(chapter, 1);
      }
    }
  }
  // Declared before the renderer so that the pictures outlive it. `scenes` is complete by now and
  // must stay unchanged while the state points to it.
  SMenuRenderState state;
  state.decoder = decoder;
  state.scenes = &scenes;
  CMenuPageRenderer renderer;
  renderer.SetCallback(AnswerMenuRequest, &state);
  if (!renderer.Load(job.MenuTheme(), static_cast<int>(scenes.size()), job.DiscTitle(), true)) {
    *error = "the menu template does not load: " + job.MenuTheme();
    return false;
  }
  if (!job.DiscTitle().empty()) renderer.SetPageTitle(job.DiscTitle());
  // The page count has to be final before chainOf is used, because the chains are numbered after
  // the pages.
  const int pages = std::max(1, renderer.PageCount());
  // The command chains after the pages, one for each (g1, title) asked.
  std::vector<std::pair<int, int>> chains;
  // Returns the chain's 1-based PGC number, adding the chain at its first use. With 3 pages the
  // first target gets 4, the second 5, and asking for the first again gives 4.
  const auto chainOf = [&](std::pair<int, int> target) {
    auto at = std::find(chains.begin(), chains.end(), target);
    if (at == chains.end()) at = chains.insert(chains.end(), target);
    return pages + static_cast<int>(at - chains.begin()) + 1;
  };
  // Black, with Y 16 and Cr and Cb 128; page 0 then replaces entries 0 and 1.
  for (std::uint32_t& entry : menu->palette) entry = 0x00108080u;
  for (int page = 0; page < pages; ++page) {
    BITMAPINFOHEADER* dib = nullptr;
    if (!renderer.PreparePage(page, true, true, false) || !renderer.RenderPicture(&dib) || !dib) {
      *error = "menu page " + std::to_string(page + 1) + " does not render";
      return false;
    }
    // Reported before the page is encoded: four pages give 0, 25, 50 and 75.
    if (progress) progress(page * 100 / pages);
    const std::string base = (fs::path(folder) / ("menu_" + std::to_string(page + 1))).string();
    if (!EncodeMenuStill(PagePixels(dib, height), height, ntsc, base + "_still.mpg", error, kMenuStillPictures)) {
      return false;
    }
    const std::vector<ButtonEntry> buttons = renderer.ButtonTable();
    // All pages share one palette, so the first page's colours serve for all. Entry 0 is the
    // selected outline and entry 1 the activated one, as MenuHighlight refers to them; without a
    // set they are yellow and red.
    if (page == 0) {
      const HighlightDefinitions& hl = renderer.Highlights();
      menu->palette[0] = PaletteEntry(hl.sSets[0] ? hl.sSets[0]->color : 0x0000FFFFu);
      menu->palette[1] = PaletteEntry(hl.aSets[0] ? hl.aSets[0]->color : 0x000000FFu);
    }
    // The page's buttons: scenes play, the navigation turns pages.
    const std::vector<SMenuButtonArea> areas = AreasOf(buttons, height);
    std::vector<SMenuVobButton> vobButtons;
    // With 6 slots a page, the second page starts at scene 6.
    const int firstScene = page * renderer.SlotsPerPage();
    int sceneOnPage = 0;
    for (std::size_t b = 0; b < buttons.size(); ++b) {
      const SMenuButtonArea& a = areas[b];
      SMenuVobButton button{a.left, a.top, a.right, a.bottom, a.up, a.down, a.leftNeighbour, a.rightNeighbour, {}};
      const int asIndex = static_cast<int>(b);
      if (asIndex == renderer.NavEntry(kNavPrevious)) {
        // `page` counts from 0 and PGCs from 1, so the page before has number `page` and the one
        // after `page + 2`. At either end the button links to its own page.
        button.command = DvdLinkPgc(std::max(1, page));
      } else if (asIndex == renderer.NavEntry(kNavNext)) {
        button.command = DvdLinkPgc(std::min(pages, page + 2));
      } else if (asIndex == renderer.NavEntry(kNavPlayAll)) {
        // With several titles this is the same target as the first title's scene, so both share
        // one chain.
        button.command = DvdLinkPgc(chainOf({0, 1}));
      } else if (asIndex == renderer.NavEntry(kNavMenu)) {
        button.command = DvdLinkPgc(1);
      } else {
        // Only buttons that are not navigation advance the count, so scene buttons must come in
        // scene order in the table. One beyond the last scene links to the first page.
        const auto scene = static_cast<std::size_t>(firstScene + sceneOnPage++);
        button.command = scene < sceneTargets.size() ? DvdLinkPgc(chainOf(sceneTargets[scene])) : DvdLinkPgc(1);
      }
      vobButtons.push_back(button);
    }
    // The same list feeds the outlines and the highlight, which keeps the drawn edges inside the
    // areas that colour them.
    if (!WriteMenuPageVob(base + "_still.mpg", base + ".mpg", vobButtons, height, ntsc, error)) return false;
    menu->pages.push_back({base + ".mpg", MenuHighlight(vobButtons)});
  }
  // Written in the order chainOf numbered them, or the buttons would link to the wrong chain. g1
  // is set first because the jump leaves the chain.
  for (const auto& [g1, title] : chains) {
    std::vector<std::uint8_t> commands;
    const auto set = DvdSetG1(g1);
    const auto jump = DvdJumpTitle(title);
    commands.insert(commands.end(), set.begin(), set.end());
    commands.insert(commands.end(), jump.begin(), jump.end());
    menu->commandChains.push_back(std::move(commands));
  }
  return true;
}

}  // namespace

std::vector<SMenuButtonArea> MenuPageButtons(const std::string& theme, int scenes, const std::string& title, int page,
                                             int height) {
  CMenuPageRenderer renderer;
  renderer.SetCallback(AnswerSceneTextOnly, nullptr);
  if (!renderer.Load(theme, scenes, title, true) || !renderer.PreparePage(page, true, true, false)) return {};
  return AreasOf(renderer.ButtonTable(), height);
}

SMenuPageNavigation MenuPageNavigation(const std::string& theme, int scenes, const std::string& title, int page) {
  CMenuPageRenderer renderer;
  renderer.SetCallback(AnswerSceneTextOnly, nullptr);
  if (!renderer.Load(theme, scenes, title, true) || !renderer.PreparePage(page, true, true, false)) return {};
  const int buttons = static_cast<int>(renderer.ButtonTable().size());
  // Turns a 0-based table entry into a button number; an entry outside the table becomes 0, for no
  // button.
  const auto number = [buttons](int entry) { return entry >= 0 && entry < buttons ? entry + 1 : 0; };
  return {number(renderer.NavEntry(kNavPrevious)), number(renderer.NavEntry(kNavNext)),
          number(renderer.NavEntry(kNavPlayAll)), number(renderer.NavEntry(kNavMenu))};
}

std::vector<SMenuSlot> MenuPageSceneSlots(const std::string& theme, int scenes, const std::string& title, int page,
                                          int height) {
  CMenuPageRenderer renderer;
  renderer.SetCallback(AnswerSceneTextOnly, nullptr);
  if (!renderer.Load(theme, scenes, title, true) || !renderer.PreparePage(page, true, true, false)) return {};
  // The page's rows are stretched to the disc's as PagePixels does: disc
  // row y shows page row y * 480 / height.
  const auto discRow = [height](int row) { return (row * height + 479) / 480; };
  std::vector<SMenuSlot> slots;
  for (const auto& slot : renderer.Scenes()) {
    // Hidden slots are left out, so an index in the result need not be the slot's own.
    if (!slot || !slot->shown) continue;
    // discRow rounds up to the first disc row that shows a page row: at 576 rows, page row 1
    // starts at 2. Both edges are mapped and then subtracted, so slots that touch on the page
    // still touch: y 1 with height 5 gives top 2 and height 6.
    const int top = discRow(slot->y);
    slots.push_back({slot->x, top, slot->width, discRow(slot->y + slot->height) - top});
  }
  return slots;
}

// The returned function holds a counted reference, so the decoder lives as long as any copy of the
// builder.
CDiscAuthoringJob::MenuBuilder MakeMenuBuilder(IFrameDecoder* decoder) {
  CComPtr<IFrameDecoder> held(decoder);
  return [held](const CDiscAuthoringJob& job, const std::string& folder,
                const CDiscAuthoringJob::ProgressSink& progress, CDiscAuthoringJob::SMenu* menu,
                std::string* error) -> bool {
    std::string ignored;
    // BuildMenus writes its reason without a null check, so a caller that passes no string gets a
    // local one.
    return BuildMenus(held.Get(), job, folder, progress, menu, error ? error : &ignored);
  };
}
