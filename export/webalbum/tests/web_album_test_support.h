#pragma once
// Shared pieces of the web album tests: a template folder, a library with a
// picture and a video, a recording progress window and notice sink, and an
// album builder that runs a generator to its final notice.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "export/webalbum/web_album_generator.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "library/tests/add_test_support.h"
#include "platform/win/module_path.h"
#include "skin/pages/progress_window.h"
#include "testing/test_support.h"

namespace webalbum_test {

namespace fs = std::filesystem;

inline bool WriteSolidJpeg(const fs::path& path, int width, int height, DWORD colour) {
  CImageBuffer image(width, height, 32);
  FillImageRect(image, 0, 0, width, height, colour);
  fs::create_directories(path.parent_path());
  return SaveJpegFile(image, path.c_str(), 90, nullptr);
}

inline void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

inline std::string ReadText(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "<missing " + path.string() + ">";
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// A template folder as the pages expect it, with a 40 x 30 "previous.jpg".
inline fs::path MakeTemplateFolder() {
  const fs::path root = corvala::testing::MakeTempDir("webtemplate");
  for (const char* folder : {"style_thumb/Common", "style_film"}) {
    WriteSolidJpeg(root / folder / "previous.jpg", 40, 30, 0x808080);
    WriteSolidJpeg(root / folder / "next.jpg", 40, 30, 0x808080);
    WriteText(root / folder / "x.gif", "GIF89a");
  }
  WriteSolidJpeg(root / "style_thumb/Common/stop.jpg", 20, 20, 0x0000FF);
  WriteSolidJpeg(root / "style_thumb/Common/close.jpg", 20, 20, 0x00FF00);
  WriteText(root / "style_thumb/Common/StyleThumb.js", "function showImage(a,w,h){return false;}\n");
  WriteSolidJpeg(root / "style_thumb/Slide-Show/Slide-ShowBack_normal.jpg", 50, 30, 0xFF0000);
  WriteSolidJpeg(root / "style_thumb/Slide-Show/Slide-ShowNext_normal.jpg", 50, 30, 0xFF0000);
  return root;
}

class RecordingProgress : public CProgressWindow {
 public:
  RecordingProgress() : CProgressWindow(nullptr) {}
  BOOL SetPos(DWORD current, DWORD total) override {
    std::lock_guard lock(mutex);
    positions.emplace_back(current, total);
    if (cancelAfter > 0 && positions.size() >= cancelAfter) return FALSE;
    return TRUE;
  }
  BOOL Reset(std::string_view caption) override {
    std::lock_guard lock(mutex);
    captions.emplace_back(caption);
    return TRUE;
  }
  std::mutex mutex;
  std::vector<std::pair<DWORD, DWORD>> positions;
  std::vector<std::string> captions;
  std::size_t cancelAfter = 0;
};

class NoticeSink {
 public:
  CWebAlbumGenerator::PostFunction Poster() {
    return [this](HWND, UINT message, WPARAM, LPARAM lParam) {
      std::lock_guard lock(m_mutex);
      m_notices.emplace_back(message, lParam);
      m_changed.notify_all();
      return TRUE;
    };
  }
  // Waits (bounded) for the first notice; its lParam, or -1.
  LPARAM WaitFirst() {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return !m_notices.empty(); })) return -1;
    return m_notices.front().second;
  }
  std::vector<std::pair<UINT, LPARAM>> Notices() {
    std::lock_guard lock(m_mutex);
    return m_notices;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::pair<UINT, LPARAM>> m_notices;
};

// One item of an album to build.
struct ItemSpec {
  enum Kind { kPicture, kVideo, kEmptyPage } kind = kPicture;
  int page = 0;
  RECT rect{};
  std::string caption;  // one caption under the frame when not empty
  std::string path;     // the source file (pictures and videos)
  int mediaId = -1;
};

struct AlbumSpec {
  CWebTemplate webTemplate;
  std::string title = "My Trip";
  int screenWidth = 1024;
  int pageCount = 2;
  std::vector<ItemSpec> items;
  CBaseImage* background = nullptr;
  DWORD tick = 5000;
  RECT titleRect{300, 580, 500, 630};
  // Called with the album folder right after it was prepared (a test
  // blocks a folder there to make a save fail).
  std::function<void(const fs::path&)> afterPrepare;
};

// A generator set up as the view does it, run to its final notice and
// joined.
struct AlbumRun {
  std::unique_ptr<CWebAlbumGenerator> generator;
  RecordingProgress progress;
  NoticeSink notices;
  bool prepared = false;
  LPARAM outcome = -1;
};

inline LOGFONT Tahoma(LONG height) {
  LOGFONT font{};
  font.lfHeight = height;
  std::strncpy(font.lfFaceName, "Tahoma", LF_FACESIZE - 1);
  return font;
}

// Builds the generator without starting it.
inline void PrepareAlbum(AlbumRun& run, const AlbumSpec& spec, const fs::path& output, const fs::path& templates,
                         CMediaLibrary* library) {
  run.generator = CreateWebAlbumGenerator(spec.webTemplate, nullptr, &run.progress);
  CWebAlbumGenerator& g = *run.generator;
  g.SetLibrary(library);
  g.SetScreenWidth(spec.screenWidth);
  const DWORD tick = spec.tick;
  g.SetTickSource([tick] { return tick; });
  g.SetPoster(run.notices.Poster());
  g.SetTemplateFolder(templates.string());
  g.SetOutputFolder(output.string());
  g.SetPageColour(RGB(0, 0, 128));
  g.SetQuality(80);
  g.SetProgressTexts({IDS_WEBALBUM_FILE_PROCESSING, IDS_WEBALBUM_PAGE_EXPORTING, 0, 0, 0});
  g.SetTitle(spec.title, Tahoma(18), RGB(255, 0, 0));
  g.SetCaptionFont(Tahoma(10), RGB(0, 0, 0));
  run.prepared = g.PrepareOutputFolder();
  if (!run.prepared) return;
  if (spec.afterPrepare) spec.afterPrepare(fs::path(g.GetOutputFolder()));
  g.SetPageCount(spec.pageCount);
  int index = 0;
  for (int page = 0; page < spec.pageCount; ++page) {
    for (const ItemSpec& s : spec.items) {
      if (s.page != page) continue;
      auto item = std::make_unique<CWebAlbumItem>();
      item->pageIndex = s.page;
      if (s.kind == ItemSpec::kEmptyPage) {
        item->emptyPage = 1;
      } else {
        item->rect = s.rect;
        item->path = s.path;
        item->mediaId = s.mediaId;
        item->thumbName = "Thumb" + std::to_string(index) + ".jpg";
        if (!s.caption.empty()) {
          item->AddCaption(RECT{s.rect.left, s.rect.bottom + 5, s.rect.right, s.rect.bottom + 25}, s.caption);
        }
      }
      const std::string thumbName = item->thumbName;
      g.AddItem(std::move(item), g.GetItemCount());
      if (!thumbName.empty()) {
        CImageBuffer thumb(100, 75, 32);
        FillImageRect(thumb, 0, 0, 100, 75, 0x336699);
        g.SaveThumbnail(thumb, thumbName);
      }
      ++index;
    }
    if (page == 0) {
      g.SetBackground(spec.background);
      g.SetTitleRect(spec.titleRect.left, spec.titleRect.top, spec.titleRect.right, spec.titleRect.bottom);
    }
  }
}

inline void RunAlbum(AlbumRun& run, const AlbumSpec& spec, const fs::path& output, const fs::path& templates,
                     CMediaLibrary* library) {
  CWebAlbumGenerator::SetPictureCounter(0);
  PrepareAlbum(run, spec, output, templates, library);
  if (!run.generator) return;
  run.generator->Start();
  run.outcome = run.notices.WaitFirst();
  ASSERT_TRUE(run.generator->Join(60000));
}

// Mean of the first three bytes of every pixel of a JPEG; -1 when unreadable.
inline double MeanLevel(const fs::path& path, int* width = nullptr, int* height = nullptr) {
  std::unique_ptr<CBaseImage> image = LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
  if (!image) return -1;
  if (width) *width = image->GetWidth();
  if (height) *height = image->GetHeight();
  BYTE* bits = nullptr;
  image->LockBits(&bits);
  const std::int64_t pitch = image->GetPitch();
  double sum = 0;
  for (int y = 0; y < image->GetHeight(); ++y) {
    for (int x = 0; x < image->GetWidth(); ++x) {
      const BYTE* p = bits + y * pitch + x * 4;
      sum += (p[0] + p[1] + p[2]) / 3.0;
    }
  }
  image->UnlockBits();
  return sum / (static_cast<double>(image->GetWidth()) * image->GetHeight());
}

// What an HTML parser (Python's html.parser) makes of the album's pages,
// one line per finding:
//   "SCRIPT <src>" or "SCRIPT inline" for every script element;
//   "ON <page> <attribute>=<value>" for every event handler attribute;
//   "TAG <page> <tag>" for every element outside those the pages use;
//   "TITLE <page> <text>", "H1 <page> <text>", "CAPTION <page> <text>"
//   (line breaks as "|", no-break spaces as spaces);
//   "BACKSLASH <page> <url>" for an address written with "\";
//   "MISSING <page> <url>" for an address that names no file of the album.
// Empty when python3 is missing.
inline std::vector<std::string> ParsePages(const fs::path& album) {
  static constexpr const char* kScript = R"PY(
import html.parser, os, re, sys, urllib.parse
ALLOWED = {'html','head','meta','style','title','script','body','div','a','img','center','h1','br','table','tr','td',
           'p','hr','frameset','frame'}
class Page(html.parser.HTMLParser):
    def __init__(self, name, folder):
        super().__init__(convert_charrefs=True)
        self.name, self.folder, self.stack, self.text = name, folder, [], {}
    def url(self, value):
        if value.startswith('javascript:') or value.startswith('#'): return
        if '\\' in value: print('BACKSLASH', self.name, value)
        path = urllib.parse.unquote(urllib.parse.urlsplit(value).path)
        if not os.path.isfile(os.path.join(self.folder, path)): print('MISSING', self.name, value)
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag not in ALLOWED: print('TAG', self.name, tag)
        if tag == 'script': print('SCRIPT', a.get('src') or 'inline')
        for k, v in attrs:
            if k.startswith('on'): print('ON', self.name, k + '=' + (v or ''))
            if k in ('src', 'href'): self.url(v or '')
            if k == 'style':
                for u in re.findall(r"url\(\s*'?([^')]*)'?\s*\)", v or '', re.I): self.url(u)
        if tag == 'br':
            for key in self.text: self.text[key] += '|'
        if tag in ('br', 'meta', 'img', 'hr', 'frame'): return
        if tag in ('title', 'h1') or (tag == 'center' and self.stack and self.stack[-1] == 'imgdesc'):
            self.text[tag] = ''
        self.stack.append('imgdesc' if a.get('class') == 'imgdesc' else tag)
    def handle_endtag(self, tag):
        if tag in self.text:
            label = {'title': 'TITLE', 'h1': 'H1', 'center': 'CAPTION'}[tag]
            print(label, self.name, self.text.pop(tag).replace('\xa0', ' '))
        if self.stack: self.stack.pop()
    def handle_data(self, data):
        for key in self.text: self.text[key] += data
folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    if name.endswith('.html'):
        page = Page(name, folder)
        page.feed(open(os.path.join(folder, name), encoding='utf-8').read())
        page.close()
)PY";
  if (!corvala::testing::HaveTool("python3")) return {};
  const fs::path script = corvala::testing::WriteTempFile("album_pages.py", kScript);
  const std::string output =
      corvala::testing::CommandOutput("python3 '" + script.string() + "' '" + album.string() + "'");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(output.substr(start, end - start));
  }
  return lines;
}

}  // namespace webalbum_test
