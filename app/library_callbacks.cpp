/*
 * Answers the media library through free functions that share one static state: the window side's
 * host and the two progress windows it has made. SetLibraryUiHost fills the host, MakeWindow asks
 * it for a window, and the progress callbacks move or close that window, returning 1 to go on and
 * 0 once the user has cancelled. The text callbacks need only the string table and work without a
 * host. The host is looked up at each call, so it may be set before or after
 * InstallLibraryCallbacks. The state has no lock.
 */
#include "app/library_callbacks.h"

#include <utility>

#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_file_info.h"
#include "library/storage/tag_table.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"

namespace {

constexpr int kFirstCaptionField = 256;
constexpr int kLastCaptionField = 270;
constexpr UINT kFirstCaptionString = 10020;

struct CCallbackState {
  CLibraryUiHost host;
  std::unique_ptr<ILibraryProgressWindow> copying;
  std::unique_ptr<ILibraryProgressWindow> job;
};

// Built on first use, so it is ready whenever a callback first asks for it, and kept until the
// process ends.
CCallbackState& State() {
  static CCallbackState state;
  return state;
}

// Gives null without a host, or when the host can show no window; callers take null as "go on
// unseen", not as a failure.
std::unique_ptr<ILibraryProgressWindow> MakeWindow(LibraryProgressKind kind) {
  const CLibraryUiHost& host = State().host;
  if (!host.makeProgressWindow) return nullptr;
  const HWND owner = host.mainWindow ? host.mainWindow() : nullptr;
  return host.makeProgressWindow(kind, owner);
}

DWORD Position(int value) {
  return static_cast<DWORD>(value);
}

}  // namespace

void SetLibraryUiHost(CLibraryUiHost host) {
  CCallbackState& state = State();
  // Both windows go while the host that made them is still in place.
  state.copying.reset();
  state.job.reset();
  state.host = std::move(host);
}

void FieldCaptionCallback(int fieldId, std::string& text) {
  if (fieldId < kFirstCaptionField || fieldId > kLastCaptionField) return;
  // Captions lie in the string table in field order: field 256 reads string 10020, 263 reads 10027
  // and 270 reads 10034.
  text = LoadResString(kFirstCaptionString + static_cast<UINT>(fieldId - kFirstCaptionField));
}

void UnitTextCallback(int fieldId, std::string& text) {
  if (fieldId == kFieldDuration) text = LoadResString(10100);
  if (fieldId == kFieldResolution) text = LoadResString(10101);
}

void AudioFormatTextsCallback(std::string& format, std::string& mono, std::string& stereo, std::string& none,
                              std::string& audio) {
  format = LoadResString(10102);
  mono = LoadResString(10103);
  stereo = LoadResString(10104);
  none = LoadResString(10105);
  audio = LoadResString(10106);
}

void AgeTextsCallback(std::string& years, std::string& yearsOld, std::string& months, std::string& days) {
  years = LoadResString(10107);
  yearsOld = LoadResString(10108);
  months = LoadResString(10109);
  days = LoadResString(10110);
}

void OrientationTextsCallback(std::string& landscape, std::string& portrait) {
  landscape = LoadResString(10111);
  portrait = LoadResString(10112);
}

std::unique_ptr<CBaseImage> LoadFieldPicture(int colorId, int /*alphaId*/) {
  const std::string path = ResolveSkinFilePath("TagBitmap" + std::to_string(colorId) + ".pn");
  return LoadPngAlphaImage(path.c_str());
}

int DefaultFieldsCallback(CTagTable& table) {
  CreateDefaultFields(table, [](int id) { return LoadResString(static_cast<UINT>(id)); }, &LoadFieldPicture);
  // The tag table treats an installed callback as success.
  return 1;
}

int CopyingProgressCallback(int current, int total) {
  CCallbackState& state = State();
  // The same pair opens and closes, told apart only by whether a window is open: (-1, -1), (3,
  // 10), (-1, -1) opens it, moves it to 3 of 10 and closes it.
  if (current == -1 && total == -1) {
    if (state.copying) {
      state.copying.reset();
    } else {
      state.copying = MakeWindow(LibraryProgressKind::Copying);
    }
    return 1;
  }
  if (!state.copying) return 1;
  // A cancel only changes the answer; the window stays open until the closing pair arrives.
  return state.copying->SetPos(Position(current), Position(total)) ? 1 : 0;
}

int JobProgressCallback(int kind, int current, int total) {
  CCallbackState& state = State();
  switch (kind) {
    case kJobStart:
      // The old window must go first: assigning alone would make the new one while the old still
      // shows, and MakeLibraryProgressWindow then gives null.
      state.job.reset();
      state.job = MakeWindow(LibraryProgressKind::Job);
      if (!state.job) return 1;
      return state.job->SetPos(Position(current), Position(total)) ? 1 : 0;
    case kJobUpdate:
      // A job whose window could not be shown goes on.
      if (!state.job) return 1;
      return state.job->SetPos(Position(current), Position(total)) ? 1 : 0;
    case kJobEnd:
      if (state.job) {
        // The answer is dropped, as a cancel no longer matters once the job has ended.
        state.job->SetPos(Position(current), Position(total));
        state.job.reset();
      }
      return 1;
    case kJobRedraw:
      if (state.job) state.job->Redraw();
      return 1;
    default:
      return 0;
  }
}

void ScanReportCallback(int a, int b, int c, CBaseImage* image, const std::string& text, int flag) {
  const CLibraryUiHost& host = State().host;
  if (host.scanReport) host.scanReport(a, b, c, image, text, flag);
}

bool IsCopyingWindowOpen() {
  return State().copying != nullptr;
}

bool IsJobWindowOpen() {
  return State().job != nullptr;
}

void InstallLibraryCallbacks(CMediaLibrary& library) {
  library.SetBusyCallback(&CopyingProgressCallback);
  library.SetProgressCallback(&JobProgressCallback);
  library.SetMediaAddedCallback(&ScanReportCallback);
  // A library without a tag table goes without these two hooks; the text providers below are set
  // either way.
  if (CTagTable* tags = library.GetTagTable()) {
    tags->SetNameProvider(&FieldCaptionCallback);
    tags->SetDefaultHook(&DefaultFieldsCallback);
  }
  CFileInfoTextProviders providers;
  providers.fieldLabel = &UnitTextCallback;
  providers.audioText = &AudioFormatTextsCallback;
  providers.ageText = &AgeTextsCallback;
  providers.orientationText = &OrientationTextsCallback;
  SetFileInfoTextProviders(std::move(providers));
}
