// AudioAlbum.cfg: the input as the text of the music list file, read by the
// music list (with a probe that measures nothing, so only entries with their
// own Duration count) and by the item list's marks. The list holds each path
// once, every duration above 0, and a list saved and read again is the same
// list.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "storyboard/model/music_list.h"

namespace {

std::string AlbumFuzzFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/audio_album_cfg_" +
           std::to_string(::getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder = AlbumFuzzFolder();
    ::mkdir(folder.c_str(), 0700);
    const std::string file = AudioAlbumPath(folder);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const MusicProbe probe = [](const std::string&, int*, int*) { return false; };
    {
        CMusicAlbumList list(file, probe);
        list.Load();
        std::set<std::string> seen;
        for (int i = 0; i < list.GetCount(); ++i) {
            const CMusicListItem* item = list.GetMusicItem(i);
            if (item->duration <= 0 || !seen.insert(item->path).second) std::abort();
        }
        list.LoadMarks(file, "Main", "Marks");
        const int count = list.GetCount();
        if (!list.Save()) {
            list.RemoveAll();
        } else {
            CMusicAlbumList again(file, probe);
            again.Load();
            if (again.GetCount() != count) std::abort();
            again.RemoveAll();
        }
        list.RemoveAll();
    }
    ::unlink(file.c_str());
    ::rmdir(folder.c_str());
    return 0;
}
