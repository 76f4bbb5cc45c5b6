#pragma once
// CAudioItem: a music file (.wav, .mp3, .wma). Importing measures its
// duration and format, rejects files shorter than the minimum and reads
// its tags (ID3v2 or ID3v1 for MP3, the ASF content descriptions for WMA):
// the title goes into the caption, artist, album, year and genre stay in
// the item. Its picture is the cover art the file carries (read through
// FFmpeg: an ID3v2 APIC frame, an ASF WM/Picture...), else the process-wide
// music picture with the file's name.

#include <functional>
#include <memory>
#include <string>

#include "library/items/media_element.h"
#include "library/items/media_item.h"

class CFrameGrabber;
class CWMHeaderEditor;
class CWin32FileStream;

// Number of genre names: 0 to 147 the ID3v1 names with the common
// extensions, 148 "Unknown".
constexpr int kGenreCount = 149;
const char* GetGenreName(int index);

// The music picture of audio items (set once by the main window).
void SetMusicThumbnailPath(const char* path);
std::string GetMusicThumbnailPath();

// Writes a text onto a music picture: the audio item's picture carries its
// file name, drawn by the title renderer of the playback engine (which sits
// above the library, so the program installs the drawing at start-up).
// Without a hook the picture carries no text. Thread-safe.
using MusicPictureTextHook = std::function<void(CBaseImage& picture, const std::string& text)>;
void SetMusicPictureTextHook(MusicPictureTextHook hook);
// Writes the name of the file at `filePath` (without its folder) on a copy
// of the music picture through the installed hook; nothing without one.
void WriteMusicPictureText(CBaseImage& picture, const std::string& filePath);

class CAudioItem : public CMediaItem, public IMediaElement {
 public:
  explicit CAudioItem(const std::string& path);
  ~CAudioItem() override;

  std::unique_ptr<CBaseImage> GetImage(int width, int height, int bitsPerPixel,
                                       CDDrawDisplay* display) override;
  // 1 when the file was measured and is at least the minimum duration long,
  // else 0. The thumbnail is the file's cover art fitted into width x
  // height (never enlarged); none without cover art.
  int MakeThumbnail(int width, int height, int readExtra, int minWidth, int minHeight,
                    int minDurationSeconds) override;

  bool ReadId3v2();
  bool ReadId3v1();
  bool ReadAsfTags();

  const std::string& GetArtist() const { return m_artist; }
  const std::string& GetAlbum() const { return m_album; }
  const std::string& GetYear() const { return m_year; }
  const std::string& GetGenre() const { return m_genre; }

  // IMediaElement: music elements do no work of their own.
  int GetDuration() override { return m_elementDuration; }
  int Seek(int) override { return 0; }
  int GetFrameInterval() override { return 0; }
  int GetAudioRate() override { return 0; }
  int SetOutputFormat(int, const COutputPreset*, int, int, int*, int*) override { return 0; }
  int GetOutputFormat(COutputPreset*) override { return 0; }
  int Prepare(int, int, int, int) override { return 0; }
  int GetPosition() override { return 0; }
  int RenderVideo(CBaseImage*, int*, BYTE*, int*, int*, int*) override { return 0; }
  int Close() override { return 0; }
  int GetFrameSize(int*, int*) override { return 0; }
  int GetClassCode() override { return 3; }
  int RenderNextFrame(int, CBaseImage*) override { return -1; }
  int GetAspect(int*, int*) override { return 0; }

 private:
  // The file's cover art fitted into width x height (never enlarged; the
  // picture's own size when either is 0 or less); null without one.
  std::unique_ptr<CBaseImage> ReadCoverArt(int width, int height, int bitsPerPixel) const;
  bool OpenTagFile();
  void StoreTexts(const std::string& title, const std::string& description);
  bool ParseAsf(const std::uint8_t* data, std::size_t size);

  std::unique_ptr<CFrameGrabber> m_reader;
  std::unique_ptr<CWMHeaderEditor> m_editor;
  std::unique_ptr<CWin32FileStream> m_file;
  int m_elementDuration = 0;
  std::string m_artist;
  std::string m_album;
  std::string m_year;
  std::string m_genre;
};
