#pragma once
// The nine write pages, one per disc project kind, over CWritePage with
// their kind's row (write_page_kind.h): audio CD (33), MP3 (34), WMA (35),
// data (37), enhanced (193), mixed mode (194), MPV (195), HighMAT (196) and
// bootable (197).
//
// UI thread only.

#include <memory>

#include "burning/pages/write_page.h"

class CCreateAudioCD final : public CWritePage {
 public:
  explicit CCreateAudioCD(IWritePageHost& host);
};
class CCreateMP3 final : public CWritePage {
 public:
  explicit CCreateMP3(IWritePageHost& host);
};
class CCreateWMA final : public CWritePage {
 public:
  explicit CCreateWMA(IWritePageHost& host);
};
class CCreateDataCD final : public CWritePage {
 public:
  explicit CCreateDataCD(IWritePageHost& host);
};
class CCreateEnhance final : public CWritePage {
 public:
  explicit CCreateEnhance(IWritePageHost& host);
};
class CCreateMixModeCD final : public CWritePage {
 public:
  explicit CCreateMixModeCD(IWritePageHost& host);
};
class CCreateMPV final : public CWritePage {
 public:
  explicit CCreateMPV(IWritePageHost& host);
};
class CCreateHighMAT final : public CWritePage {
 public:
  explicit CCreateHighMAT(IWritePageHost& host);
};
class CCreateBootableCD final : public CWritePage {
 public:
  explicit CCreateBootableCD(IWritePageHost& host);
};

// The write page of a project type; null for a type without one.
std::unique_ptr<CWritePage> CreateWritePage(int projectType, IWritePageHost& host);
