#pragma once
// CStartupWizard: the small popup shown over the main window at the end of
// the deferred start while the settings ask for it (ShowWizardWhenRun). Its
// first page (CWizardFirst, skin section "WizardFirst") offers the
// recommended scan of the local disks or the advanced set-up; the second
// (CWizardSecond, "WizardSecond") shows the folder tree in which folders are
// marked to be scanned once, scanned and watched or not scanned, a preview
// of the selected folder's first media file, and the import options one
// button away.
//
// Its result: the media detection manager's folder list, MediaDetect.cfg
// and an import scan started at once (Next with Recommended, Finish);
// Cancel writes nothing and starts nothing. Run returns when the wizard's
// window is gone; the caller then clears ShowWizardWhenRun.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/window/window.h"

class CAppSettings;
class CMediaDetectManager;
class CMediaLibrary;
class CWizardFirst;
class CWizardSecond;

// Commands of the pages' buttons.
inline constexpr UINT ID_WIZARD_RECOMMENDED = 10001;
inline constexpr UINT ID_WIZARD_ADVANCED = 10002;
inline constexpr UINT ID_WIZARD_NEXT = 10003;
inline constexpr UINT ID_WIZARD_CANCEL_FIRST = 10004;
inline constexpr UINT ID_WIZARD_SCAN_ONCE = 10010;
inline constexpr UINT ID_WIZARD_SCAN_MONITOR = 10011;
inline constexpr UINT ID_WIZARD_DONT_SCAN = 10012;
inline constexpr UINT ID_WIZARD_OPTION = 10013;
inline constexpr UINT ID_WIZARD_BACK = 10014;
inline constexpr UINT ID_WIZARD_FINISH = 10015;
inline constexpr UINT ID_WIZARD_CANCEL_SECOND = 10016;

// The wizard's window size.
inline constexpr int kWizardWidth = 598;
inline constexpr int kWizardHeight = 406;

// What the wizard works on. The manager and the settings are required.
struct StartupWizardServices {
  CMediaDetectManager* manager = nullptr;
  CAppSettings* settings = nullptr;
  // Receives the import limits; null: none.
  CMediaLibrary* library = nullptr;
  // Runs the import options sheet modally over the window with the title.
  std::function<void(CWindow* parent, const std::string& title)> runImportOptions;
};

// How the wizard ended.
enum class WizardOutcome { kNone, kRecommended, kFinished, kCancelled };

class CStartupWizard : public CWindow {
 public:
  explicit CStartupWizard(StartupWizardServices services);
  ~CStartupWizard() override;

  // Creates the wizard over the owner, disables the owner and runs the
  // event loop until the wizard's window is gone; the owner is enabled and
  // raised again.
  void Run(CWindow* owner);
  // The window alone, centred on the owner (tests drive it this way).
  BOOL CreateWizard(CWindow* owner);
  // The wizard whose Run is running, null when none.
  static CStartupWizard* GetRunning();
  // The window's rectangle centred on the owner's (halving by shift).
  static RECT CenterOn(const RECT& owner);

  CWizardFirst* GetFirstPage() const { return m_first.get(); }
  CWizardSecond* GetSecondPage() const { return m_second.get(); }
  WizardOutcome GetOutcome() const { return m_outcome; }

  // ---- what the pages ask ----
  // Closes the wizard by the way given, does what that way does, and brings
  // the owner to the top.
  void Close(WizardOutcome outcome);
  void ShowSecondPage(bool show);
  void HandLimitsToLibrary();
  const StartupWizardServices& GetServices() const { return m_services; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;

 private:
  StartupWizardServices m_services;
  CWindow* m_owner = nullptr;
  std::unique_ptr<CWizardFirst> m_first;
  std::unique_ptr<CWizardSecond> m_second;
  WizardOutcome m_outcome = WizardOutcome::kNone;
  bool m_running = false;
};
