/*
 * Puts the skin's progress windows behind the interface the library callbacks use, choosing class
 * and caption by kind.
 */
#include "app/library_progress_window.h"

#include "skin/pages/progress_window.h"

namespace {

class CLibraryProgressWindow : public ILibraryProgressWindow {
 public:
  // The window must not be null, as the methods use it unchecked; it is destroyed with this
  // wrapper.
  explicit CLibraryProgressWindow(std::unique_ptr<CProgressWindow> window) : m_window(std::move(window)) {}
  BOOL SetPos(DWORD current, DWORD total) override { return m_window->SetPos(current, total); }
  void Redraw() override { m_window->Redraw(); }

 private:
  std::unique_ptr<CProgressWindow> m_window;
};

}  // namespace

std::unique_ptr<ILibraryProgressWindow> MakeLibraryProgressWindow(LibraryProgressKind kind, HWND owner) {
  std::unique_ptr<CProgressWindow> window;
  if (kind == LibraryProgressKind::Copying) {
    window = std::make_unique<CCopyingProgressWindow>(owner);
  } else {
    window = std::make_unique<CProgressWindow>(owner);
    // Kinds other than Copying and Job end up with the scene caption, so a new kind needs its own
    // case here.
    window->SetCaptionId(kind == LibraryProgressKind::Job ? IDS_LIBRARY_DELETE_MEDIA : IDS_SCENE_DETECTING, FALSE);
  }
  // Another progress window is showing: this job runs without one.
  if (!window->IsActive()) return nullptr;
  return std::make_unique<CLibraryProgressWindow>(std::move(window));
}
