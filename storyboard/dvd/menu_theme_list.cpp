/*
 * Builds two path lists from directory listings: the folders under a root, and the template files
 * in one of them. ScanFolders must run first, because ScanTemplates puts its folder name straight
 * after the stored root. The getters work from the stored paths alone and do not look at the disk
 * again.
 */
#include "storyboard/dvd/menu_theme_list.h"

#include <filesystem>
#include <system_error>

namespace {

bool ThemeListAt(const std::vector<std::string>& list, int index, std::string* out) {
    if (index < 0 || index >= static_cast<int>(list.size()) || out == nullptr) return false;
    *out = list[static_cast<std::size_t>(index)];
    return true;
}

// Cuts only the last extension: "Blue.v2.qmt" gives "Blue.v2", while a folder "Blue.v2" gives
// "Blue".
std::string ThemeListStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

void CMenuThemeList::ScanFolders(const std::string& root) {
    m_root = root;
    if (m_root.empty() || m_root.back() != '/') m_root += '/';
    m_folders.clear();
    std::error_code error;
    // The error-code form keeps a missing folder from throwing.
    std::filesystem::directory_iterator it(m_root, error);
    if (error) return;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        // Kept apart from the loop's error, so an entry whose kind cannot be read is skipped and
        // the scan goes on.
        std::error_code kind;
        if (it->is_directory(kind)) m_folders.push_back(it->path().string());
    }
}

void CMenuThemeList::ScanTemplates(const std::string& name) {
    m_templates.clear();
    m_category = name;
    std::error_code error;
    std::filesystem::directory_iterator it(m_root + name + "/", error);
    if (error) return;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        std::error_code kind;
        if (it->is_directory(kind)) continue;
        // The comparison is case-sensitive, so "Menu.QMT" is passed over.
        if (it->path().extension().string() != kTemplateExtension) continue;
        m_templates.push_back(it->path().string());
    }
}

bool CMenuThemeList::GetFolderPath(int index, std::string* path) const { return ThemeListAt(m_folders, index, path); }

bool CMenuThemeList::GetFolderName(int index, std::string* name) const {
    std::string path;
    if (!ThemeListAt(m_folders, index, &path) || name == nullptr) return false;
    *name = ThemeListStem(path);
    return true;
}

bool CMenuThemeList::GetTemplatePath(int index, std::string* path) const {
    return ThemeListAt(m_templates, index, path);
}

bool CMenuThemeList::GetTemplateName(int index, std::string* name) const {
    std::string path;
    if (!ThemeListAt(m_templates, index, &path) || name == nullptr) return false;
    *name = ThemeListStem(path);
    return true;
}
