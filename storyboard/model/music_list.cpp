/*
 * Keeps a list of music files in memory and in an INI album file. ReadAudioAlbumEntries() is the
 * common reader: Load() passes its entries through AddFile(), which filters them, while the append
 * and lookup functions use it to search the file without a list. Save() writes the file anew from
 * the items in memory, so an entry appended while a list is alive is lost when that list saves,
 * unless it was loaded again in between.
 */
#include "storyboard/model/music_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "imaging/settings/ini_settings.h"
#include "library/items/frame_grabber.h"
#include "platform/win/profile.h"

namespace {

constexpr char kMusicMainSection[] = "Main";
constexpr char kMusicTotalKey[] = "Total";
// Paths of this size or more are refused, so the longest one accepted has 259 bytes.
constexpr std::size_t kMusicPathFieldBytes = 260;

std::string MusicSectionName(int index) { return "Audio" + std::to_string(index); }

// The number of an "Audio<n>" section name; -1 for any other name.
int MusicSectionNumber(const char* name) {
    // The prefix matches in either letter case, so "audio1" also gives 1; the final comparison
    // rebuilds the prefix and tests only the digits.
    if (strncasecmp(name, "Audio", 5) != 0) return -1;
    const char* digits = name + 5;
    // Ten digits are enough for INT32_MAX and cannot overflow the 64-bit sum, so the range check
    // can wait until after the loop.
    if (*digits == '\0' || std::strlen(digits) > 10) return -1;
    std::int64_t wide = 0;
    for (const char* at = digits; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') return -1;
        wide = wide * 10 + (*at - '0');
    }
    if (wide > INT32_MAX) return -1;
    const int value = static_cast<int>(wide);
    // "Audio01" is not the section "Audio1" is written as.
    return MusicSectionName(value) == std::string("Audio") + digits ? value : -1;
}

std::string MusicFileName(const std::string& path) {
    // Stored Windows-style paths name their file after the last backslash.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool MeasureMusic(const MusicProbe& probe, const std::string& path, const int* durationMs, const int* rate,
                  int* outDuration, int* outRate) {
    // Given values count only as a pair; with one of them missing the file is measured. A duration
    // of 0 or below passes here and is refused by the callers.
    if (durationMs != nullptr && rate != nullptr) {
        *outDuration = *durationMs;
        *outRate = *rate;
        return true;
    }
    return probe ? probe(path, outDuration, outRate) : ProbeMusicFile(path, outDuration, outRate);
}

bool WriteMusicSection(const std::string& file, int section, const std::string& path, int duration, int rate) {
    const std::string name = MusicSectionName(section);
    bool ok = IniWriteString(file, name.c_str(), "Path", path.c_str()) != 0;
    // The write stands before "&& ok", so the remaining keys are still written after one has
    // failed.
    ok = IniWriteInt(file, name.c_str(), "Duration", duration) != 0 && ok;
    ok = IniWriteInt(file, name.c_str(), "Frequency", rate) != 0 && ok;
    return ok;
}

}  // namespace

bool ProbeMusicFile(const std::string& path, int* durationMs, int* rate) {
    CFrameGrabber grabber(path);
    if (grabber.GetState() != 1 || FAILED(grabber.Prepare(2048))) return false;
    // Starts zeroed, so a rate that is not filled in ends up as the default rate.
    WAVEFORMATEX format{};
    grabber.GetInfo(&format);
    *durationMs = grabber.GetDuration();
    *rate = format.nSamplesPerSec != 0 ? static_cast<int>(format.nSamplesPerSec) : kDefaultMusicRate;
    return true;
}

std::string AudioAlbumPath(const std::string& dataFolder) {
    std::string path = dataFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + kAudioAlbumFile;
}

bool IsUsableMusicFile(const std::string& path) {
    if (path.empty()) return false;
    // stat() follows links, so a link to a regular file is accepted.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return false;
    return ::access(path.c_str(), R_OK) == 0;
}

std::vector<SAudioAlbumEntry> ReadAudioAlbumEntries(const std::string& file, int* total) {
    std::vector<SAudioAlbumEntry> entries;
    const int count = IniReadInt(file, kMusicMainSection, kMusicTotalKey, 0);
    // Handed out before the early return and unchecked, so the caller may see a negative count.
    if (total != nullptr) *total = count;
    struct stat info {};
    if (count <= 0 || ::stat(file.c_str(), &info) != 0 || info.st_size <= 0) return entries;
    // The section names cannot be longer than the file.
    std::vector<char> names(static_cast<std::size_t>(info.st_size) + 2, '\0');
    GetPrivateProfileSectionNames(names.data(), static_cast<DWORD>(names.size()), file.c_str());
    std::vector<int> sections;
    // The names lie one after another, each ended by a null, and an empty name ends the list.
    for (const char* name = names.data(); *name != '\0'; name += std::strlen(name) + 1) {
        const int number = MusicSectionNumber(name);
        if (number >= 0 && number < count) sections.push_back(number);
    }
    // Numeric order puts Audio10 after Audio2. Duplicates go, since "Audio1" and "audio1" give the
    // same number and would be read twice.
    std::sort(sections.begin(), sections.end());
    sections.erase(std::unique(sections.begin(), sections.end()), sections.end());
    for (int number : sections) {
        const std::string name = MusicSectionName(number);
        SAudioAlbumEntry entry;
        entry.section = number;
        // Read more than a stored path may hold, so that an overlong one is
        // seen and left out instead of being cut into another name.
        char path[kMusicPathFieldBytes * 4] = {};
        GetPrivateProfileString(name.c_str(), "Path", "", path, sizeof path, file.c_str());
        entry.path = path;
        // The entry stays in the result with an empty path, which AddFile() then refuses.
        if (entry.path.size() >= kMusicPathFieldBytes) entry.path.clear();
        entry.duration = IniReadInt(file, name.c_str(), "Duration", 0);
        entry.rate = IniReadInt(file, name.c_str(), "Frequency", kDefaultMusicRate);
        entries.push_back(std::move(entry));
    }
    return entries;
}

CMusicAlbumList::CMusicAlbumList(std::string file, MusicProbe probe)
    : m_file(std::move(file)), m_probe(std::move(probe)) {}

CMusicAlbumList::~CMusicAlbumList() {
    // A list that was never loaded is empty, and saving it replaces the file's entries with none.
    if (m_saveOnDestroy) Save();
}

void CMusicAlbumList::Load() {
    RemoveAll();
    for (const SAudioAlbumEntry& entry : ReadAudioAlbumEntries(m_file)) {
        if (entry.duration <= 0) continue;
        // With both values given nothing is probed. Items are numbered anew, so gaps between
        // sections close up.
        AddFile(entry.path, true, &entry.duration, &entry.rate);
    }
}

bool CMusicAlbumList::Contains(const std::string& path) const {
    return std::any_of(m_items.begin(), m_items.end(), [&](const auto& item) { return item->path == path; });
}

int CMusicAlbumList::AddFile(const std::string& path, bool checked, const int* durationMs, const int* rate) {
    // The cheap checks come first, so that a refused or listed file is never opened for measuring.
    if (path.size() >= kMusicPathFieldBytes || !IsUsableMusicFile(path) || Contains(path)) return 0;
    int duration = 0;
    int sampleRate = kDefaultMusicRate;
    if (!MeasureMusic(m_probe, path, durationMs, rate, &duration, &sampleRate) || duration <= 0) return 0;
    auto item = std::make_unique<CMusicListItem>();
    item->path = path;
    item->label = MusicFileName(path);
    item->marked = checked ? 1 : 0;
    // The count before Append() is the position the item is about to take.
    item->index = GetCount();
    item->duration = duration;
    item->rate = sampleRate;
    Append(std::move(item));
    return 1;
}

std::vector<CMusicListItem*> CMusicAlbumList::GetCheckedItems() const {
    std::vector<CMusicListItem*> items;
    for (int position = 0; position < GetCount(); ++position) {
        CMusicListItem* item = GetMusicItem(position);
        // Checked again on each call, since a file may have vanished after it was added.
        if (item->marked != 0 && IsUsableMusicFile(item->path)) items.push_back(item);
    }
    return items;
}

bool CMusicAlbumList::Save() {
    if (m_file.empty()) return false;
    // The old file goes first, so that no sections of a longer earlier list remain. A file that
    // does not exist yet is no error.
    if (::unlink(m_file.c_str()) != 0 && errno != ENOENT) {
        ::chmod(m_file.c_str(), 0644);
        if (::unlink(m_file.c_str()) != 0) return false;
    }
    bool ok = IniWriteInt(m_file, kMusicMainSection, kMusicTotalKey, GetCount()) != 0;
    for (int position = 0; position < GetCount(); ++position) {
        const CMusicListItem* item = GetMusicItem(position);
        // The section number stays the position: with the second of three files gone, Total is 3
        // and Audio0 and Audio2 are written, both below Total and so found again.
        if (!IsUsableMusicFile(item->path)) continue;
        ok = WriteMusicSection(m_file, position, item->path, item->duration, item->rate) && ok;
    }
    return ok;
}

int AppendToAudioAlbumFile(const std::string& file, const std::string& path, const int* durationMs, const int* rate,
                           const MusicProbe& probe) {
    if (path.size() >= kMusicPathFieldBytes || !IsUsableMusicFile(path)) return 0;
    int total = 0;
    for (const SAudioAlbumEntry& entry : ReadAudioAlbumEntries(file, &total)) {
        if (entry.path == path) return 0;
    }
    int duration = 0;
    int sampleRate = kDefaultMusicRate;
    if (!MeasureMusic(probe, path, durationMs, rate, &duration, &sampleRate) || duration <= 0) return 0;
    if (total < 0) total = 0;
    // With Total=2 this writes 3, and the new section is Audio2. If the section then fails, the
    // reader just finds a gap.
    if (IniWriteInt(file, kMusicMainSection, kMusicTotalKey, total + 1) == 0) return 0;
    return WriteMusicSection(file, total, path, duration, sampleRate) ? 1 : 0;
}

int IsInAudioAlbumFile(const std::string& file, const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return 1;
    for (const SAudioAlbumEntry& entry : ReadAudioAlbumEntries(file)) {
        if (entry.path == path) return 1;
    }
    return 0;
}

bool DeleteAudioAlbumFile(const std::string& file) {
    // errno is read only when unlink() has failed, because it is not meaningful after a success.
    return ::unlink(file.c_str()) == 0 || errno == ENOENT;
}
