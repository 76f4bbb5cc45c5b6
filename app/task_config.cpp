/*
 * Turns the XML task configuration into the module and task lists and answers lookups on them.
 * Load reads the file and passes its text to LoadXml, which calls Take; Take parses the whole text
 * through ParseTaskConfig and then copies the numbers out of the elements found. A failure leaves
 * its reason in m_loadError and shows one message box, whichever stage refused the input. Loads
 * append, so Clear comes first when a list is to be filled afresh.
 */
#include "app/task_config.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "app/app_profile.h"
#include "platform/win/message_box.h"
#include "platform/win/module_path.h"
#include "resources/strings/string_table.h"

namespace {

constexpr UINT kLoadFailedText = 15031;
constexpr const char* kModuleElement = "QuibSupportFunction";
constexpr const char* kTaskElement = "Quibtask";

// The elements of a parsed document that the lists read.
struct TaskConfigDocument {
  // Owns the tree. The node handles below point into it, so they are usable only while this
  // document lives.
  pugi::xml_document document;
  pugi::xml_node modules;              // the first module element, or none
  std::vector<pugi::xml_node> tasks;  // every task element, in document order
};

// True when two attributes of the element share a name.
bool HasRepeatedAttribute(const pugi::xml_node& element) {
  // Up to 16 attributes are compared pair by pair, which needs no allocation. Beyond that a set of
  // names is used, since the number of pairs grows with the square of the count. The views in the
  // set point at names held by the document, which outlives them.
  std::size_t count = 0;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) ++count;
  if (count < 2) return false;
  if (count <= 16) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
      for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute()) {
        if (std::strcmp(a.name(), b.name()) == 0) return true;
      }
    }
    return false;
  }
  std::unordered_set<std::string_view> names;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (!names.insert(a.name()).second) return true;
  }
  return false;
}

// Parses the text and finds the elements the lists read. Parse errors of
// the reader, a document without exactly one root element, text beside the
// root element and attributes given twice are refused with a reason.
bool ParseTaskConfig(std::string_view xml, TaskConfigDocument& parsed, std::string& error) {
  // Checked here as well as on the file, because LoadXml can be given a text that was never read
  // from one.
  if (xml.size() > kMaxTaskConfigBytes) {
    error = "the file is larger than " + std::to_string(kMaxTaskConfigBytes) + " bytes";
    return false;
  }
  // Fragment parsing keeps text outside the root element, so that it can be
  // refused; comments, processing instructions and the declaration are not
  // kept.
  const pugi::xml_parse_result result = parsed.document.load_buffer(
      xml.data(), xml.size(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_auto);
  if (!result) {
    error = std::string("not well-formed XML at byte ") + std::to_string(result.offset) + ": " +
            result.description();
    return false;
  }
  int roots = 0;
  // Blank text between top-level nodes does not count as text here: the default parse options drop
  // character data made only of white space, so line breaks around the root element are accepted.
  for (pugi::xml_node node = parsed.document.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element) {
      ++roots;
    } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
      error = "not well-formed XML: text outside the root element";
      return false;
    }
  }
  if (roots != 1) {
    error = roots == 0 ? "not well-formed XML: no root element" : "not well-formed XML: more than one root element";
    return false;
  }

  // Every element in document order, without recursion (the nesting depth
  // is the file's to choose).
  pugi::xml_node node = parsed.document.first_child();
  while (node) {
    if (node.type() == pugi::node_element) {
      if (HasRepeatedAttribute(node)) {
        error = std::string("not well-formed XML: an attribute is given twice in element \"") + node.name() + "\"";
        return false;
      }
      // The first module element wins and later ones are ignored, while task elements are all
      // gathered. Both may stand at any depth, also inside each other.
      if (std::strcmp(node.name(), kModuleElement) == 0 && !parsed.modules) parsed.modules = node;
      if (std::strcmp(node.name(), kTaskElement) == 0) parsed.tasks.push_back(node);
    }
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    // A node without children is left by climbing until a node with a next sibling is found.
    // Climbing from the last top-level node arrives at the document node, which is turned into an
    // empty handle so that both loops end.
    while (node && !node.next_sibling()) {
      node = node.parent();
      if (node.type() == pugi::node_document) node = pugi::xml_node();
    }
    if (node) node = node.next_sibling();
  }
  return true;
}

// Reads the whole file as bytes, leaving the encoding to the parser. The calls that take an error
// code report failure through it instead of throwing, so a bad path ends as a reason in the error
// text.
bool ReadTaskConfigFile(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "\"" + path + "\" is missing or not a file";
    return false;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "\"" + path + "\": " + ec.message();
    return false;
  }
  if (size > kMaxTaskConfigBytes) {
    error = "\"" + path + "\" is larger than " + std::to_string(kMaxTaskConfigBytes) + " bytes";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "\"" + path + "\" cannot be opened";
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The size is tested again because the file can grow between the size query and the read.
  if (in.bad() || text.size() > kMaxTaskConfigBytes) {
    error = "\"" + path + "\" cannot be read";
    return false;
  }
  return true;
}

// The program cannot go on without the file; the user is told so.
void ShowLoadFailure() { MessageBox(nullptr, LoadResString(kLoadFailedText), kAppTitle, MB_OK); }

// Reads the named attribute, exactly by name; false when it is absent.
bool ReadNumber(const pugi::xml_node& element, const char* name, std::int32_t& value) {
  // An attribute that is present but empty or not a number still counts as read, with value 0.
  // When it is absent, value is left untouched.
  const pugi::xml_attribute attribute = element.attribute(name);
  if (!attribute) return false;
  value = TaskConfigNumber(attribute.value());
  return true;
}

}  // namespace

std::string GetTaskConfigPath() { return PathJoin(GetProgramFolder(), kTaskConfigFileName); }

std::int32_t TaskConfigNumber(std::string_view text) {
  std::size_t at = 0;
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (at < text.size() && isBlank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    // Stopping here keeps the long long from overflowing however many digits follow. The limit is
    // one above INT32_MAX so that "-2147483648" is read in full; "99999999999" stops at 9999999999
    // and comes out as INT32_MAX.
    if (value > static_cast<long long>(INT32_MAX) + 1) break;  // past the range either way
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

// ---- SupportFunctionList -------------------------------------------------------

bool SupportFunctionList::Load(const std::string& path) {
  std::string text;
  // A read failure shows its message here and returns; past this point LoadXml shows its own, so
  // the user sees one box per failed load.
  if (!ReadTaskConfigFile(path, text, m_loadError)) {
    ShowLoadFailure();
    return false;
  }
  return LoadXml(text);
}

bool SupportFunctionList::LoadXml(std::string_view xml) {
  if (!Take(xml)) {
    ShowLoadFailure();
    return false;
  }
  return true;
}

// The text is parsed completely before the first record is added, so a refused document adds
// nothing and records from an earlier load stay. Only numbers are copied out, so nothing refers to
// the parsed document after the return.
bool SupportFunctionList::Take(std::string_view xml) {
  m_loadError.clear();
  TaskConfigDocument parsed;
  if (!ParseTaskConfig(xml, parsed, m_loadError)) return false;
  if (!parsed.modules) return true;
  for (pugi::xml_node child = parsed.modules.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    SupportFunctionRecord record;
    // Tested before the slot limit, so an incomplete child is not counted as refused. Nine
    // complete children loaded into an empty list give seven records and a refused count of 2.
    if (!ReadNumber(child, "Id", record.Id) || !ReadNumber(child, "Index", record.Index)) continue;
    if (m_records.size() >= static_cast<std::size_t>(kModuleSlotCount)) {
      ++m_refused;
      continue;
    }
    m_records.push_back(record);
  }
  return true;
}

std::array<std::int32_t, kModuleSlotCount> SupportFunctionList::GetModuleOrder() const {
  std::array<std::int32_t, kModuleSlotCount> slots{};
  // The record count bounds the positions too: records with Id 4 at Index 1 and Id 1 at Index 3
  // make two positions, so slot 0 holds 4 and the others 0. The inner break lets the first of two
  // records with the same Index win.
  const int positions = std::min(GetCount(), kModuleSlotCount);
  for (int k = 1; k <= positions; ++k) {
    for (const SupportFunctionRecord& record : m_records) {
      if (record.Index == k) {
        slots[static_cast<std::size_t>(k - 1)] = record.Id;
        break;
      }
    }
  }
  return slots;
}

void SupportFunctionList::Clear() {
  m_records.clear();
  m_refused = 0;
  m_loadError.clear();
}

// ---- TaskList ------------------------------------------------------------------

bool TaskList::Load(const std::string& path) {
  std::string text;
  if (!ReadTaskConfigFile(path, text, m_loadError)) {
    ShowLoadFailure();
    return false;
  }
  return LoadXml(text);
}

bool TaskList::LoadXml(std::string_view xml) {
  if (!Take(xml)) {
    ShowLoadFailure();
    return false;
  }
  return true;
}

bool TaskList::Take(std::string_view xml) {
  m_loadError.clear();
  TaskConfigDocument parsed;
  if (!ParseTaskConfig(xml, parsed, m_loadError)) return false;
  for (const pugi::xml_node& tasks : parsed.tasks) {
    for (pugi::xml_node child = tasks.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      TaskRecord record;
      // One missing attribute drops the whole child, so no half-filled record enters the list.
      // Unlike the module list, this one has no limit on its records.
      if (!ReadNumber(child, "Id", record.Id) || !ReadNumber(child, "Type", record.Type) ||
          !ReadNumber(child, "MainType", record.MainType)) {
        continue;
      }
      m_records.push_back(record);
    }
  }
  return true;
}

std::vector<std::int32_t> TaskList::QueryByMainType(std::int32_t moduleMask) const {
  std::vector<std::int32_t> ids;
  for (const TaskRecord& record : m_records) {
    // A MainType of 5 matches mask 4, since 5 & 4 is 4, but not mask 2. A mask of 0 matches no
    // record.
    if ((record.MainType & moduleMask) != 0) ids.push_back(record.Id);
  }
  return ids;
}

std::int32_t TaskList::FindTypeById(std::int32_t id) const {
  for (const TaskRecord& record : m_records) {
    if (record.Id == id) return record.Type;
  }
  // A record whose Type is 0 gives the same result, so callers cannot tell it from an unknown Id.
  return 0;
}

void TaskList::Clear() {
  m_records.clear();
  m_loadError.clear();
}
