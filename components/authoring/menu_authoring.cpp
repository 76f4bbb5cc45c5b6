#include "components/authoring/menu_authoring.h"

#include "platform/com/com_ptr.h"

CDiscAuthoringJob::MenuBuilder MakeMenuBuilder(IFrameDecoder* decoder) {
  CComPtr<IFrameDecoder> held(decoder);
  return [held](const CDiscAuthoringJob&, const std::string&, std::string* error) -> std::string {
    if (error) *error = "menu pages are not rendered";
    return {};
  };
}
