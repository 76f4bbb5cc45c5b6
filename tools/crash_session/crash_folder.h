#pragma once
// The crash driver's folder:
//   lib/         the library (its files, Thumbnail, Thumbnail2, VideoScene)
//   media/pool/  the pictures the library takes its media from (more than
//                it holds, so that sessions can add)
//   media/video/ the videos
//   made/        pictures and the clip made once and reused by every build
//   crash.log    the session log (another path may be given)
//   env/         HOME, data, config and runtime folders of the driver's
//                processes (backups, traces and lock files stay in here)

#include <memory>
#include <string>

class CMediaLibrary;

struct CCrashFolder {
  explicit CCrashFolder(std::string root);

  std::string Library() const { return m_root + "/lib"; }
  std::string Pool() const { return m_root + "/media/pool"; }
  std::string Videos() const { return m_root + "/media/video"; }
  std::string Made() const { return m_root + "/made"; }
  std::string DefaultLog() const { return m_root + "/crash.log"; }

  std::string m_root;
};

// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR at
// folders below `envRoot` (created), so that backups, traces and lock files
// of the driver never meet the user's or another run's.
void UseDriverEnvironment(const std::string& envRoot);

// A library object over the folder with the default fields of a new
// library, not opened.
std::unique_ptr<CMediaLibrary> MakeCrashLibrary(const std::string& libraryFolder);

// The name a library gets for its backups.
inline constexpr char kCrashLibraryName[] = "Crash driver";
