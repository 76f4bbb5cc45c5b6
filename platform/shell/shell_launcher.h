#pragma once
// The desktop's shell services the program asks for: opening a file (or an
// address such as "https://...") with the program the desktop associates
// with it, and showing a file selected in the desktop's file manager. This
// is the program's one opener: the help page, documents, folders and web
// addresses all go through it.
//
// Opening runs `xdg-open` on the file or address. Showing asks the file manager over
// D-Bus (org.freedesktop.FileManager1.ShowItems); without a file manager
// that answers, the file's folder is opened with `xdg-open`.
//
// The launcher in use is injectable, so that tests record the calls
// instead of starting programs.
//
// The launchers: UI thread only. RunProgram and the failure handler: any
// thread.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Results of ShellOpen in the shell's convention: above 32 succeeded.
inline constexpr int kShellOpenOk = 42;
inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellNoAssociation = 31;

class IShellLauncher {
 public:
  virtual ~IShellLauncher() = default;
  // Opens the file, folder or address (IsShellAddress) with its associated
  // program, `folder` the working folder (may be empty). Above 32 on
  // success, else an error below 32: kShellFileNotFound for a missing file
  // (or an empty text), kShellNoAssociation when no program could open it.
  virtual int Open(const std::string& path, const std::string& folder) = 0;
  // Shows the file selected in a file manager window; false when nothing
  // could be shown.
  virtual bool ShowInFolder(const std::string& path) = 0;
};

// Whether the text is an address with a scheme ("https:", "file:",
// "mailto:"; two letters or more, so that a drive letter is none) rather
// than a path.
bool IsShellAddress(const std::string& text);

// The launcher in use (the desktop's when none was installed).
IShellLauncher& GetShellLauncher();
// Installs a launcher (null: the desktop's again) and returns the previous
// one installed (null for the desktop's).
IShellLauncher* SetShellLauncher(IShellLauncher* launcher);

// The launcher over xdg-open and the file manager's D-Bus interface.
class CDesktopShellLauncher : public IShellLauncher {
 public:
  int Open(const std::string& path, const std::string& folder) override;
  bool ShowInFolder(const std::string& path) override;
};

// How long RunProgram waits for a program before it counts as started.
inline constexpr std::chrono::milliseconds kShellProgramWait{5000};

struct ShellProgramFailure;
using ShellProgramFailureHandler = std::function<void(const ShellProgramFailure&)>;

// Runs a program with arguments (no shell) in `folder` and waits for it, at
// most `wait`; its exit status, -1 when it could not be started or did not
// exit normally. A program still running after `wait` (a launcher that
// stays with the program it started, a slow trash) counts as started: 0.
// It is then watched until it ends, and reaped; when it ends with a failure
// (an exit status other than 0, or a signal) the failure is reported to
// `lateFailure` when one is given, else to the handler installed with
// SetShellProgramFailureHandler. `lateFailure` (and what it holds) is kept
// while the program is watched and released, off the caller's thread, when
// it has ended. Any thread.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
               std::chrono::milliseconds wait = kShellProgramWait, ShellProgramFailureHandler lateFailure = {});

// A program RunProgram had counted as started that failed afterwards.
struct ShellProgramFailure {
  std::string program;
  std::vector<std::string> args;
  int exitStatus = -1;  // its exit status; -1 when a signal ended it
  int signal = 0;       // the signal that ended it, 0 when it exited
};

// The text the program shows for such a failure, in words for the opener
// and the mail hand-over (`No program answered to open "/home/u/a.doc".`),
// else naming the command, e.g. `"gio trash /home/u/a.doc" failed with exit
// status 4.`
std::string DescribeShellProgramFailure(const ShellProgramFailure& failure);

// Installs the handler of late failures (empty: they are written to the
// standard error) and returns the previous one. The handler runs on the
// watching thread, never on the UI thread: the program's handler posts the
// failure to its main window, which shows it.
ShellProgramFailureHandler SetShellProgramFailureHandler(ShellProgramFailureHandler handler);

// Waits, at most `timeout`, until every program RunProgram left running has
// ended, been reaped and had its failure reported; true when none is left.
bool WaitForShellPrograms(std::chrono::milliseconds timeout);

// Stops the thread that watches the programs left running (a bounded wait
// for it to end); programs still running are no longer watched. The next
// program left running starts the thread again. The program calls this at
// its end, after removing its handler.
void StopShellProgramWatch();
