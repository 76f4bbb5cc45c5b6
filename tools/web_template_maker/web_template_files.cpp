#include "tools/web_template_maker/web_template_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"

namespace fs = std::filesystem;

namespace {

struct WebTemplateRow {
  const char* name;  // the album template's name
  int type;
  int useStandard;
  const char* back;  // points of the own buttons (not standard only)
  const char* next;
  const char* home;
};

// One row per shipped album template, in the album configuration's order.
constexpr WebTemplateRow kTemplates[] = {
    {"One Photo", 0, 1, nullptr, nullptr, nullptr},
    {"Two Photos", 1, 0, "620,8", "710,8", "530,8"},
    {"Four Photos", 2, 1, nullptr, nullptr, nullptr},
    {"Six Photos", 1, 1, nullptr, nullptr, nullptr},
};

constexpr DWORD kButtonFace = 0x2F4F7F;    // blue-grey (0xRRGGBB as B, G, R bytes)
constexpr DWORD kButtonMark = 0xFFFFFF;
constexpr DWORD kStyleFace = 0x7F3F1F;

bool WriteBytes(const fs::path& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// A button: the face with a light edge and a mark drawn row by row.
// direction -1 an arrow to the left, 1 to the right, 0 a square (stop),
// 2 a cross (close).
bool WriteButton(const fs::path& path, int width, int height, DWORD face, int direction) {
  CImageBuffer image(width, height, 32);
  FillImageRect(image, 0, 0, width, height, 0xC0C0C0);
  FillImageRect(image, 1, 1, width - 2, height - 2, face);
  const int cx = width / 2;
  const int cy = height / 2;
  const int half = height / 3;
  if (direction == 1 || direction == -1) {
    // A triangle: each row a run whose length grows towards the middle.
    for (int dy = -half; dy <= half; ++dy) {
      const int length = half - std::abs(dy) + 1;
      const int x = direction == 1 ? cx - half / 2 : cx + half / 2 - length;
      FillImageRect(image, x, cy + dy, length, 1, kButtonMark);
    }
  } else if (direction == 0) {
    FillImageRect(image, cx - half, cy - half, 2 * half, 2 * half, kButtonMark);
  } else {
    for (int d = -half; d <= half; ++d) {
      FillImageRect(image, cx + d - 1, cy + d, 3, 1, kButtonMark);
      FillImageRect(image, cx - d - 1, cy + d, 3, 1, kButtonMark);
    }
  }
  return SaveJpegFile(image, path.c_str(), 90, nullptr);
}

// A 1 x 1 transparent GIF: the spacer that holds a missing button's place.
constexpr unsigned char kSpacerGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

// The pages call showImage from a thumbnail's click (its result keeps the
// link from navigating), Start when a slide page has loaded, Click from the
// play control (image "imgg") and Stop from the close control. Next is
// written by every slide page itself.
constexpr std::string_view kStyleThumbJs = R"JS(// Web album pages: the picture window and the slide show.
var slideDelay = 4000;
var slideTimer = null;
var slidePlaying = true;

// Shows a picture page in the window named "imgwindow"; where no window can
// be opened the page is shown in place. False keeps the link from
// navigating.
function showImage(page, width, height) {
  var features = "resizable=yes,scrollbars=yes";
  if (width > 0 && height > 0) {
    features += ",width=" + width + ",height=" + height;
  }
  var opened = null;
  try {
    opened = window.open(page, "imgwindow", features);
  } catch (e) {
    opened = null;
  }
  if (opened) {
    opened.focus();
  } else {
    window.location = page;
  }
  return false;
}

function scheduleNext() {
  if (slideTimer) {
    clearTimeout(slideTimer);
  }
  slideTimer = slidePlaying ? setTimeout(function () { Next(); }, slideDelay) : null;
}

// A slide page has loaded: the show goes on to the next picture.
function Start() {
  scheduleNext();
}

// The play control: pauses or resumes the show.
function Click() {
  slidePlaying = !slidePlaying;
  var control = document.getElementById("imgg");
  if (control) {
    control.style.opacity = slidePlaying ? "1" : "0.5";
    control.title = slidePlaying ? "Pause" : "Play";
  }
  scheduleNext();
}

// The close control: ends the show and closes the picture window.
function Stop() {
  slidePlaying = false;
  if (slideTimer) {
    clearTimeout(slideTimer);
    slideTimer = null;
  }
  window.close();
}
)JS";

std::string StyleFolderName(std::string name) {
  for (char& c : name) {
    if (c == ' ') c = '-';
  }
  return name;
}

}  // namespace

bool WriteWebTemplateFolder(const std::string& folder) {
  const fs::path root(folder);
  const fs::path common = root / "style_thumb" / "Common";
  const fs::path film = root / "style_film";
  std::error_code error;
  fs::create_directories(common, error);
  fs::create_directories(film, error);

  bool ok = true;
  const std::string_view spacer(reinterpret_cast<const char*>(kSpacerGif), sizeof kSpacerGif);
  for (const fs::path& buttons : {common, film}) {
    ok &= WriteButton(buttons / "previous.jpg", 48, 28, kButtonFace, -1);
    ok &= WriteButton(buttons / "next.jpg", 48, 28, kButtonFace, 1);
    ok &= WriteBytes(buttons / "x.gif", spacer);
  }
  ok &= WriteButton(common / "stop.jpg", 28, 28, kButtonFace, 0);
  ok &= WriteButton(common / "close.jpg", 28, 28, kButtonFace, 2);
  ok &= WriteBytes(common / "StyleThumb.js", kStyleThumbJs);

  std::string theme = "[Default]\nThemeNumber=" + std::to_string(std::size(kTemplates)) + "\n";
  int index = 0;
  for (const WebTemplateRow& row : kTemplates) {
    theme += "\n[Template" + std::to_string(index++) + "]\n";
    theme += std::string("Name=") + row.name + "\n";
    theme += "Type=" + std::to_string(row.type) + "\n";
    theme += "UseStandard=" + std::to_string(row.useStandard) + "\n";
    theme += "HasDefTitle=1\n";
    if (row.useStandard == 0) {
      theme += std::string("Back=") + row.back + "\nNext=" + row.next + "\nHome=" + row.home + "\n";
      const std::string style = StyleFolderName(row.name);
      const fs::path own = root / "style_thumb" / style;
      fs::create_directories(own, error);
      ok &= WriteButton(own / (style + "Back_normal.jpg"), 64, 32, kStyleFace, -1);
      ok &= WriteButton(own / (style + "Next_normal.jpg"), 64, 32, kStyleFace, 1);
    }
  }
  ok &= WriteBytes(root / "Theme.cfg", theme);
  return ok;
}
