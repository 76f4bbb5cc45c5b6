#pragma once
// The fixtures and the outside checks of the program's main roads as the
// driver's probes walk them: the TV tuner window on the simulated tuner,
// the write pages to the image recorder and stdio: pseudo-drives, the
// export tasks with recording mail and messenger commands, the web album
// and the Internet module on a loopback web server. The program tests run
// each road once in a start of its own; the whole-program sitting repeats
// them in its rounds. Every check reads what the program wrote with tools
// of its own (ffprobe, isoinfo, xorriso, cd-paranoia, chromium).

#include <QString>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace road_checks {

using Environment = std::map<QString, QString>;

// The simulated tuner's two stations, ALPHA on channel 5 and BETA on 12,
// each with a record file of teletext pages the fixture maker writes into
// `folder`; the environment names the tuner. Empty on a failure.
Environment MakeTvStations(const std::filesystem::path& folder);

// The TV window's walk (--probe-tv with --capture-folder `capture`): the
// tuner listed, both stations named, teletext and the guide shown, three
// seconds recorded to an .mpg that ffprobe reads and a snapshot, both in
// the library; leaving the module stopped the TV, coming back resumed it.
// `userData` holds the program's CaptureAV.cfg. The window opens on
// `firstChannel`: the first station on a first open, later the one the
// last start left.
void ExpectTvRoad(const std::string& output, const std::filesystem::path& capture,
                  const std::filesystem::path& userData, int firstChannel = 5);

// The write road's output folder and the pseudo-drives' disc files in it
// (empty files: blank discs); the environment names the recorders.
struct WriteRoad {
  std::filesystem::path out;
  std::filesystem::path dataDisc;
  std::filesystem::path mp3Disc;
  std::filesystem::path audioDisc;
};
WriteRoad PrepareWriteRoad(const std::filesystem::path& out);
Environment WriteRoadEnvironment(const WriteRoad& road);
// The data disc, MP3 disc and audio CD written (--probe-write road.out) as
// isoinfo, xorriso and cd-paranoia read them back against the sources.
void ExpectWriteRoad(const std::string& output, const WriteRoad& road);

// The export road's folders: the output, the temporary folder the program
// works in, and the recording xdg-email and messenger in `bin`.
struct ExportRoad {
  std::filesystem::path out;
  std::filesystem::path temp;
  std::filesystem::path bin;
};
// Writes the recording commands into road.bin and makes the folders.
void PrepareExportRoad(const ExportRoad& road);
// PATH with road.bin first, TMPDIR, the messenger and its record.
Environment ExportRoadEnvironment(const ExportRoad& road);
// The folder backup with resized pictures, the .iso image, the mail and
// the share (--probe-export road.out) read back.
void ExpectExportRoad(const std::string& output, const ExportRoad& road);

// Six pictures of flat colours (hue 0, 60, ... 300) and a second of MPEG-1
// video in `folder`/media, which --probe-web-album `folder` drops on the
// library and makes albums of.
bool WriteWebAlbumMedia(const std::filesystem::path& folder);
// The colour of the first of those pictures.
void WebAlbumFirstColour(int* red, int* green, int* blue);
// The three layouts made: entry pages written and opened.
void ExpectWebAlbums(const std::string& output);

// The Internet module's page: a picture, a song and a movie on a page
// titled "Media gallery" under the web server's document root.
struct ServedMedia {
  const char* name;
  std::string made;
};
std::vector<ServedMedia> WriteInternetGallery(const std::filesystem::path& docRoot);
// The page opened (address and title shown), its three media grabbed and
// downloaded whole ("Success"), `added` of them new in the library.
void ExpectInternetRoad(const std::string& output, const std::string& url, const std::vector<ServedMedia>& media,
                        int added);

}  // namespace road_checks
