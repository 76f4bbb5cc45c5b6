#pragma once
// The task configuration file "Quibtask.xml" in the program folder: which
// module buttons the main window shows and in what order, which tasks each
// module offers in its task area, and which module buttons stay usable
// while a task runs. The program reads it once at start-up into two lists;
// nothing writes it.
//
// What is read of the document:
// - the first element named "QuibSupportFunction" anywhere in the document
//   (in document order): each of its child elements is a module record with
//   the attributes "Id" (the module bit: 1 Photo, 2 Music, 4 Video,
//   8 Document, 16 Data, 32 Internet, 64 Capture) and "Index" (the 1-based
//   position of the module's button);
// - every element named "Quibtask", in document order: each of their child
//   elements is a task record with the attributes "Id" (the project type),
//   "Type" (module mask of the buttons that stay enabled while the task
//   runs) and "MainType" (module mask of the modules that offer the task).
// A child counts only when it carries every attribute of its record, each
// under exactly that name; other children are skipped. Element names of
// the children and of the root are free. Values are decimal integers read
// as by atoi (optional blanks and sign, then digits; a non-number is 0;
// values past the 32-bit range stop at its ends).
//
// The module bar has kModuleSlotCount slots: module records past that many
// are refused (not kept) and counted.
//
// A document that cannot be read (a missing file, more than
// kMaxTaskConfigBytes, or text that is not well-formed XML: a parse error,
// no root element or more than one, text outside the root, an attribute
// given twice in one element) fails the load: the load shows string 15031
// in a message box and returns false, and the list stays empty.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kTaskConfigFileName = "Quibtask.xml";
inline constexpr std::size_t kMaxTaskConfigBytes = 16u * 1024u * 1024u;
inline constexpr int kModuleSlotCount = 7;

// The task configuration file of the running program: its folder +
// "/Quibtask.xml".
std::string GetTaskConfigPath();

struct SupportFunctionRecord {
  std::int32_t Id = 0;     // module bit
  std::int32_t Index = 0;  // 1-based button position
};

struct TaskRecord {
  std::int32_t Id = 0;        // project type
  std::int32_t Type = 0;      // module buttons enabled while the task runs
  std::int32_t MainType = 0;  // modules that offer the task
};

// The module list.
class SupportFunctionList {
 public:
  // Reads the file and appends its module records. False only when the
  // document cannot be read (string 15031 has been shown); true otherwise,
  // also when the document has no "QuibSupportFunction" element.
  bool Load(const std::string& path);
  // The same on the text of a document.
  bool LoadXml(std::string_view xml);

  const std::vector<SupportFunctionRecord>& GetRecords() const { return m_records; }
  int GetCount() const { return static_cast<int>(m_records.size()); }
  // Module records refused because the slots were full.
  std::size_t GetRefusedCount() const { return m_refused; }
  // Why the last load failed; empty after a load that succeeded.
  const std::string& GetLoadError() const { return m_loadError; }

  // The module bar: for k = 1 to the number of records, slot k - 1 holds
  // the Id of the first record whose Index is k; other slots hold 0.
  std::array<std::int32_t, kModuleSlotCount> GetModuleOrder() const;

  void Clear();

 private:
  bool Take(std::string_view xml);

  std::vector<SupportFunctionRecord> m_records;
  std::size_t m_refused = 0;
  std::string m_loadError;
};

// The task list.
class TaskList {
 public:
  // Reads the file and appends its task records; results as
  // SupportFunctionList::Load.
  bool Load(const std::string& path);
  bool LoadXml(std::string_view xml);

  const std::vector<TaskRecord>& GetRecords() const { return m_records; }
  int GetCount() const { return static_cast<int>(m_records.size()); }
  const std::string& GetLoadError() const { return m_loadError; }

  // The Ids of the tasks whose MainType shares a bit with the mask, in file
  // order (an Id listed twice is returned twice).
  std::vector<std::int32_t> QueryByMainType(std::int32_t moduleMask) const;
  // The Type of the first task with the Id; 0 when there is none.
  std::int32_t FindTypeById(std::int32_t id) const;

  void Clear();

 private:
  bool Take(std::string_view xml);

  std::vector<TaskRecord> m_records;
  std::string m_loadError;
};

// The attribute text as a number, as atoi reads it, kept within the
// 32-bit range.
std::int32_t TaskConfigNumber(std::string_view text);
