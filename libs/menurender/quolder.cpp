/*
 * Wraps a menu page renderer that copies of one CQuolder share by reference count. After a
 * successful fnInitialize, texts and a picture source can be set and pages rendered; before it,
 * setters and renders return false. A render call registers its own object with the renderer, and
 * MenuRenderCallBack uses that object to answer requests for scene text and pictures.
 */
#include "libs/menurender/quolder.h"

#include <new>
#include <vector>

#include "components/menutemplate/image_buf32.h"
#include "libs/menurender/menu_page_renderer.h"

namespace {

constexpr char kDefaultTitle[] = "My Title";
constexpr char kDefaultSceneText[] = "Enter text here";

}  // namespace

// The renderer shared by copies of one CQuolder, with the scene pictures
// of its pages.
struct CQuolderRenderer {
  CMenuPageRenderer renderer;
  // Starts at 1 for the CQuolder that creates the renderer in fnInitialize.
  int references = 1;
  CQuolder::ScenePictureSource scenePictures;
  // The pictures handed to the renderer for the last page, kept until the
  // next page is rendered.
  std::vector<std::unique_ptr<K32Buffer, void (*)(K32Buffer*)>> givenPictures;
};

CQuolder::CQuolder()
    : m_title(std::make_unique<std::string>(kDefaultTitle)),
      m_sceneText(std::make_unique<std::string>(kDefaultSceneText)) {}

CQuolder::CQuolder(const CQuolder& other)
    : m_renderer(other.m_renderer),
      m_title(std::make_unique<std::string>(*other.m_title)),
      m_sceneText(std::make_unique<std::string>(*other.m_sceneText)) {
  if (m_renderer) ++m_renderer->references;
}

CQuolder& CQuolder::operator=(const CQuolder& other) {
  if (this == &other) return *this;
  // If both objects already share one renderer, its count goes from 2 to 3 and back to 2 in
  // Release, so it survives. Release also clears the callback's user value, which the next render
  // call sets again.
  if (other.m_renderer) ++other.m_renderer->references;
  Release();
  m_renderer = other.m_renderer;
  *m_title = *other.m_title;
  *m_sceneText = *other.m_sceneText;
  return *this;
}

CQuolder::~CQuolder() { Release(); }

// Clearing the pointer at the end makes a repeated call harmless, as when the destructor runs
// after fnUninitialize.
void CQuolder::Release() {
  if (!m_renderer) return;
  if (--m_renderer->references == 0) {
    delete m_renderer;
  } else {
    // Another copy keeps the renderer: it must not call back into this one.
    m_renderer->renderer.SetCallback(MenuRenderCallBack, nullptr);
  }
  m_renderer = nullptr;
}

bool CQuolder::fnInitialize(const char* templatePath, int sceneCount) {
  // The old renderer goes first, so a failed load leaves this object without one, while copies
  // keep theirs.
  fnUninitialize();
  m_renderer = new (std::nothrow) CQuolderRenderer;
  if (!m_renderer) return false;
  m_renderer->renderer.SetCallback(MenuRenderCallBack, this);
  if (!templatePath ||
      !m_renderer->renderer.Load(templatePath, sceneCount <= 0 ? 1 : sceneCount, kDefaultTitle, true)) {
    fnUninitialize();
    return false;
  }
  return true;
}

bool CQuolder::fnUninitialize() {
  Release();
  *m_title = kDefaultTitle;
  *m_sceneText = kDefaultSceneText;
  return true;
}

bool CQuolder::fnSetTitleText(const char* text) {
  if (!m_renderer) return false;
  const std::string title = text ? text : "";
  // The stored title changes only once the renderer has accepted the new one.
  if (!m_renderer->renderer.SetPageTitle(title)) return false;
  *m_title = title;
  return true;
}

// The text is only stored here; the renderer gets it when it asks through MenuRenderCallBack.
bool CQuolder::fnSetSceneText(const char* text) {
  if (!m_renderer) return false;
  *m_sceneText = text ? text : "";
  return true;
}

bool CQuolder::fnRenderMenuPage(BITMAPINFOHEADER** picture, int) {
  if (!m_renderer || !picture) return false;
  CMenuPageRenderer& renderer = m_renderer->renderer;
  // The scene text comes from the object that asks for the page.
  renderer.SetCallback(MenuRenderCallBack, this);
  if (!renderer.PreparePage(0, true, true, true)) return false;
  renderer.ShowSceneNumbers(true);
  // A local pointer takes the result, so the caller's pointer stays untouched if rendering fails.
  BITMAPINFOHEADER* made = nullptr;
  if (!renderer.RenderPicture(&made) || !made) return false;
  *picture = made;
  return true;
}

bool CQuolder::fnSetScenePictureSource(ScenePictureSource source) {
  if (!m_renderer) return false;
  // The source sits in the shared renderer, so setting it on one copy changes it for all copies
  // sharing that renderer.
  m_renderer->scenePictures = std::move(source);
  return true;
}

bool CQuolder::fnRenderScenePage(BITMAPINFOHEADER** picture, int page) {
  if (!m_renderer || !picture) return false;
  CMenuPageRenderer& renderer = m_renderer->renderer;
  // A copy may have rendered last, so the callback is pointed at this object before the page is
  // prepared.
  renderer.SetCallback(MenuRenderCallBack, this);
  if (page < 0 || page >= renderer.PageCount()) return false;
  if (!renderer.PreparePage(page, true, true, false)) return false;
  renderer.ShowSceneNumbers(true);
  // Frees the pictures given for an earlier page; a false return above this line leaves them in
  // place.
  m_renderer->givenPictures.clear();
  BITMAPINFOHEADER* made = nullptr;
  if (!renderer.RenderPicture(&made) || !made) return false;
  *picture = made;
  return true;
}

int CQuolder::fnGetPageCount() const { return m_renderer ? m_renderer->renderer.PageCount() : 0; }

int CQuolder::MenuRenderCallBack(int kind, unsigned long sceneIndex, unsigned long answer, void* user) {
  // The answer is an address passed as an integer: that of a std::string for scene text, or of a
  // K32Buffer pointer for a picture.
  if (!user || answer == 0) return 0;
  auto* self = static_cast<CQuolder*>(user);
  if (kind == kMenuSceneText) {
    *reinterpret_cast<std::string*>(static_cast<std::uintptr_t>(answer)) = *self->m_sceneText;
    return 1;
  }
  if (kind != kMenuScenePicture || !self->m_renderer || !self->m_renderer->scenePictures) return 0;
  // The unique_ptr frees the buffer if the source declines the scene.
  std::unique_ptr<K32Buffer, void (*)(K32Buffer*)> picture(
      NewBuf32(32, kScenePictureWidth, kScenePictureHeight), &buf32Free);
  if (!picture) return 0;
  if (!self->m_renderer->scenePictures(static_cast<int>(sceneIndex), kScenePictureWidth, kScenePictureHeight,
                                       picture->Row(0))) {
    return 0;
  }
  // The template engine blends a scene picture by its alpha: a chapter's
  // frame is opaque.
  for (int y = 0; y < kScenePictureHeight; ++y) {
    std::uint8_t* row = picture->Row(y);
    // Pixels take four bytes with alpha last, so x = 2 sets row[11].
    for (int x = 0; x < kScenePictureWidth; ++x) row[x * 4 + 3] = 255;
  }
  *reinterpret_cast<K32Buffer**>(static_cast<std::uintptr_t>(answer)) = picture.get();
  // Moving the owner leaves the buffer at the same address, so the raw pointer just handed out
  // stays valid until givenPictures is cleared or the renderer is deleted.
  self->m_renderer->givenPictures.push_back(std::move(picture));
  return 1;
}
