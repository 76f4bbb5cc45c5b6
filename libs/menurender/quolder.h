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
  // The renderer's requests: kind 2 copies the scene text of the CQuolder
  // given as the user value and answers 1; everything else, and a null user
  // value, answers 0.
  static int MenuRenderCallBack(int kind, unsigned long sceneIndex, unsigned long answer, void* user);

 private:
  void Release();

  CQuolderRenderer* m_renderer = nullptr;
  std::unique_ptr<std::string> m_title;
  std::unique_ptr<std::string> m_sceneText;
};

static_assert(sizeof(CQuolder) == 4 * sizeof(void*), "CQuolder is its table, its renderer and two texts");
