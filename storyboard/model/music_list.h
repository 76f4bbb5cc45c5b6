#pragma once
// The background music list of the storyboard and the slide show, and its
// file AudioAlbum.cfg in the per-user data folder (an INI file):
//
//   [Main]      Total=N
//   [Audio<i>]  Path=..., Duration=<ms>, Frequency=<Hz, 44100 when missing>
//
// One section per entry whose file existed when the list was saved; Total
// counts every entry, so a gone file leaves a gap. Every entry read from the
// file is checked (there is no key for the flag).
//
// Paths compare byte for byte (two names in different letter case are two
// files). A file joins a list only when it exists, can be read, is not empty,
// is not listed already and has a duration: either the one given or the one
// the probe measures.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storyboard/model/thumb_item_list.h"

inline constexpr char kAudioAlbumFile[] = "AudioAlbum.cfg";
inline constexpr int kDefaultMusicRate = 44100;

// Measures an audio file: false when it cannot be opened; the duration in
// ms and the sample rate (44100 when the stream gives 0) otherwise.
using MusicProbe = std::function<bool(const std::string& path, int* durationMs, int* rate)>;

// The probe over the media library's frame grabber (2048-byte blocks).
bool ProbeMusicFile(const std::string& path, int* durationMs, int* rate);

// The path of AudioAlbum.cfg in a data folder.
std::string AudioAlbumPath(const std::string& dataFolder);

// True when the path names a regular file that can be read and is not
// empty.
bool IsUsableMusicFile(const std::string& path);

class CMusicListItem : public CThumbListItem {
 public:
    static constexpr int kKind = 4;
    CMusicListItem() { kind = kKind; }

    std::int32_t duration = 0;
    std::int32_t rate = kDefaultMusicRate;
};

class CMusicAlbumList : public CThumbItemList {
 public:
    // The list of `file` (AudioAlbumPath of the data folder); empty until
    // Load. A null probe uses ProbeMusicFile.
    explicit CMusicAlbumList(std::string file, MusicProbe probe = nullptr);
    // Saves the list (unless SetSaveOnDestroy(false)).
    ~CMusicAlbumList() override;
    // Whether the destructor saves; true at construction. A list whose
    // changes reach the file only when the user confirms them says false.
    void SetSaveOnDestroy(bool save) { m_saveOnDestroy = save; }

    const std::string& GetFile() const { return m_file; }

    // Empties the list and reads the file: the Audio sections below Total
    // that the file has, in order; an entry is added (checked) when its
    // path is usable and its Duration above 0.
    void Load();
    // Adds a file at the end; duration and rate are taken when both are
    // given, else probed. 0 (nothing added) when the file is missing,
    // unusable, listed already, cannot be probed or has no duration; else 1.
    int AddFile(const std::string& path, bool checked, const int* durationMs = nullptr, const int* rate = nullptr);
    // The checked items whose files exist, in list order (owned by the list).
    std::vector<CMusicListItem*> GetCheckedItems() const;
    bool Contains(const std::string& path) const;
    CMusicListItem* GetMusicItem(int position) const { return static_cast<CMusicListItem*>(GetItem(position)); }
    // Rewrites the file: Total = the item count, a section per item whose
    // file exists. False when a write failed.
    bool Save();

 private:
    std::string m_file;
    MusicProbe m_probe;
    bool m_saveOnDestroy = true;
};

// Appends an entry to the file: 0 when the path is missing or not usable,
// when an Audio section already has it, or when its duration (given with the
// rate, or probed) is 0 or below; else Total grows by one and section
// Audio<old Total> is written (1; 0 when a write failed). A null probe uses
// ProbeMusicFile.
int AppendToAudioAlbumFile(const std::string& file, const std::string& path, const int* durationMs = nullptr,
                           const int* rate = nullptr, const MusicProbe& probe = nullptr);
// 1 when the path is empty or not an existing file, or an Audio section of
// the file has it; 0 otherwise.
int IsInAudioAlbumFile(const std::string& file, const std::string& path);
// Removes the file; true when it is gone afterwards.
bool DeleteAudioAlbumFile(const std::string& file);

// An entry of the file as read (for the project load and the slide show).
struct SAudioAlbumEntry {
    int section = 0;
    std::string path;
    int duration = 0;
    int rate = kDefaultMusicRate;
};
// The Audio sections below Total that the file holds, in section order, each
// with its keys (entries are not checked here). Bounded by the file: a huge
// Total visits only the sections present.
std::vector<SAudioAlbumEntry> ReadAudioAlbumEntries(const std::string& file, int* total = nullptr);
