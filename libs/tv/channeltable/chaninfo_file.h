#pragma once
// ChanInfo.xml: the document of every country's channel sets, its element
// lookups (by the exact decimal text of a number) and the per-signal-type
// reader and writer of one Channel element.
//
//   CHANNELTABLE
//     Country name= countrycode=                 ascending code (unsigned)
//       ChannelSet type= inputSignalType=        ascending type (signed)
//         Channel ...                            ascending index (unsigned)
//           ElementStreams ...                   ATSC and DVB terrestrial
//
// A missing or malformed file gives a fresh document (processing
// instruction and an empty CHANNELTABLE); saving writes a temporary file
// and renames it over the old one.

#include <memory>
#include <string>
#include <unordered_map>

#include <pugixml.hpp>

#include "idl/gavrint.h"

class CChanInfoDocument {
 public:
  // Holds a new, empty document for `path` (Load reads the file).
  HRESULT Open(const std::string& path);
  // Reloads from the path; E_FAIL while closed.
  HRESULT Load();
  // Drops the document; the path is kept.
  void Close() { m_document.reset(); }
  bool IsOpen() const { return m_document != nullptr; }
  // Removes countries without channel sets and writes the file; E_FAIL
  // while closed or when the file cannot be written (the old one stays).
  HRESULT Save();

  // The Country element of `code`, made in order when missing.
  HRESULT CountryElement(unsigned long code, pugi::xml_node* country);
  const std::shared_ptr<pugi::xml_document>& Document() const { return m_document; }
  const std::string& Path() const { return m_path; }

 private:
  void MakeFresh();

  std::shared_ptr<pugi::xml_document> m_document;
  std::string m_path;
};

namespace chaninfo {

// The `type` name of a channel set; empty for types without one.
const char* ChannelSetName(InputSignalType type);
// Leading decimal number of an attribute's text (0 when missing or not a
// number), and the decimal text of a signed 32-bit value.
std::int32_t ReadInt(const pugi::xml_node& node, const char* name);
void WriteInt(pugi::xml_node& node, const char* name, std::int32_t value);

// The ChannelSet of `type` under `country`; made in order when missing
// and `make`; E_FAIL when there is none.
HRESULT ChannelSet(pugi::xml_node country, InputSignalType type, bool make, pugi::xml_node* set);
std::size_t ChannelCount(const pugi::xml_node& set);
pugi::xml_node ChannelAt(const pugi::xml_node& set, std::size_t position);
// The Channel elements of a set by the exact text of their `index`: the
// element for an index is found, or made (without attributes) before the
// first element whose index is greater, else at the end. Indexed once, so
// a save of N channels is not N walks.
class CChannelElementIndex {
 public:
  explicit CChannelElementIndex(pugi::xml_node set);
  pugi::xml_node ElementFor(unsigned index);

 private:
  pugi::xml_node m_set;
  std::unordered_map<std::string, pugi::xml_node> m_byText;
  std::uint32_t m_highest = 0;
  bool m_any = false;
};
void RemoveAllChannels(pugi::xml_node set);

// Reads a Channel element into a channel of its signal type (E_NOTIMPL
// for types without a reader), and writes a channel into one.
HRESULT ReadChannel(const pugi::xml_node& element, IChannelInfo* channel);
HRESULT WriteChannel(pugi::xml_node element, IChannelInfo* channel);

}  // namespace chaninfo
