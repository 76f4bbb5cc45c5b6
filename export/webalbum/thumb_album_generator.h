#pragma once
// CThumbAlbumGenerator: the pop-up (Type 0 and below) and slide (Type 1)
// layouts. One base page per album page places the thumbnails at their
// frame positions on the background; each picture opens in a page of its
// own. Resources come from "style_thumb".

#include "export/webalbum/web_album_generator.h"

class CThumbAlbumGenerator : public CWebAlbumGenerator {
 public:
  CThumbAlbumGenerator(HWND notifyWindow, CProgressWindow* progress);
  // Stops and joins a run still going.
  ~CThumbAlbumGenerator() override;

  // outputFolder + "/base0.html".
  std::string GetIndexPath() const override;

 protected:
  bool Run() override;
  void WriteStyle(CPageFile& file) override;

 private:
  bool BeginBasePage(int page);
  bool WriteBaseEntry(int index, const CWebAlbumItem& item);
  bool EndBasePage(int page);
  bool WriteImagePage(int index, const CWebAlbumItem& item);
};
