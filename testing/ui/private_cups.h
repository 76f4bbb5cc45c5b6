#pragma once
// A print server of the test's own: `cupsd -f` over a cupsd.conf and
// cups-files.conf written into the test's folder (spool, cache, state,
// logs and the one filter there too; FileDevice Yes), reached through a
// socket in that folder. CUPS_SERVER points at it for the life of the
// object: make it before anything in the process asks CUPS (libcups keeps
// the server it first read). AddQueue makes a queue writing each job's PDF
// into a file (a pass-through filter; A4 and Letter paper); the
// destructor stops the server by its pid.
//
// cupsd refuses to run its filters as root, so the queues' filter runs as
// the user "lp" (the folder is made readable for it).

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_support.h"

extern char** environ;

namespace corvala::testing {

class PrivateCups {
 public:
  PrivateCups() = default;
  ~PrivateCups() { Stop(); }
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // False with the reason when cupsd cannot run here.
  bool Start(std::string* why) {
    namespace fs = std::filesystem;
    if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/sbin/lpadmin")) {
      if (why) *why = "cupsd or lpadmin is not installed";
      return false;
    }
    m_dir = MakeTempDir("cups");
    for (const char* sub : {"spool", "cache", "state", "log", "tmp", "out", "bin/filter"}) {
      fs::create_directories(m_dir / sub);
    }
    for (fs::path p = m_dir; !p.empty() && p != p.root_path(); p = p.parent_path()) {
      struct stat info {};
      if (stat(p.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0) chmod(p.c_str(), info.st_mode | S_IXOTH | S_IROTH);
    }
    for (const char* sub : {"backend", "daemon", "notifier"}) {
      std::error_code error;
      fs::create_directory_symlink(fs::path("/usr/lib/cups") / sub, m_dir / "bin" / sub, error);
    }
    const fs::path filter = m_dir / "bin/filter/passthrough";
    Write(filter, "#!/bin/sh\nif [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n");
    chmod(filter.c_str(), 0755);
    m_socket = (m_dir / "cups.sock").string();
    Write(m_dir / "cupsd.conf", "Listen " + m_socket +
                                    "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                    "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                    "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                                    "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
    const std::string d = m_dir.string();
    Write(m_dir / "cups-files.conf", "FileDevice Yes\nServerRoot " + d + "\nRequestRoot " + d +
                                         "/spool\nCacheDir " + d + "/cache\nStateDir " + d + "/state\nTempDir " +
                                         d + "/tmp\nErrorLog " + d + "/log/error_log\nAccessLog " + d +
                                         "/log/access_log\nPageLog " + d +
                                         "/log/page_log\nDataDir /usr/share/cups\nServerBin " + d +
                                         "/bin\nUser lp\nGroup lp\n");
    Write(m_dir / "file.ppd", kPpd);
    setenv("CUPS_SERVER", m_socket.c_str(), 1);
    const std::string conf = (m_dir / "cupsd.conf").string();
    const std::string files = (m_dir / "cups-files.conf").string();
    m_pid = Spawn({"/usr/sbin/cupsd", "-f", "-c", conf, "-s", files});
    if (m_pid <= 0) {
      if (why) *why = "cupsd did not start";
      return false;
    }
    // lpstat -r answers 0 either way: its words tell whether the server is up.
    for (int i = 0; i < 1200; ++i) {
      if (RunOutput("/usr/bin/lpstat -r 2>&1").rfind("scheduler is running", 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (why) *why = "cupsd did not answer within 30 s";
    Stop();
    return false;
  }

  // A queue writing its jobs into out/<name>.pdf; the default when asked.
  bool AddQueue(const std::string& name, bool makeDefault) {
    const std::string uri = "file://" + OutputPath(name);
    // A busy machine may keep the fresh server from answering at once.
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (Run({"/usr/sbin/lpadmin", "-p", name, "-v", uri, "-P", (m_dir / "file.ppd").string(), "-E"}) == 0 &&
          (!makeDefault || Run({"/usr/sbin/lpadmin", "-d", name}) == 0)) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

  std::string OutputPath(const std::string& queue) const { return (m_dir / "out" / (queue + ".pdf")).string(); }

  // Waits until the queue's jobs are all done (at most 20 s).
  bool WaitIdle() const {
    for (int i = 0; i < 800; ++i) {
      if (RunOutput("/usr/bin/lpstat -o 2>/dev/null").empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  void Stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      for (int i = 0; i < 200 && waitpid(m_pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      if (waitpid(m_pid, &status, WNOHANG) == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
      }
      m_pid = -1;
    }
  }

 private:
  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  static pid_t Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }
  static int Run(const std::vector<std::string>& arguments) {
    const pid_t pid = Spawn(arguments);
    if (pid <= 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string RunOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
      pclose(pipe);
    }
    return out;
  }

  static constexpr const char* kPpd =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n*PCFileName: \"FILEPDF.PPD\"\n*Manufacturer: \"Test\"\n"
      "*Product: \"(File)\"\n*ModelName: \"File PDF\"\n*ShortNickName: \"File PDF\"\n*NickName: \"File PDF\"\n"
      "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n*DefaultColorSpace: RGB\n"
      "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
      "*cupsVersion: 2.4\n*cupsFilter: \"application/pdf 0 passthrough\"\n"
      "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: A4\n"
      "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
      "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n*CloseUI: *PageSize\n"
      "*OpenUI *PageRegion/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n"
      "*DefaultPageRegion: A4\n*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
      "*PageRegion Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
      "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 18 577 824\"\n"
      "*ImageableArea Letter/US Letter: \"18 18 594 774\"\n*DefaultPaperDimension: A4\n"
      "*PaperDimension A4/A4: \"595 842\"\n*PaperDimension Letter/US Letter: \"612 792\"\n";

  std::filesystem::path m_dir;
  std::string m_socket;
  pid_t m_pid = -1;
};

}  // namespace corvala::testing
