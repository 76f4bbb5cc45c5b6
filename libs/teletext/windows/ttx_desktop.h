#pragma once
// The teletext page export's desktop (libs/teletext/pages/desktop_port.h)
// over the window layer: the save dialog (ShowSaveFileNameDialog, with a
// question before an existing file is replaced), the clipboard
// (COleDataSource: CF_TEXT, CF_BITMAP, "Rich Text Format", "HTML Format")
// and the wait cursor (over the whole application). InstallTtxDesktop puts
// it in place for the page stores of the process; the teletext windows do
// so when a display starts.

#include "libs/teletext/pages/desktop_port.h"

class CTtxDesktop : public ITtxDesktop {
 public:
  bool AskSavePath(HWND owner, const std::string& name, const std::string& filters, int& filterIndex,
                   std::string& path) override;
  bool SetClipboard(HWND owner, const std::vector<STtxClip>& forms) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;

 private:
  int m_waits = 0;
};

// The process's desktop for the page export (installed once; any thread).
void InstallTtxDesktop();
