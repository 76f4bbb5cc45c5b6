// The storyboard project file: the input as a .mws file. A file the reader
// accepts encodes to bytes that read back as the same records, and loading
// it into a project (with a library that knows no media, so only cards,
// transitions and music remain) never breaks the timeline's layout.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "storyboard/model/story_project.h"
#include "storyboard/model/story_project_file.h"

namespace {

class NoMediaHost : public IStoryMediaHost {
 public:
    std::string GetDescription(int) override { return {}; }
    bool CheckMediaFile(int) override { return false; }
    bool HasMediaPath(const std::string&) override { return false; }
};

std::string StoryFuzzFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/storyboard_project_" +
           std::to_string(::getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    storyfile::SStoryFileData read;
    if (!storyfile::DecodeStoryFile(data, size, read)) return 0;
    if (read.tracks.size() > 6) std::abort();
    std::vector<std::uint8_t> bytes;
    if (storyfile::EncodeStoryFile(read, bytes)) {
        storyfile::SStoryFileData again;
        if (!storyfile::DecodeStoryFile(bytes.data(), bytes.size(), again)) std::abort();
        std::vector<std::uint8_t> second;
        if (!storyfile::EncodeStoryFile(again, second) || second != bytes) std::abort();
    }
    const std::string folder = StoryFuzzFolder();
    ::mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/input.mws";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    NoMediaHost host;
    CStoryProject project;
    project.SetMediaHost(&host);
    project.SetMusicListFile(folder + "/AudioAlbum.cfg");
    project.SetMusicProbe([](const std::string&, int*, int*) { return false; });
    project.LoadProjectFile(path);
    int previousEnd = 0;
    for (int i = 0; i < project.GetClipCount(); ++i) {
        CTimelineElement* clip = project.GetClip(i);
        if (clip->start > previousEnd) std::abort();
        previousEnd = clip->End();
    }
    ::unlink(path.c_str());
    ::unlink((folder + "/AudioAlbum.cfg").c_str());
    ::rmdir(folder.c_str());
    return 0;
}
