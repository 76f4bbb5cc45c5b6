/*
 * Loads the album page templates of one INI file into an owned list and picks a sibling file when
 * a page is to be printed. LoadTemplate and LoadPrintTemplate read a fresh object for the caller
 * and leave the list alone. LoadPrintTemplate uses CurrentTemplate, so Load has to run first for
 * the stored choice to apply.
 */
#include "print/album/album_template_set.h"

#include "imaging/settings/ini_settings.h"
#include "imaging/settings/path_helpers.h"

CAlbumTemplateSet::CAlbumTemplateSet(const char* path) {
  if (path != nullptr) m_path = path;
}

CAlbumTemplateSet::~CAlbumTemplateSet() { DestroyAll(); }

// Appends to the list without emptying it, which is why Reload clears it first.
int CAlbumTemplateSet::Load() {
  const std::string path = m_path;
  TemplateNumber = BoundFileCount(IniReadInt(path, "Default", "TemplateNumber", 0), kMaxTemplateCount,
                                  "TemplateNumber");
  CurrentTemplate = IniReadInt(path, "Default", "CurrentTemplate", 0);
  UserDefineStart = IniReadInt(path, "Default", "UserDefineStart", -1);
  if (UserDefineStart == -1) UserDefineStart = TemplateNumber;
  for (int n = 0; n < TemplateNumber; ++n) {
    auto item = std::make_unique<CAlbumTemplate>();
    if (item->Read(path, n) != 0) m_templates.SetAtGrow(std::move(item), -1);
  }
  return 1;
}

int CAlbumTemplateSet::Reload() {
  m_templates.RemoveAll();
  return Load();
}

void CAlbumTemplateSet::DestroyAll() {
  m_templates.RemoveAll();
  m_templates.Destroy();
}

std::unique_ptr<CAlbumTemplate> CAlbumTemplateSet::LoadTemplate(int n) {
  TemplateNumber = BoundFileCount(IniReadInt(m_path, "Default", "TemplateNumber", 0), kMaxTemplateCount,
                                  "TemplateNumber");
  if (n < 0 || n >= TemplateNumber) return nullptr;
  auto item = std::make_unique<CAlbumTemplate>();
  item->Read(m_path, n);
  return item;
}

std::string CAlbumTemplateSet::PrintVariantPath(int w, int h) const {
  if (w == h) return m_path;
  const char* suffix;
  // Widened so that doubling cannot overflow. The comparisons are strict: 1000 x 2000 takes
  // _Prn.cfg, 1000 x 2001 takes _Prn2.cfg.
  const std::int64_t w64 = w, h64 = h;
  if (h64 > 2 * w64) {
    suffix = "_Prn2.cfg";
  } else if (w64 > 2 * h64) {
    suffix = "_Prn2R.cfg";
  } else if (w64 > h64) {
    suffix = "_PrnR.cfg";
  } else {
    suffix = "_Prn.cfg";
  }
  return RemoveFileExtension(m_path) + suffix;
}

std::unique_ptr<CAlbumTemplate> CAlbumTemplateSet::LoadPrintTemplate(int w, int h) {
  // This branch can return null, when CurrentTemplate is out of range; the one below does not.
  if (w == h) return LoadTemplate(CurrentTemplate);
  auto item = std::make_unique<CAlbumTemplate>();
  item->Read(PrintVariantPath(w, h), CurrentTemplate);
  return item;
}
