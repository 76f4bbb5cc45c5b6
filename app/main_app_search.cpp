// The application object and the outside desktop-search program.
#include "app/main_app.h"
#include "browser/search/desktop_search_client.h"

bool CMainApp::IsDesktopSearchAvailable() const {
  // A fresh client for each test: the program may have started or stopped.
  return CDesktopSearchClient(m_library.get()).IsAvailable();
}
