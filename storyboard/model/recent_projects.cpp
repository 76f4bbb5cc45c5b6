/*
 * Keeps the list of paths in memory and mirrors it in the numbered entries of the store. Reading
 * rebuilds the list from these entries, closing gaps as it goes. Adding reorders the list first
 * and then rewrites the entries.
 */
#include "storyboard/model/recent_projects.h"

#include <algorithm>

namespace {

std::string RecentEntryName(int index) { return "File" + std::to_string(index + 1); }

}  // namespace

CRecentProjectList::CRecentProjectList(IRecentProjectStore& store) : m_store(store) { Read(); }

void CRecentProjectList::Read() {
    m_paths.clear();
    for (int i = 0; i < kMaxEntries; ++i) {
        std::string path = m_store.Read(kSection, RecentEntryName(i).c_str());
        if (path.empty() || std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end()) continue;
        m_paths.push_back(std::move(path));
    }
}

void CRecentProjectList::Add(const std::string& path) {
    if (path.empty()) return;
    m_paths.erase(std::remove(m_paths.begin(), m_paths.end(), path), m_paths.end());
    m_paths.insert(m_paths.begin(), path);
    if (m_paths.size() > static_cast<std::size_t>(kMaxEntries)) m_paths.resize(kMaxEntries);
    m_written = true;
    // All four entries are written, so texts left over from before are blanked when the list is
    // shorter.
    for (int i = 0; i < kMaxEntries; ++i) {
        const std::string text = i < static_cast<int>(m_paths.size()) ? m_paths[static_cast<std::size_t>(i)] : "";
        if (!m_store.Write(kSection, RecentEntryName(i).c_str(), text)) m_written = false;
    }
}
