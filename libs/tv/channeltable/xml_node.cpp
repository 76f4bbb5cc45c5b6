/*
 * Answers a query for IXMLDOMNode itself and leaves the rest, a null out included, to
 * CComObjectBase.
 */
#include "libs/tv/channeltable/xml_node.h"

HRESULT CXmlNode::QueryInterface(REFIID riid, void** out) {
  if (out && riid == IID_IXMLDOMNode) {
    *out = static_cast<IXMLDOMNode*>(this);
    AddRef();
    return S_OK;
  }
  return CComObjectBase::QueryInterface(riid, out);
}
