#pragma once
// The recent-projects list: the project files saved or loaded last, newest
// first, at most four, kept in the application's profile in section
// "Recent File List" as File1..File4. The profile is reached through a
// small store so that the model stays apart from the application.
//
// UI thread only.

#include <string>
#include <vector>

#include "storyboard/model/story_project.h"

// Where the list lives: texts by section and entry.
class IRecentProjectStore {
 public:
    virtual ~IRecentProjectStore() = default;
    // The entry's text; empty when it is missing.
    virtual std::string Read(const char* section, const char* entry) = 0;
    // False when the text could not be written.
    virtual bool Write(const char* section, const char* entry, const std::string& text) = 0;
};

class CRecentProjectList : public IRecentProjects {
 public:
    static constexpr int kMaxEntries = 4;
    static constexpr const char* kSection = "Recent File List";
    // The menu shows at most this many characters of a path.
    static constexpr int kDisplayLength = 30;

    // Reads the list from the store, which must outlive it. Empty entries
    // and repeats of an earlier path are passed over.
    explicit CRecentProjectList(IRecentProjectStore& store);

    // Puts the path first (a path already listed moves up; paths compare
    // byte for byte), keeps the newest four and writes File1..File4 (empty
    // texts for unused entries). An empty path changes nothing.
    void Add(const std::string& path) override;
    // Reads the list from the store again.
    void Read();
    const std::vector<std::string>& GetPaths() const { return m_paths; }
    // False when the last write failed.
    bool IsWritten() const { return m_written; }

 private:
    IRecentProjectStore& m_store;
    std::vector<std::string> m_paths;
    bool m_written = true;
};
