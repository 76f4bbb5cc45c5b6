#pragma once
// IHtmlDocument: a page's elements looked up by tag name. The browser host
// hands out the document it shows; the grabber parses page text into one
// (CHtmlPage).

#include <string>
#include <vector>

#include "platform/com/unknown.h"

struct IHtmlDocument : IUnknown {
  // The values of `attribute` of every element named `tag` (both compared
  // without regard to case), in document order, as written in the page
  // (character references decoded, not made into full addresses);
  // elements without the attribute are left out. E_FAIL when the document
  // cannot be read.
  virtual HRESULT GetAttributeValues(const std::string& tag, const std::string& attribute,
                                     std::vector<std::string>* values) = 0;
  // The address the document was loaded from ("" when unknown).
  virtual HRESULT GetLocation(std::string* address) = 0;
};
constexpr IID IID_IHtmlDocument = MakeGuid("{25336920-03F9-11CF-8FD0-00AA00686F13}");
CORVALA_DECLARE_IID(IHtmlDocument, IID_IHtmlDocument);
