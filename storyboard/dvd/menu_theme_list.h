#pragma once
// CMenuThemeList: the DVD menu templates beside the program. Each folder
// under the root ("<program>/Theme") is a category; the ".qmt" files
// directly inside a category are its templates. Folders and files are kept
// in the order the file system lists them; nothing is read from the files.
//
// Plain C++; one thread at a time.

#include <string>
#include <vector>

class CMenuThemeList {
 public:
    static constexpr const char* kTemplateExtension = ".qmt";

    // Remembers the root (a separator is appended when missing) and lists
    // its sub-folders ("." and ".." never appear). The folder list is
    // replaced. A missing root gives an empty list.
    void ScanFolders(const std::string& root);
    // Lists the templates of the category folder `name` under the root:
    // files (not folders) whose extension is exactly ".qmt". The template
    // list is replaced.
    void ScanTemplates(const std::string& name);

    const std::string& GetRoot() const { return m_root; }
    const std::string& GetCategory() const { return m_category; }

    int GetFolderCount() const { return static_cast<int>(m_folders.size()); }
    int GetTemplateCount() const { return static_cast<int>(m_templates.size()); }
    // The getters answer false, the output untouched, for an index outside
    // the list.
    bool GetFolderPath(int index, std::string* path) const;
    // The folder's last path component without its extension.
    bool GetFolderName(int index, std::string* name) const;
    bool GetTemplatePath(int index, std::string* path) const;
    // The template's file name without its extension.
    bool GetTemplateName(int index, std::string* name) const;

 private:
    std::vector<std::string> m_folders;
    std::vector<std::string> m_templates;
    std::string m_root;
    std::string m_category;
};
