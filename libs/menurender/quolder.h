#pragma once
// CQuolder: the one exported class of the menu page renderer library. The
// DVD output step creates it, initialises it with a menu template file,
// gives it a title and a scene text and asks for the rendered preview page
// (a packed DIB that stays owned by the library).
//
// The object is four pointers: its virtual table, the shared renderer and
// the title and scene texts, each held by a pointer, so that the layout the
// program is built against does not depend on the library's internals.
// Texts are UTF-8.
//
// Copies share one renderer, which carries a reference count: a copy adds
// one, fnUninitialize and the destructor drop one, and the last one
// deletes it. The library never touches the caller's message queue: input
// given while a page renders stays queued.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/gdi/dib_types.h"

#define QUOLDER_API __attribute__((visibility("default")))

struct CQuolderRenderer;

class QUOLDER_API CQuolder {
 public:
  CQuolder();
  CQuolder(const CQuolder& other);
  CQuolder& operator=(const CQuolder& other);
  virtual ~CQuolder();

  // Loads the template for 720 x 480 (a scene count of 0 or less is taken
  // as 1) with the title "My Title" and the PLAYALL button shown; a second
  // call starts from scratch. False, and not initialised, on failure.
  bool fnInitialize(const char* templatePath, int sceneCount);
  // Drops the renderer; the texts return to their defaults. Always true.
  bool fnUninitialize();
  // The title of the renderer's current page. False when not initialised,
  // or when the template shows no title and the page has no title yet.
  bool fnSetTitleText(const char* text);
  // The text of every scene label; null is taken as empty. False when not
  // initialised.
  bool fnSetSceneText(const char* text);
  // Renders page 0 in preview form (the integer is not used) and hands back
  // the picture, valid until the next render or (un)initialisation. False,
  // with the pointer untouched, when not initialised or on failure.
  bool fnRenderMenuPage(BITMAPINFOHEADER** picture, int unused);
  // Where the scene pictures of fnRenderScenePage come from: asked for
  // scene `scene` (from 0) with a picture of `width` x `height`
  // (kScenePictureWidth x kScenePictureHeight) of top-down 32-bit BGRA rows
  // to fill; false leaves the slot its template's picture. The pictures
  // are drawn opaque whatever their fourth byte. Kept until the next
  // fnInitialize or fnUninitialize; false when not initialised.
  using ScenePictureSource = std::function<bool(int scene, int width, int height, unsigned char* pixels)>;
  static constexpr int kScenePictureWidth = 320;
  static constexpr int kScenePictureHeight = 240;
  bool fnSetScenePictureSource(ScenePictureSource source);
  // Renders page `page` of the menu as the disc shows it, where
  // fnRenderMenuPage shows every slot and "99/99": the slots of the page's
  // scenes only (of the scene count fnInitialize took), each with its
  // picture from the source, the page number "page/pages" only when there
  // is more than one page, PREVIOUS and NEXT where there is a page to go
  // to. The picture is handed out as fnRenderMenuPage does; false, with the
  // pointer untouched, when not initialised, for a page the menu does not
  // have, or on failure.
  bool fnRenderScenePage(BITMAPINFOHEADER** picture, int page);
  // The pages of the scene count; 0 when not initialised.
  int fnGetPageCount() const;
  // The renderer's requests: kind 2 copies the scene text of the CQuolder
  // given as the user value and answers 1; kind 1 (a scene picture) is
  // answered from the scene picture source when there is one and it gives
  // the picture; everything else, and a null user value, answers 0.
  static int MenuRenderCallBack(int kind, unsigned long sceneIndex, unsigned long answer, void* user);

 private:
  void Release();

  CQuolderRenderer* m_renderer = nullptr;
  std::unique_ptr<std::string> m_title;
  std::unique_ptr<std::string> m_sceneText;
};

static_assert(sizeof(CQuolder) == 4 * sizeof(void*), "CQuolder is its table, its renderer and two texts");
