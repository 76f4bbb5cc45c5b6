#pragma once
// CFilmAlbumGenerator: the frames layout (Type 2 and above): a frame set
// with the thumbnail strip on the left and one picture page at a time on
// the right. Resources come from "style_film".

#include "export/webalbum/web_album_generator.h"

class CFilmAlbumGenerator : public CWebAlbumGenerator {
 public:
  CFilmAlbumGenerator(HWND notifyWindow, CProgressWindow* progress);
  // Stops and joins a run still going.
  ~CFilmAlbumGenerator() override;

  // Keeps the strip colour after the base's work.
  void SetTemplate(const CWebTemplate* webTemplate) override;
  // outputFolder + "/index.html".
  std::string GetIndexPath() const override;

 protected:
  bool Run() override;
  void WriteStyle(CPageFile& file) override;

 private:
  bool WriteIndexPage();
  bool BeginStripPage();
  bool WriteStripEntry(int index, const CWebAlbumItem& item);
  bool EndStripPage();
  bool WriteImagePage(int index, const CWebAlbumItem& item);

  COLORREF m_stripColour = RGB(207, 214, 227);
  COLORREF m_stripTextColour = 0;
  LOGFONT m_stripFont{};
};
