#pragma once
// The DOM node handed to IChannelInfoMgr::Load and Save: a COM object over
// one element of a held ChanInfo.xml document, answering IID_IXMLDOMNode
// and IID_IXMLDOMElement. It keeps the document alive while it lives.

#include <memory>

#include <pugixml.hpp>

#include "idl/gavrint.h"
#include "platform/com/server.h"

struct IXMLDOMNode : IUnknown {
  virtual pugi::xml_node Node() = 0;
};
CORVALA_DECLARE_IID(IXMLDOMNode, IID_IXMLDOMNode);
struct IXMLDOMElement : IXMLDOMNode {};
CORVALA_DECLARE_IID(IXMLDOMElement, IID_IXMLDOMElement);

class CXmlNode final : public CComObjectBase<CXmlNode, IXMLDOMElement> {
 public:
  CXmlNode(std::shared_ptr<pugi::xml_document> document, pugi::xml_node node)
      : m_document(std::move(document)), m_node(node) {}

  HRESULT QueryInterface(REFIID riid, void** out) override;
  pugi::xml_node Node() override { return m_node; }

 private:
  std::shared_ptr<pugi::xml_document> m_document;
  pugi::xml_node m_node;
};
