#pragma once
// CAlbumTemplateSet: the templates of RoreDoz.cfg (section "Default":
// TemplateNumber, CurrentTemplate, UserDefineStart; then "Template0" ..)
// and the choice of a print variant for a paper shape: RoreDoz_Prn.cfg
// (tall), RoreDoz_Prn2.cfg (more than twice as tall as wide),
// RoreDoz_PrnR.cfg (wide), RoreDoz_Prn2R.cfg (more than twice as wide),
// beside the main file, with the same template sections.
//
// The application owns the one set of the process: made and loaded right
// after the library opens, destroyed before it closes.
//
// Plain C++; UI thread.

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/owned_ptr_array.h"
#include "print/album/album_template.h"

class CAlbumTemplateSet {
 public:
  // Stores the path (a null path leaves it empty).
  explicit CAlbumTemplateSet(const char* path = nullptr);
  ~CAlbumTemplateSet();
  CAlbumTemplateSet(const CAlbumTemplateSet&) = delete;
  CAlbumTemplateSet& operator=(const CAlbumTemplateSet&) = delete;

  // Reads "Default" and every template section. Returns 1.
  int Load();
  // Deletes the templates (the storage stays) and loads again.
  int Reload();
  // Deletes the templates and frees the list's storage.
  void DestroyAll();
  // Reads TemplateNumber again (kept); null when n is not below it, else a
  // new template of section n for the caller.
  std::unique_ptr<CAlbumTemplate> LoadTemplate(int n);
  // Template CurrentTemplate of the variant that suits a page of w x h (a
  // square page reads the main file through LoadTemplate). A section the
  // variant lacks gives a template without frames.
  std::unique_ptr<CAlbumTemplate> LoadPrintTemplate(int w, int h);
  // The variant's file for a page of w x h; the main file for a square.
  std::string PrintVariantPath(int w, int h) const;

  const std::string& GetPath() const { return m_path; }
  int GetCount() const { return m_templates.GetCount(); }
  CAlbumTemplate* GetTemplate(int index) const {
    return index >= 0 && index < m_templates.GetUpper() ? m_templates.GetAt(index) : nullptr;
  }

  std::int32_t TemplateNumber = 0;
  std::int32_t UserDefineStart = 0;
  std::int32_t CurrentTemplate = 0;

 private:
  std::string m_path;
  COwnedPtrArray<CAlbumTemplate> m_templates{kAlbumListCapacity, true};
};
