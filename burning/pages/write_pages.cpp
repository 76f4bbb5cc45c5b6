/*
 * Describes the nine write pages as data and makes them. Small function templates wrap typed
 * sub-page calls into plain function pointers, the kind builders put these into rows together with
 * ids, tabs, flags and burn steps, and Kinds() holds the finished rows. A page constructor looks
 * its row up by project type and passes it to CWritePage, so the pages differ here only in the row
 * they name. A new project type needs a row, a page class and a case in CreateWritePage.
 */
#include "burning/pages/write_pages.h"

#include "burning/pages/file_date_page.h"
#include "burning/pages/file_system_page.h"
#include "burning/pages/subpages/cd_text_ctrl.h"
#include "burning/pages/subpages/cd_text_pages.h"
#include "burning/pages/subpages/file_info_pages.h"
#include "burning/pages/subpages/general_pages.h"
#include "burning/pages/subpages/highmat_general_page.h"
#include "burning/pages/subpages/mpv_general_page.h"
#include "burning/pages/subpages/slide_show_page.h"

namespace {

// For sub-pages built without arguments: the project is dropped here, and such a page has to reach
// it through its parent window.
template <class T>
std::unique_ptr<CGraphWnd> MakePlain(CBurnProject&) {
  return std::make_unique<T>();
}

template <class T>
std::unique_ptr<CGraphWnd> MakeOver(CBurnProject& project) {
  return std::make_unique<T>(project);
}

// Like the other wrappers below, it casts at run time and does nothing for a page of another
// class, so an operation put on the wrong tab has no effect and gives no error.
void UpdateGeneral(CGraphWnd& page) {
  if (auto* general = dynamic_cast<CGeneralPage*>(&page)) general->UpdateSummary(0);
}

template <class T>
WriteSubPageOps General() {
  WriteSubPageOps ops;
  ops.make = &MakeOver<T>;
  ops.updateSummary = &UpdateGeneral;
  return ops;
}

template <class T>
void Save(CGraphWnd& page) {
  if (auto* typed = dynamic_cast<T*>(&page)) typed->SaveToProject();
}

template <class T>
void Reload(CGraphWnd& page) {
  if (auto* typed = dynamic_cast<T*>(&page)) typed->ReloadFileList();
}

// A page whose CD-Text control is null is left alone, just like a page of another class.
void EnableCdText(CGraphWnd& page, int enable) {
  auto* audio = dynamic_cast<CCdTextPage*>(&page);
  if (audio && audio->GetCdTextCtrl()) audio->GetCdTextCtrl()->EnableCdText(enable);
}

// The CD-Text tab: saved at the burn, switched by the write method.
template <class T>
WriteSubPageOps Audio() {
  WriteSubPageOps ops;
  ops.make = &MakeOver<T>;
  // Saves through CCdTextPage, not T, so one instantiation serves both kinds of row with an audio
  // tab; a T not derived from it would never be saved.
  ops.save = &Save<CCdTextPage>;
  ops.enableCdText = &EnableCdText;
  return ops;
}

template <class T>
WriteSubPageOps FileInfo() {
  WriteSubPageOps ops;
  ops.make = &MakeOver<T>;
  ops.save = &Save<T>;
  ops.reload = &Reload<T>;
  return ops;
}

template <class T>
WriteSubPageOps Saved() {
  WriteSubPageOps ops;
  ops.make = &MakeOver<T>;
  ops.save = &Save<T>;
  return ops;
}

template <class T>
WriteSubPageOps Plain() {
  WriteSubPageOps ops;
  ops.make = &MakePlain<T>;
  return ops;
}

using Step = WriteBurnStep;
using Tab = WriteTab;

// The ids of the pages whose block follows the data page's pattern: Write
// at the base, the three tabs, AddCopy, MinusCopy, Finalize, Delete, Back,
// Output, Cancel, then the combos at base + 15 and the copies at + 19.
void PlainIds(WritePageKind& kind, int base) {
  // With base 9250, Write is 9250, the tabs take 9252 to 9254, AddCopy is 9255, Cancel 9261, the
  // method combo 9265 and the copies 9269. The tab ids are left to the caller.
  kind.write = base;
  kind.simulation = base + 1;
  kind.addCopy = base + 5;
  kind.minusCopy = base + 6;
  kind.finalize = base + 7;
  kind.del = base + 8;
  kind.back = base + 9;
  kind.output = base + 10;
  kind.cancel = base + 11;
  kind.methodCombo = base + 15;
  kind.speedCombo = base + 16;
  kind.recorderCombo = base + 17;
  kind.typeCombo = base + 18;
  kind.copies = base + 19;
}

// The shared row of MP3, WMA, data and bootable discs, which differ in their classes, numbers and
// section alone. The behaviour flags keep their defaults.
template <class GeneralPage, class DatePage, class FileSystemPage>
WritePageKind DateAndFileSystemKind(int type, int projectKind, const char* section, unsigned title, int base) {
  WritePageKind kind;
  kind.projectType = type;
  kind.projectKind = projectKind;
  kind.section = section;
  kind.title = title;
  PlainIds(kind, base);
  kind.tabs[0] = {Tab::kGeneral, base + 2, General<GeneralPage>()};
  kind.tabs[1] = {Tab::kDate, base + 3, Plain<DatePage>()};
  kind.tabs[2] = {Tab::kFileSystem, base + 4, Plain<FileSystemPage>()};
  kind.tabCount = 3;
  kind.steps[0] = Step::kSaveDate;
  kind.steps[1] = Step::kSaveFileSystem;
  kind.steps[2] = Step::kApplyRecorder;
  // Must equal the number of steps filled in: the unused entries are zero, which is kSaveDate, so
  // a larger count would name that step again.
  kind.stepCount = 3;
  return kind;
}

// Enhanced and mixed mode: General, AudioInfo, Date, FileSystem.
template <class GeneralPage, class AudioPage, class DatePage, class FileSystemPage>
WritePageKind AudioAndDataKind(int type, int projectKind, const char* section, unsigned title, int base) {
  WritePageKind kind;
  kind.projectType = type;
  kind.projectKind = projectKind;
  kind.section = section;
  kind.title = title;
  kind.write = base;
  kind.simulation = base + 1;
  // The fourth tab pushes the buttons one id further than in PlainIds, while the combos stay at
  // base + 15: with base 9400 the tabs are 9402 to 9405, AddCopy is 9406 and the method combo
  // 9415.
  kind.addCopy = base + 6;
  kind.minusCopy = base + 7;
  kind.finalize = base + 8;
  kind.del = base + 9;
  kind.back = base + 10;
  kind.output = base + 11;
  kind.cancel = base + 12;
  kind.methodCombo = base + 15;
  kind.speedCombo = base + 16;
  kind.recorderCombo = base + 17;
  kind.typeCombo = base + 18;
  kind.copies = base + 19;
  kind.tabs[0] = {Tab::kGeneral, base + 2, General<GeneralPage>()};
  kind.tabs[1] = {Tab::kAudioInfo, base + 3, Audio<AudioPage>()};
  kind.tabs[2] = {Tab::kDate, base + 4, Plain<DatePage>()};
  kind.tabs[3] = {Tab::kFileSystem, base + 5, Plain<FileSystemPage>()};
  kind.tabCount = 4;
  kind.cdTextFollowsMethod = true;
  kind.steps[0] = Step::kSaveDate;
  kind.steps[1] = Step::kSaveFileSystem;
  kind.steps[2] = Step::kApplyRecorder;
  kind.steps[3] = Step::kSaveAudio;
  kind.stepCount = 4;
  return kind;
}

// Has two tabs, so the buttons after them start at 9104, and no date or file system tab to save,
// so the burn steps begin with the recorder.
WritePageKind AudioCdKind() {
  WritePageKind kind;
  kind.projectType = 33;
  kind.projectKind = 2;
  kind.section = "CreateAudioCD";
  kind.title = 12080;
  kind.write = 9100;
  kind.simulation = 9101;
  kind.addCopy = 9104;
  kind.minusCopy = 9105;
  kind.finalize = 9106;
  kind.del = 9107;
  kind.back = 9108;
  kind.output = 9109;
  kind.cancel = 9110;
  kind.methodCombo = 9115;
  kind.speedCombo = 9116;
  kind.recorderCombo = 9117;
  kind.typeCombo = 9118;
  kind.copies = 9119;
  kind.tabs[0] = {Tab::kGeneral, 9102, General<CCreateAudioCDGeneral>()};
  kind.tabs[1] = {Tab::kAudioInfo, 9103, Audio<CCreateAudioCDAudio>()};
  kind.tabCount = 2;
  kind.comboOffsetRect = "Rect_TypeCombo";
  kind.ownFinalize = true;
  kind.deleteStartsDisabled = true;
  kind.cdTextFollowsMethod = true;
  kind.steps[0] = Step::kApplyRecorder;
  kind.steps[1] = Step::kSaveAudio;
  kind.stepCount = 2;
  return kind;
}

// Written out because its ids leave the common pattern: Finalize is 9011, after Cancel at 9010,
// and the copies are 9020 where PlainIds would give 9019.
WritePageKind MpvKind() {
  WritePageKind kind;
  kind.projectType = 195;
  kind.projectKind = 256;
  kind.section = "CreateMPV";
  kind.title = 12085;
  kind.write = 9000;
  kind.simulation = 9001;
  kind.addCopy = 9005;
  kind.minusCopy = 9006;
  kind.finalize = 9011;
  kind.del = 9007;
  kind.back = 9008;
  kind.output = 9009;
  kind.cancel = 9010;
  kind.methodCombo = 9015;
  kind.speedCombo = 9016;
  kind.recorderCombo = 9017;
  kind.typeCombo = 9018;
  kind.copies = 9020;
  // General() sets no save operation, but this kind has a kSaveGeneral step, so the operations are
  // completed before they are copied into the tab.
  WriteSubPageOps general = General<CCreateMPVGeneral>();
  general.save = &Save<CCreateMPVGeneral>;
  kind.tabs[0] = {Tab::kGeneral, 9002, general};
  kind.tabs[1] = {Tab::kFileInfo, 9003, FileInfo<CCreateMPVFileInfo>()};
  kind.tabs[2] = {Tab::kFileSystem, 9004, Plain<CCreateMPVFileSystem>()};
  kind.tabCount = 3;
  kind.comboOffsetRect = "Rect_DeviceCombo";
  kind.ownFinalize = true;
  kind.removalReloadsFileList = true;
  // Here the recorder is applied before the file system is saved, the reverse of the data kinds.
  kind.steps[0] = Step::kApplyRecorder;
  kind.steps[1] = Step::kSaveFileSystem;
  kind.steps[2] = Step::kSaveFileInfo;
  kind.steps[3] = Step::kSaveGeneral;
  kind.stepCount = 4;
  return kind;
}

// The ids equal those PlainIds would give for base 9200; the flags, tabs and steps are what set
// this kind apart.
WritePageKind HighMatKind() {
  WritePageKind kind;
  kind.projectType = 196;
  kind.projectKind = 257;
  kind.section = "CreateHighMAT";
  kind.title = 12086;
  kind.write = 9200;
  kind.simulation = 9201;
  kind.addCopy = 9205;
  kind.minusCopy = 9206;
  kind.finalize = 9207;
  kind.del = 9208;
  kind.back = 9209;
  kind.output = 9210;
  kind.cancel = 9211;
  kind.methodCombo = 9215;
  kind.speedCombo = 9216;
  kind.recorderCombo = 9217;
  kind.typeCombo = 9218;
  kind.copies = 9219;
  kind.tabs[0] = {Tab::kGeneral, 9202, General<CCreateHighMATGeneral>()};
  kind.tabs[1] = {Tab::kFileInfo, 9203, FileInfo<CCreateHighMATFileInfo>()};
  kind.tabs[2] = {Tab::kSlideShow, 9204, Saved<CCreateHighMATSlideShow>()};
  kind.tabCount = 3;
  kind.ownFinalize = true;
  kind.typeRefillsSpeeds = true;
  kind.removalReloadsFileList = true;
  kind.steps[0] = Step::kSaveSlideShow;
  kind.steps[1] = Step::kSaveFileInfo;
  kind.steps[2] = Step::kApplyRecorder;
  kind.stepCount = 3;
  return kind;
}

// Built on first use and const from then on, so the elements never move and pointers to them stay
// valid. The id blocks start at least 50 apart and reach at most 20 past their start, so no
// command id occurs in two kinds.
const std::vector<WritePageKind>& Kinds() {
  static const std::vector<WritePageKind> kinds = {
      AudioCdKind(),
      DateAndFileSystemKind<CCreateMP3General, CCreateMP3Date, CCreateMP3FileSystem>(34, 3, "CreateMP3", 12081, 9150),
      DateAndFileSystemKind<CCreateWMAGeneral, CCreateWMADate, CCreateWMAFileSystem>(35, 4, "CreateWMA", 12082, 9350),
      DateAndFileSystemKind<CCreateDataCDGeneral, CCreateDataCDDate, CCreateDataCDFileSystem>(37, 130, "CreateDataCD",
                                                                                               12225, 9250),
      AudioAndDataKind<CCreateEnhanceGeneral, CCreateEnhanceAudio, CCreateEnhanceDate, CCreateEnhanceFileSystem>(193, 6, "CreateEnhance",
                                                                                            12083, 9400),
      AudioAndDataKind<CCreateMixModeCDGeneral, CCreateMixModeCDAudio, CCreateMixModeCDDate, CCreateMixModeCDFileSystem>(
          194, 5, "CreateMixModeCD", 12084, 9450),
      MpvKind(),
      HighMatKind(),
      DateAndFileSystemKind<CCreateBootableCDGeneral, CCreateBootableCDDate, CCreateBootableCDFileSystem>(
          197, 7, "CreateBootableCD", 12087, 9300),
  };
  return kinds;
}

// Only for types that have a row: the pointer is dereferenced without a check. The constructors
// below pass constants, each found in Kinds().
const WritePageKind& KindOf(int projectType) { return *FindWritePageKind(projectType); }

}  // namespace

const char* WriteTabButton(WriteTab tab) {
  switch (tab) {
    case WriteTab::kGeneral: return "General";
    case WriteTab::kDate: return "Date";
    case WriteTab::kFileSystem: return "FileSystem";
    case WriteTab::kFileInfo: return "FileInfo";
    case WriteTab::kAudioInfo: return "AudioInfo";
    case WriteTab::kSlideShow: return "SlideShow";
  }
  return "";
}

unsigned WriteTabCaption(WriteTab tab) {
  switch (tab) {
    case WriteTab::kGeneral: return 12456;
    case WriteTab::kDate: return 12694;
    case WriteTab::kFileSystem: return 12458;
    case WriteTab::kFileInfo: return 12457;
    case WriteTab::kAudioInfo: return 12709;
    case WriteTab::kSlideShow: return 13196;
  }
  return 0;
}

// Compares the rows one by one; type 36, for instance, matches none and gives null. The result
// points into Kinds() and is not the caller's to free.
const WritePageKind* FindWritePageKind(int projectType) {
  for (const WritePageKind& kind : Kinds()) {
    if (kind.projectType == projectType) return &kind;
  }
  return nullptr;
}

// The number chooses the row and has to agree with the case of the same class in CreateWritePage,
// since nothing else ties the two together.
CCreateAudioCD::CCreateAudioCD(IWritePageHost& host) : CWritePage(KindOf(33), host) {}
CCreateMP3::CCreateMP3(IWritePageHost& host) : CWritePage(KindOf(34), host) {}
CCreateWMA::CCreateWMA(IWritePageHost& host) : CWritePage(KindOf(35), host) {}
CCreateDataCD::CCreateDataCD(IWritePageHost& host) : CWritePage(KindOf(37), host) {}
CCreateEnhance::CCreateEnhance(IWritePageHost& host) : CWritePage(KindOf(193), host) {}
CCreateMixModeCD::CCreateMixModeCD(IWritePageHost& host) : CWritePage(KindOf(194), host) {}
CCreateMPV::CCreateMPV(IWritePageHost& host) : CWritePage(KindOf(195), host) {}
CCreateHighMAT::CCreateHighMAT(IWritePageHost& host) : CWritePage(KindOf(196), host) {}
CCreateBootableCD::CCreateBootableCD(IWritePageHost& host) : CWritePage(KindOf(197), host) {}

// Answers null for unknown types before a constructor runs, which keeps KindOf from meeting a
// missing row.
std::unique_ptr<CWritePage> CreateWritePage(int projectType, IWritePageHost& host) {
  switch (projectType) {
    case 33: return std::make_unique<CCreateAudioCD>(host);
    case 34: return std::make_unique<CCreateMP3>(host);
    case 35: return std::make_unique<CCreateWMA>(host);
    case 37: return std::make_unique<CCreateDataCD>(host);
    case 193: return std::make_unique<CCreateEnhance>(host);
    case 194: return std::make_unique<CCreateMixModeCD>(host);
    case 195: return std::make_unique<CCreateMPV>(host);
    case 196: return std::make_unique<CCreateHighMAT>(host);
    case 197: return std::make_unique<CCreateBootableCD>(host);
    default: return nullptr;
  }
}
