/*
 * Wraps one owned storyboard project behind calls that take clip or transition indices and plain
 * values. Insertions build a clip, set its media id and duration and hand it to the project at a
 * clamped position. Queries look the element up by index, check its class with a dynamic_cast and
 * fill the outputs that were asked for, with -1 or false when nothing fits. Changes narrow 64-bit
 * or unsigned times to the project's int range first. Source lengths of videos come from
 * ProbeStoryVideo, which creates a new media item for the file on each call.
 */
#include "storyboard/model/story_collection_project.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "imaging/codecs/image_files.h"
#include "library/items/media_item_factory.h"
#include "library/items/mpeg_item.h"
#include "library/scenes/scene_id.h"
#include "playback/effects/clip_effect.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/transition_clip.h"
#include "playback/engine/video_clip.h"
#include "playback/titles/clip_title.h"

namespace {

// The clip dialogs' video type codes by extension.
int StoryVideoTypeCode(const std::string& path) {
    // The text after the last dot counts, in lower case: "a.b.MOV" gives "mov" and 289. A name
    // without a dot, or with an extension not listed, gives 256.
    const std::size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    // tolower is defined only for unsigned char values and EOF, so bytes above 127 in a path must
    // not reach it as negative numbers.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "avi") return 257;
    if (extension == "wmv") return 258;
    if (extension == "asf") return 259;
    if (extension == "mov" || extension == "qt") return 289;
    return 256;
}

std::int64_t StoryFileSize(const std::string& path) {
    // The error_code overload keeps a missing file from throwing; its size is then reported as 0.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

bool ProbeStoryVideo(const std::string& path, SStoryVideoProbe* probe) {
    std::unique_ptr<CMediaItem> item = CreateMediaItem(path, 0, 0, 1);
    auto* video = dynamic_cast<CMpegItem*>(item.get());
    // The cast also yields null when no item was created, so this covers both a failed creation
    // and a file that is not a video of this class.
    if (video == nullptr) return false;
    COutputPreset format{};
    const bool opened = video->GetOutputFormat(&format) != 0;
    const int duration = video->GetDuration();
    // The item is closed before the result is judged, so a failed opening takes the same way out.
    // Format and duration have to be read before this.
    video->Close();
    if (!opened) return false;
    if (probe != nullptr) {
        probe->durationMs = duration;
        probe->frameRate = format.frameRate;
    }
    return true;
}

CStoryCollectionProject::CStoryCollectionProject() : m_project(std::make_unique<CStoryProject>()) {}

// A null project is replaced by an empty one, so m_project is set from the start and the other
// methods use it without a check.
CStoryCollectionProject::CStoryCollectionProject(std::unique_ptr<CStoryProject> project)
    : m_project(project ? std::move(project) : std::make_unique<CStoryProject>()) {}

CStoryCollectionProject::~CStoryCollectionProject() = default;

int CStoryCollectionProject::GetClipCount() const { return m_project->GetClipCount(); }

int CStoryCollectionProject::GetElementKind(int index) const {
    const CTimelineElement* clip = index >= 0 ? m_project->GetClip(index) : nullptr;
    return clip != nullptr ? clip->kind : -1;
}

std::int64_t CStoryCollectionProject::GetFrameInterval() const { return m_project->EditFrameInterval(); }

// Insertions never fail on the index alone: -1 goes to the front, and 9 in a project of 4 clips
// goes to the end.
int CStoryCollectionProject::ClampInsertIndex(int index) const { return std::clamp(index, 0, GetClipCount()); }

void CStoryCollectionProject::InsertPictureClip(int index, const std::string& path, std::int32_t libraryId,
                                                std::int64_t durationMs) {
    auto picture = std::make_unique<CPictureClip>(path);
    picture->m_mediaId = libraryId;
    // The 64-bit duration is limited before the cast: a negative one becomes 0, one above
    // 2147483647 becomes that value instead of wrapping.
    picture->duration = static_cast<int>(std::clamp<std::int64_t>(durationMs, 0, INT32_MAX));
    m_project->InsertClip(std::move(picture), ClampInsertIndex(index));
}

bool CStoryCollectionProject::ProbeVideo(const std::string& path, std::int32_t /*libraryId*/, StoryVideoInfo* info) {
    SStoryVideoProbe probe;
    if (!ProbeStoryVideo(path, &probe)) return false;
    if (info != nullptr) {
        info->durationMs = probe.durationMs;
        info->frameRate = probe.frameRate;
    }
    return true;
}

void CStoryCollectionProject::InsertVideoClip(int index, const std::string& path, std::int32_t libraryId,
                                              std::int64_t durationMs) {
    const int duration = static_cast<int>(std::clamp<std::int64_t>(durationMs, 0, INT32_MAX));
    auto video = std::make_unique<CVideoClip>(path, 0, duration);
    // A clip that could not be set up from the file is dropped here, and the project stays as it
    // was. The check comes before GetVideoItem, whose result is used without a test.
    if (!video->IsValid()) return;
    video->GetVideoItem()->m_mediaId = libraryId;
    // The trim covers the source from 0 over the full duration, and the timeline duration is set
    // to match it.
    video->SetTrim(0, duration);
    video->duration = duration;
    m_project->InsertClip(std::move(video), ClampInsertIndex(index));
}

void CStoryCollectionProject::DeleteClip(int index) {
    if (index < 0 || index >= GetClipCount()) return;
    m_project->DeleteClip(index);
}

void CStoryCollectionProject::MoveClips(const std::vector<int>& indices, int target) {
    // An empty vector may have a null data pointer, so it does not go on to the project.
    if (indices.empty()) return;
    m_project->MoveClips(0, indices.data(), static_cast<int>(indices.size()), target);
}

void CStoryCollectionProject::Clear() { m_project->Clear(); }

std::vector<std::int32_t> CStoryCollectionProject::RemoveMissingClips() {
    std::vector<std::int32_t> remaining;
    m_project->RemoveMissingClips(&remaining);
    return remaining;
}

bool CStoryCollectionProject::GetElementTiming(int index, StoryElementTiming* timing) const {
    const CTimelineElement* clip = index >= 0 ? m_project->GetClip(index) : nullptr;
    if (clip == nullptr) return false;
    // A null timing turns the call into a plain test of whether the element exists.
    if (timing != nullptr) {
        timing->startMs = static_cast<std::uint32_t>(clip->start);
        timing->durationMs = static_cast<std::uint32_t>(clip->duration);
    }
    return true;
}

std::string CStoryCollectionProject::GetClipName(int index) const {
    std::unique_ptr<std::string> name = m_project->GetClipName(CTimelineEngine::kMainTrack, index);
    // The project may return no name at all; callers get an empty string then.
    return name ? *name : std::string();
}

double CStoryCollectionProject::GetClipFrameRate(int index) const {
    return m_project->GetClipFrameRate(CTimelineEngine::kMainTrack, index);
}

std::uint32_t CStoryCollectionProject::GetMinClipDuration(int index) const {
    return static_cast<std::uint32_t>(m_project->GetMinClipDuration(index));
}

std::uint32_t CStoryCollectionProject::GetMinTransitionLength() const {
    return static_cast<std::uint32_t>(m_project->GetMinTransitionDuration());
}

int CStoryCollectionProject::GetInTransition(int index) const {
    const CTimelineElement* clip = index >= 0 ? m_project->GetClip(index) : nullptr;
    // The project looks transitions up by element, not by index, so the clip is fetched first. A
    // missing clip gives -1.
    return clip != nullptr ? m_project->GetInTransition(clip) : -1;
}

int CStoryCollectionProject::GetOutTransition(int index) const {
    const CTimelineElement* clip = index >= 0 ? m_project->GetClip(index) : nullptr;
    return clip != nullptr ? m_project->GetOutTransition(clip) : -1;
}

bool CStoryCollectionProject::GetTransitionInfo(int transition, int* type, StoryElementTiming* timing) const {
    CTransitionElement* element = transition >= 0 ? m_project->GetTransition(transition) : nullptr;
    if (element == nullptr) return false;
    if (type != nullptr) {
        // The type belongs to CTransitionClip only; another transition element reports -1 but
        // still gives its timing below.
        const auto* clip = dynamic_cast<const CTransitionClip*>(element);
        *type = clip != nullptr ? clip->GetType() : -1;
    }
    if (timing != nullptr) {
        timing->startMs = static_cast<std::uint32_t>(element->start);
        timing->durationMs = static_cast<std::uint32_t>(element->duration);
    }
    return true;
}

bool CStoryCollectionProject::GetTransitionLimits(int transition, std::uint32_t* minimum,
                                                  std::uint32_t* maximum) const {
    int low = 0;
    int high = 0;
    // A negative return means there are no limits to report, and the caller's outputs are left
    // untouched.
    if (m_project->GetTransitionLimits(transition, &low, &high) < 0) return false;
    if (minimum != nullptr) *minimum = static_cast<std::uint32_t>(low);
    if (maximum != nullptr) *maximum = static_cast<std::uint32_t>(high);
    return true;
}

void CStoryCollectionProject::SetTransitionDuration(int transition, std::uint32_t durationMs) {
    // Without the limit, a duration such as 4000000000 would turn negative in the cast to int.
    m_project->SetTransitionDuration(transition, static_cast<int>(std::min<std::uint32_t>(durationMs, INT32_MAX)));
}

bool CStoryCollectionProject::TrimClip(int index, std::uint32_t inPoint, std::uint32_t outPoint) {
    // Points beyond the int range are refused rather than limited, since a shortened point would
    // trim the clip at a place nobody asked for.
    if (index < 0 || index >= GetClipCount() || inPoint > INT32_MAX || outPoint > INT32_MAX) return false;
    // Zero counts as failure here just like a negative result.
    return m_project->TrimClip(index, static_cast<int>(inPoint), static_cast<int>(outPoint)) > 0;
}

bool CStoryCollectionProject::GetClipTrim(int index, StoryClipTrim* trim) const {
    // A negative index, a missing clip and a clip that is not a video all end up as null, so one
    // test is enough.
    auto* video = dynamic_cast<CVideoClip*>(index >= 0 ? m_project->GetClip(index) : nullptr);
    if (video == nullptr) return false;
    int in = 0;
    int length = 0;
    std::string path;
    video->GetInfo(&path, &in, &length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (trim != nullptr) {
        trim->inPointMs = static_cast<std::uint32_t>(in);
        trim->lengthMs = static_cast<std::uint32_t>(length);
        SStoryVideoProbe probe;
        // The source length is not taken from the clip but probed from its file, so filling trim
        // costs a probe each time. A file that cannot be probed gives 0, while in-point and length
        // remain valid.
        trim->sourceLengthMs = ProbeStoryVideo(path, &probe) ? static_cast<std::uint32_t>(probe.durationMs) : 0;
    }
    return true;
}

int CStoryCollectionProject::GetElementTitleStyle(int index) const {
    if (index < 0 || index >= GetClipCount()) return -1;
    // Both an element without a title and one whose title is of another class give -1.
    const auto* title = dynamic_cast<CClipTitle*>(m_project->GetElementTitle(index));
    return title != nullptr ? title->GetStyle() : -1;
}

int CStoryCollectionProject::GetElementEffect(int index) const {
    CTimelineElement* clip = index >= 0 ? m_project->GetClip(index) : nullptr;
    if (clip == nullptr) return -1;
    // The clip is looked up first because the project takes the element here, not its index.
    const auto* effect = dynamic_cast<CClipEffect*>(m_project->GetElementEffect(clip));
    return effect != nullptr ? effect->GetType() : -1;
}

bool CStoryCollectionProject::GetPictureClipInfo(int index, StoryPictureClipInfo* info) const {
    auto* picture = dynamic_cast<CMediaClip*>(index >= 0 ? m_project->GetClip(index) : nullptr);
    if (picture == nullptr) return false;
    if (info != nullptr) {
        std::int64_t size = 0;
        picture->GetInfo(&info->path, &info->width, &info->height, nullptr, &size);
        // A size of 0 or less from the clip is replaced by the file's size on disk, which needs
        // the path that GetInfo has just filled in.
        info->sizeBytes = size > 0 ? size : StoryFileSize(info->path);
        info->imageType = GetImageTypeFromName(info->path);
    }
    return true;
}

bool CStoryCollectionProject::GetVideoClipInfo(int index, StoryVideoClipInfo* info) const {
    auto* video = dynamic_cast<CVideoClip*>(index >= 0 ? m_project->GetClip(index) : nullptr);
    if (video == nullptr) return false;
    if (info != nullptr) {
        int mediaId = -1;
        int streamKind = 0;
        // The clip supplies the path, picture and audio figures in one call; media id and stream
        // kind go to locals because they are converted below.
        video->GetInfo(&info->path, nullptr, nullptr, &mediaId, &info->width, &info->height, &info->frameRate,
                       &streamKind, &info->sampleRate, &info->bitsPerSample, &info->channels);
        info->sizeBytes = StoryFileSize(info->path);
        SStoryVideoProbe probe;
        // As with the trim, the whole source is measured, not the part used by the clip; 0 means
        // that it could not be probed.
        info->sourceLengthMs = ProbeStoryVideo(info->path, &probe) ? static_cast<std::uint32_t>(probe.durationMs) : 0;
        info->typeCode = StoryVideoTypeCode(info->path);
        // Stream kinds 1 to 3 are passed on unchanged, and others, such as 4 or -1, become 0.
        info->audioFormat = streamKind >= 1 && streamKind <= 3 ? streamKind : 0;
        info->isScene = IsSceneId(mediaId);
    }
    return true;
}

void CStoryCollectionProject::SetModified(bool modified) {
    // The project has separate calls for setting and clearing its changed state, so the flag picks
    // one of them.
    if (modified) {
        m_project->MarkChanged();
    } else {
        m_project->ClearChanged();
    }
}
