// The dispatch table: names to ids, argument conversion and the answers
// for wrong calls, on a small object that records what reached it.

#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the object behind the table. Each handler appends its own text to log, so one
// string shows which handler ran, how often, and with what converted arguments; an empty log means
// the call was refused before it reached a handler. The Open and Close handlers return answer,
// while Describe ignores it.
struct CRecorder {
  std::string log;
  HRESULT answer = S_OK;
};

// Arguments arrive in declared order, and both arrays are indexed by parameter position, not by
// type: the string is parameter 1, so it is strings[1] although it is the first string.
HRESULT CallOpen(void* object, const SDispatchArgs& a) {
  auto* r = static_cast<CRecorder*>(object);
  r->log += "Open(" + std::to_string(a.longs[0]) + "," + BstrToUtf8(a.strings[1]) + ")";
  return r->answer;
}

HRESULT CallClose(void* object, const SDispatchArgs&) {
  auto* r = static_cast<CRecorder*>(object);
  r->log += "Close()";
  return r->answer;
}

HRESULT CallDescribe(void* object, const SDispatchArgs&) {
  static_cast<CRecorder*>(object)->log += "Describe()";
  return S_OK;
}

// Each row gives the name, id, parameter count, parameter kinds and handler. Describe declares a
// kind that cannot be converted, so a call with the right count must still end in a type mismatch.
const SDispatchEntry kMembers[] = {
    {"Open", 1, 2, {EDispatchArg::Long, EDispatchArg::String}, CallOpen},
    {"Close", 2, 0, {}, CallClose},
    {"Describe", 3, 1, {EDispatchArg::Unsupported}, CallDescribe},
};

// The id starts at 12345, which is neither a table id nor DISPID_UNKNOWN, so a lookup that leaves
// its output untouched cannot pass. The name is copied because LPOLESTR points to writable text.
DISPID IdOf(const char16_t* name) {
  std::u16string copy(name);
  LPOLESTR names[] = {copy.data()};
  DISPID id = 12345;
  DispatchGetIDsOfNames(kMembers, names, 1, &id);
  return id;
}

TEST(DispatchTable, NamesMapToIdsCaseBlind) {
  EXPECT_EQ(IdOf(u"Open"), 1);
  EXPECT_EQ(IdOf(u"oPEN"), 1);
  EXPECT_EQ(IdOf(u"CLOSE"), 2);
  // A longer and a shorter text than "Open" both miss, so the whole name has to match, not a
  // prefix in either direction.
  EXPECT_EQ(IdOf(u"Opening"), DISPID_UNKNOWN);
  EXPECT_EQ(IdOf(u"Ope"), DISPID_UNKNOWN);

  std::u16string unknown = u"Nothing";
  LPOLESTR one[] = {unknown.data()};
  DISPID id = 0;
  EXPECT_EQ(DispatchGetIDsOfNames(kMembers, one, 1, &id), DISP_E_UNKNOWNNAME);

  // A parameter name is not known: the member's id is still given.
  std::u16string member = u"Open", parameter = u"path";
  LPOLESTR two[] = {member.data(), parameter.data()};
  DISPID ids[2] = {0, 0};
  EXPECT_EQ(DispatchGetIDsOfNames(kMembers, two, 2, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

struct SInvokeCase {
  const char* what;
  DISPID id;
  WORD flags;
  // In the order DISPPARAMS uses, last argument first: {"a.txt", 7} reaches the handler as
  // Open(7,a.txt).
  std::vector<CComVariant> argsLastFirst;
  UINT named;
  HRESULT expected;
  // An index into the reversed array, not a parameter number. With {"a", "7"} the bad value is
  // meant for parameter 0, the long, but sits at index 1, so 1 is expected.
  UINT argError;  // checked for DISP_E_TYPEMISMATCH
  const char* log;
};

TEST(DispatchTable, InvokeConvertsArgumentsAndRefusesWrongCalls) {
  const SInvokeCase cases[] = {
      {"two arguments", 1, DISPATCH_METHOD, {CComVariant("a.txt"), CComVariant(7)}, 0, S_OK, 0, "Open(7,a.txt)"},
      {"null string is empty", 1, DISPATCH_METHOD, {CComVariant(static_cast<const OLECHAR*>(nullptr)), CComVariant(-3)},
       0, S_OK, 0, "Open(-3,)"},
      {"no arguments", 2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, 0, S_OK, 0, "Close()"},
      {"unknown id", 9, DISPATCH_METHOD, {}, 0, DISP_E_MEMBERNOTFOUND, 0, ""},
      {"property get", 2, DISPATCH_PROPERTYGET, {}, 0, DISP_E_MEMBERNOTFOUND, 0, ""},
      {"too few", 1, DISPATCH_METHOD, {CComVariant(7)}, 0, DISP_E_BADPARAMCOUNT, 0, ""},
      {"too many", 2, DISPATCH_METHOD, {CComVariant(7)}, 0, DISP_E_BADPARAMCOUNT, 0, ""},
      {"named", 1, DISPATCH_METHOD, {CComVariant("a"), CComVariant(7)}, 1, DISP_E_NONAMEDARGS, 0, ""},
      {"string for long", 1, DISPATCH_METHOD, {CComVariant("a"), CComVariant("7")}, 0, DISP_E_TYPEMISMATCH, 1, ""},
      {"long for string", 1, DISPATCH_METHOD, {CComVariant(8), CComVariant(7)}, 0, DISP_E_TYPEMISMATCH, 0, ""},
      {"double for long", 1, DISPATCH_METHOD, {CComVariant("a"), CComVariant(7.0)}, 0, DISP_E_TYPEMISMATCH, 1, ""},
      {"structure", 3, DISPATCH_METHOD, {CComVariant("x")}, 0, DISP_E_TYPEMISMATCH, 0, ""},
  };
  for (const SInvokeCase& c : cases) {
    CRecorder recorder;
    // Shallow copies as plain VARIANTs: the strings still belong to the CComVariants in the case,
    // so nothing here may clear them.
    std::vector<VARIANT> raw(c.argsLastFirst.begin(), c.argsLastFirst.end());
    DISPID named[1] = {0};
    DISPPARAMS params{raw.data(), c.named ? named : nullptr, static_cast<UINT>(raw.size()), c.named};
    // The result starts as 5 and argError as 99, so the checks below see whether the call really
    // wrote them: success must empty the result, and a mismatch must store an index.
    CComVariant result(5);
    UINT argError = 99;
    const HRESULT hr =
        DispatchInvoke(kMembers, &recorder, c.id, c.flags, &params, &result, nullptr, &argError);
    EXPECT_EQ(hr, c.expected) << c.what;
    EXPECT_EQ(recorder.log, c.log) << c.what;
    if (c.expected == DISP_E_TYPEMISMATCH) {
      EXPECT_EQ(argError, c.argError) << c.what;
    }
    if (c.expected == S_OK) {
      EXPECT_EQ(result.vt, VT_EMPTY) << c.what;
    }
  }
}

// The same failing member is called twice. With an EXCEPINFO the call returns DISP_E_EXCEPTION and
// the member's code moves to scode; without one the code itself comes back, so it is not lost. The
// log shows that the member ran both times.
TEST(DispatchTable, MemberFailureComesBackThroughExceptionInfo) {
  CRecorder recorder;
  recorder.answer = static_cast<HRESULT>(0x8004232Cu);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXCEPINFO info{};
  EXPECT_EQ(DispatchInvoke(kMembers, &recorder, 2, DISPATCH_METHOD, &none, nullptr, &info, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, static_cast<HRESULT>(0x8004232Cu));
  EXPECT_EQ(DispatchInvoke(kMembers, &recorder, 2, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            static_cast<HRESULT>(0x8004232Cu));
  EXPECT_EQ(recorder.log, "Close()Close()");
}

}  // namespace
