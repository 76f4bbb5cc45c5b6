// The Reg* functions in one process: values of every type, buffer rules,
// names without case, enumeration, deletion, stale handles and bad input.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_test_env.h"

namespace corvala::registry::testing {
namespace {

using namespace std::string_literals;

// Holds the registry calls to fixed expectations on result codes, reported sizes and buffer
// contents. TypedCases is a table of values that one test stores, reads back through the open
// handle and reads again after ReadAgainFromDisk. The other tests build small keys of their own,
// and their steps lean on what earlier steps left behind, so the order of calls inside a test
// matters. Outputs are often preset to odd markers, which tells a field the call wrote from one it
// left alone.
struct TypedCase {
  const char* label;
  DWORD type;
  std::vector<BYTE> data;
};

// Several entries have a length that does not fit their type, such as a dword of two bytes or a
// qword of nine, because data must come back byte for byte whatever the type says. The s suffix
// keeps embedded NULs, so "hello\0"s is six bytes. The awkward string holds characters the hive
// file uses for its own syntax, and its %41 must return as three characters, not as a decoded
// letter.
std::vector<TypedCase> TypedCases() {
  std::vector<BYTE> everyByte(256);
  // The counter is an int because a BYTE would wrap from 255 to 0 and the loop would not end.
  for (int i = 0; i < 256; ++i) everyByte[static_cast<std::size_t>(i)] = static_cast<BYTE>(i);
  return {
      {"none empty", REG_NONE, {}},
      {"none bytes", REG_NONE, {1, 2, 3}},
      {"sz", REG_SZ, Bytes("hello\0"s)},
      {"sz empty", REG_SZ, {}},
      {"sz without nul", REG_SZ, Bytes("abc")},
      {"sz awkward bytes", REG_SZ, Bytes("a=b\nc\rd%41[x]@\\\"\0e\xff\xc3\xa9\0"s)},
      {"expand_sz", REG_EXPAND_SZ, Bytes("%HOME%\\Media\0"s)},
      {"binary every byte", REG_BINARY, everyByte},
      {"dword", REG_DWORD, {0x2a, 0x00, 0x00, 0x80}},
      {"dword of two bytes", REG_DWORD, {0x01, 0x02}},
      {"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 0xff}},
      {"qword of nine bytes", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"multi_sz", REG_MULTI_SZ, Bytes("one\0two\0\0"s)},
      {"other type", 0x12345678u, {0xde, 0xad}},
      {"big-endian dword type", 5, {0, 0, 0, 1}},
  };
}

// Labels double as value names, so two equal labels would overwrite each other and break the count
// at the end.
TEST_F(RegistryTest, EveryTypeReadsBackInThisProcessAndFromTheFile) {
  HKEY key = CreateKey(HKEY_CURRENT_USER, "Software\\Brannock\\Types");
  const auto cases = TypedCases();
  for (const auto& c : cases) ASSERT_EQ(SetBytes(key, c.label, c.type, c.data), ERROR_SUCCESS) << c.label;
  // A failed ASSERT in here returns from the lambda, not from the test, so the lines after the
  // call still run.
  auto check = [&](HKEY k, const char* when) {
    for (const auto& c : cases) {
      // No case uses this type, so a query that forgets to fill it is noticed even for REG_NONE,
      // which is zero.
      DWORD type = 0xFFFF;
      std::vector<BYTE> data;
      ASSERT_EQ(QueryBytes(k, c.label, type, data), ERROR_SUCCESS) << c.label << " " << when;
      EXPECT_EQ(type, c.type) << c.label << " " << when;
      EXPECT_EQ(data, c.data) << c.label << " " << when;
    }
  };
  check(key, "in memory");
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  ReadAgainFromDisk();
  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Brannock\\Types", 0, KEY_READ, &again), ERROR_SUCCESS);
  check(again, "from the file");
  // Reading by name cannot reveal extra entries; the count can.
  EXPECT_EQ(ValueNames(again).size(), cases.size());
  RegCloseKey(again);
}

// Each row is one mix of buffer, size pointer, reserved pointer and name, run against the same
// four-byte value "abc\0".
TEST_F(RegistryTest, QueryFollowsTheBufferRules) {
  HKEY key = CreateKey(HKEY_CURRENT_USER, "Buffers");
  ASSERT_EQ(SetBytes(key, "Text", REG_SZ, Bytes("abc\0"s)), ERROR_SUCCESS);

  struct Case {
    const char* label;
    bool withData;     // pass a buffer
    bool withSize;     // pass cbData
    DWORD bufferSize;  // *cbData on entry
    const char* name;
    // The reserved argument must be null: a pointer is refused even though the DWORD behind it is
    // zero.
    bool withReserved;
    LONG result;
    // Not compared when withSize is false, so the 0 in those rows is filler.
    DWORD sizeAfter;   // *cbData on return
    // ERROR_MORE_DATA still reports the type, while a bad argument or a missing value leaves it
    // alone.
    DWORD typeAfter;   // *type on return (0xEEEE: untouched)
  };
  // A null buffer with a size pointer is a successful size query, but a real buffer of size 0 is
  // too small. With "one byte short" the caller offers 3 bytes, gets ERROR_MORE_DATA and finds 4
  // in the size, which is enough to allocate and try again.
  const Case cases[] = {
      {"size query", false, true, 0, "Text", false, ERROR_SUCCESS, 4, REG_SZ},
      {"existence only", false, false, 0, "Text", false, ERROR_SUCCESS, 0, REG_SZ},
      {"exact buffer", true, true, 4, "Text", false, ERROR_SUCCESS, 4, REG_SZ},
      {"larger buffer", true, true, 10, "Text", false, ERROR_SUCCESS, 4, REG_SZ},
      {"one byte short", true, true, 3, "Text", false, ERROR_MORE_DATA, 4, REG_SZ},
      {"empty buffer", true, true, 0, "Text", false, ERROR_MORE_DATA, 4, REG_SZ},
      {"buffer without size", true, false, 0, "Text", false, ERROR_INVALID_PARAMETER, 0, 0xEEEE},
      {"reserved given", true, true, 10, "Text", true, ERROR_INVALID_PARAMETER, 10, 0xEEEE},
      {"missing value", true, true, 10, "Nope", false, ERROR_FILE_NOT_FOUND, 10, 0xEEEE},
      {"missing default value", true, true, 10, nullptr, false, ERROR_FILE_NOT_FOUND, 10, 0xEEEE},
  };
  for (const auto& c : cases) {
    BYTE buffer[16];
    // The array is larger than the biggest size a row claims, so a stray write lands on an 'x' in
    // the array and can be seen.
    std::memset(buffer, 'x', sizeof buffer);
    DWORD size = c.bufferSize;
    DWORD type = 0xEEEE;
    DWORD reserved = 0;
    const LONG rc = RegQueryValueEx(key, c.name, c.withReserved ? &reserved : nullptr, &type,
                                    c.withData ? buffer : nullptr, c.withSize ? &size : nullptr);
    EXPECT_EQ(rc, c.result) << c.label;
    if (c.withSize) {
      EXPECT_EQ(size, c.sizeAfter) << c.label;
    }
    EXPECT_EQ(type, c.typeAfter) << c.label;
    // In the row that offers 10 bytes there is room for a further terminator, but the value
    // already ends in NUL, so byte 4 must stay as it was.
    if (rc == ERROR_SUCCESS && c.withData) {
      EXPECT_EQ(std::memcmp(buffer, "abc\0", 4), 0) << c.label;
      EXPECT_EQ(buffer[4], 'x') << c.label << ": wrote past the value";
    }
  }
  RegCloseKey(key);
}

// The added terminator is a courtesy for text types and is not part of the value, so the reported
// size stays at the stored length.
TEST_F(RegistryTest, StringStoredWithoutNulIsTerminatedOnlyWhenTheBufferHasRoom) {
  HKEY key = CreateKey(HKEY_CURRENT_USER, "Buffers");
  ASSERT_EQ(SetBytes(key, "Bare", REG_SZ, Bytes("abc")), ERROR_SUCCESS);
  ASSERT_EQ(SetBytes(key, "Blob", REG_BINARY, Bytes("abc")), ERROR_SUCCESS);

  char roomy[8];
  // Without this fill a zero byte already in the array could pass for a terminator written by the
  // call.
  std::memset(roomy, 'x', sizeof roomy);
  DWORD size = sizeof roomy;
  ASSERT_EQ(RegQueryValueEx(key, "Bare", nullptr, nullptr, reinterpret_cast<BYTE*>(roomy), &size), ERROR_SUCCESS);
  // Four bytes were written, the three stored ones and a NUL, yet the size counts three.
  EXPECT_EQ(size, 3u);
  EXPECT_STREQ(roomy, "abc");

  // The call is told of 3 bytes although the array has 4; the 'y' is a guard that a terminator
  // written past the stated size would destroy.
  char exact[4] = {'x', 'x', 'x', 'y'};
  size = 3;
  ASSERT_EQ(RegQueryValueEx(key, "Bare", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(exact, 4), "abcy");

  // The first query left a NUL at index 3, so the fill has to be renewed before that byte can say
  // anything about the binary value.
  std::memset(roomy, 'x', sizeof roomy);
  size = sizeof roomy;
  ASSERT_EQ(RegQueryValueEx(key, "Blob", nullptr, nullptr, reinterpret_cast<BYTE*>(roomy), &size), ERROR_SUCCESS);
  EXPECT_EQ(roomy[3], 'x') << "binary data is never terminated";
  RegCloseKey(key);
}

// Writes through null, reads and deletes through "", then looks again through null, so both
// spellings must reach the same value.
TEST_F(RegistryTest, DefaultValueIsTheNullOrEmptyName) {
  HKEY key = CreateKey(HKEY_CLASSES_ROOT, "http\\shell\\open\\command");
  ASSERT_EQ(SetBytes(key, nullptr, REG_SZ, Bytes("browser \"%1\"\0"s)), ERROR_SUCCESS);
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_EQ(QueryBytes(key, "", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Bytes("browser \"%1\"\0"s));
  // The expected text has no NUL at the end: ReadString drops the stored one.
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", nullptr), "browser \"%1\"");
  EXPECT_EQ(ValueNames(key), std::vector<std::string>{""});
  ASSERT_EQ(RegDeleteValue(key, ""), ERROR_SUCCESS);
  // With no output pointers at all the call is a plain test for existence.
  EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

// Folding has to work beyond ASCII, here for Ä and for Cyrillic letters, in key names and value
// names alike.
TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  DWORD disposition = 0;
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\MixedCase\\Ärger Дом", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &created, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(SetBytes(created, "Volume", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
  // This replaces the data of "Volume" and does not add a second value; the name keeps its capital
  // V while the number becomes 2.
  ASSERT_EQ(SetBytes(created, "VOLUME", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);

  HKEY opened = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\mixedcase\\äRGER дОМ", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &opened, &disposition),
            ERROR_SUCCESS);
  // The variable still holds REG_CREATED_NEW_KEY from the first call, so this also shows that the
  // second call wrote it.
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // A null path makes the helper read from the given key itself.
  EXPECT_EQ(ReadDword(opened, nullptr, "volume"), 2u);
  EXPECT_EQ(ValueNames(opened), std::vector<std::string>{"Volume"});

  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\MIXEDCASE", 0, KEY_READ, &parent), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(parent), std::vector<std::string>{"Ärger Дом"});
  // Case-insensitive, not loose: another letter is another key.
  HKEY other = nullptr;
  EXPECT_EQ(RegOpenKeyEx(parent, "Arger Дом", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(other, nullptr);
  for (HKEY k : {created, opened, parent}) RegCloseKey(k);
}

// Sub-keys and values follow different orders: sub-keys are sorted without regard to case, values
// stay in the order they were first set.
TEST_F(RegistryTest, EnumerationIsStableAndEndsWithNoMoreItems) {
  HKEY key = CreateKey(HKEY_LOCAL_MACHINE, "Software\\Enum");
  for (const char* sub : {"beta", "Alpha", "gamma", "Delta"}) RegCloseKey(CreateKey(key, sub));
  for (const char* name : {"zeta", "Alpha", "mid"}) ASSERT_EQ(SetBytes(key, name, REG_BINARY, Bytes(name)), ERROR_SUCCESS);

  // A plain byte sort would put "Delta" before "beta", since capitals come first in ASCII.
  const std::vector<std::string> keys{"Alpha", "beta", "Delta", "gamma"};
  EXPECT_EQ(SubkeyNames(key), keys);
  EXPECT_EQ(SubkeyNames(key), keys);
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"zeta", "Alpha", "mid"}));

  // Replacing a value keeps its place; deleting one closes the gap.
  ASSERT_EQ(SetBytes(key, "ZETA", REG_DWORD, {9, 0, 0, 0}), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"zeta", "Alpha", "mid"}));
  ASSERT_EQ(RegDeleteValue(key, "alpha"), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"zeta", "mid"}));

  char name[64];
  // The length is both input and output, so it is set again before each call that uses it.
  DWORD cch = sizeof name;
  // Four sub-keys have indexes 0 to 3, so 4 is the first one past the end; for the two remaining
  // values that is 2.
  EXPECT_EQ(RegEnumKeyEx(key, 4, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  cch = sizeof name;
  EXPECT_EQ(RegEnumValue(key, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  cch = sizeof name;
  // The largest index would wrap to 0 if one were added to it, and must still count as past the
  // end.
  EXPECT_EQ(RegEnumValue(key, 0xFFFFFFFF, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Buffers too small for the name or the data.
  cch = 5;  // "Alpha" needs 6 with its NUL
  EXPECT_EQ(RegEnumKeyEx(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // The two results count differently: a buffer that is too small gets the space needed with the
  // NUL, 6, while success below reports the length without it, 5.
  EXPECT_EQ(cch, 6u);
  cch = 6;
  char keyClass[8] = "junk";
  DWORD cchClass = sizeof keyClass;
  BYTE lastWrite[8];
  // The class text and the time are filled with junk first, since both must be overwritten, with
  // an empty string and with zeros.
  std::memset(lastWrite, 0xAB, sizeof lastWrite);
  EXPECT_EQ(RegEnumKeyEx(key, 0, name, &cch, nullptr, keyClass, &cchClass, lastWrite), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Alpha");
  EXPECT_EQ(cch, 5u);
  EXPECT_STREQ(keyClass, "");
  EXPECT_EQ(cchClass, 0u);
  EXPECT_EQ(std::vector<BYTE>(lastWrite, lastWrite + 8), std::vector<BYTE>(8, 0));

  cch = sizeof name;
  DWORD type = 0;
  BYTE data[4];
  // The name buffer is large enough here, so it is the data, three bytes against two, that causes
  // ERROR_MORE_DATA. Type and needed size are filled in all the same.
  DWORD cb = 2;
  EXPECT_EQ(RegEnumValue(key, 1, name, &cch, nullptr, &type, data, &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 3u);
  EXPECT_EQ(type, REG_BINARY);
  cb = sizeof data;
  cch = sizeof name;
  EXPECT_EQ(RegEnumValue(key, 1, name, &cch, nullptr, &type, data, &cb), ERROR_SUCCESS);
  EXPECT_STREQ(name, "mid");
  // Binary data gets no NUL, so the string is built from the returned length.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), cb), "mid");

  // The two nines must be overwritten with zero; starting those variables at 0 would hide a call
  // that skips them.
  DWORD subKeys = 0, maxSub = 0, maxClass = 9, values = 0, maxName = 0, maxData = 0, security = 9;
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, &maxClass, &values, &maxName, &maxData,
                            &security, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 4u);
  // Name lengths leave out the NUL: "Alpha" gives 5 here and "zeta" gives 4 for the values. The
  // longest data is the four-byte dword that replaced the old content of "zeta".
  EXPECT_EQ(maxSub, 5u);
  EXPECT_EQ(maxClass, 0u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 4u);
  EXPECT_EQ(maxData, 4u);
  EXPECT_EQ(security, 0u);
  RegCloseKey(key);
}

// A single key is removed from the leaf upwards, because one that still has children is refused.
TEST_F(RegistryTest, DeleteKeyRefusesSubkeysAndDeleteTreeRemovesThem) {
  HKEY top = CreateKey(HKEY_CURRENT_USER, "Tree");
  // One call creates both levels, "Branch" and "Leaf" below it.
  RegCloseKey(CreateKey(top, "Branch\\Leaf"));
  // Stays until the tree is emptied near the end, where it shows that values go along with the
  // sub-keys.
  ASSERT_EQ(SetBytes(top, "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Tree\\Branch"), ERROR_ACCESS_DENIED);
  // The refused deletion must not have removed part of the branch.
  EXPECT_EQ(SubkeyNames(top), std::vector<std::string>{"Branch"});
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Tree\\Branch\\Nope"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED) << "a hive's root stays";

  EXPECT_EQ(RegDeleteKey(top, "branch\\LEAF"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(top, "Branch"), ERROR_SUCCESS);
  RegCloseKey(CreateKey(top, "Again\\Deeper\\Deepest"));
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "tree\\again"), ERROR_SUCCESS);
  EXPECT_TRUE(SubkeyNames(top).empty());
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Tree\\Again"), ERROR_FILE_NOT_FOUND);

  // Without a sub-key the tree empties the key itself and keeps it.
  RegCloseKey(CreateKey(top, "X\\Y"));
  // The value "v" goes as well, but the key and its handle live on, which is why the flush that
  // follows succeeds.
  EXPECT_EQ(RegDeleteTree(top, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(SubkeyNames(top).empty());
  EXPECT_TRUE(ValueNames(top).empty());
  EXPECT_EQ(RegFlushKey(top), ERROR_SUCCESS);

  ReadAgainFromDisk();
  HKEY reread = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Tree", 0, KEY_READ, &reread), ERROR_SUCCESS);
  // The emptied state has to be in the file too, or the old branches would return on the next
  // load.
  EXPECT_TRUE(SubkeyNames(reread).empty());
  RegCloseKey(reread);
  RegCloseKey(top);
}

// A handle belongs to the key it was opened on, not to the path. Once that key is gone, each call
// tried here reports it except RegCloseKey, which still succeeds, so the handle still has to be
// closed.
TEST_F(RegistryTest, HandleToADeletedKeyReportsKeyDeleted) {
  HKEY held = CreateKey(HKEY_CURRENT_USER, "Gone\\Soon");
  // The deletion starts one level above the held key, so keys further down must be marked as
  // deleted too.
  ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Gone"), ERROR_SUCCESS);
  RegCloseKey(CreateKey(HKEY_CURRENT_USER, "Gone\\Soon"));  // the same name again is another key

  char name[32];
  DWORD cch = sizeof name;
  DWORD size = 0;
  HKEY out = nullptr;
  EXPECT_EQ(RegQueryValueEx(held, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(SetBytes(held, "x", REG_DWORD, {1, 0, 0, 0}), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteValue(held, "x"), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyEx(held, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumValue(held, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  // An empty path means the key itself, and even that is refused once the key is deleted.
  EXPECT_EQ(RegOpenKeyEx(held, "", 0, KEY_READ, &out), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyEx(held, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryInfoKey(held, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegFlushKey(held), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteKey(held, ""), ERROR_KEY_DELETED);
  // Both calls that could hand out a handle were given this variable and must have left it null.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(RegCloseKey(held), ERROR_SUCCESS);

  // A key deleting itself through its own handle.
  HKEY self = CreateKey(HKEY_CURRENT_USER, "Gone\\Soon\\Self");
  // An empty path deletes the key behind the handle. The same call on a predefined root is refused
  // with ERROR_ACCESS_DENIED.
  EXPECT_EQ(RegDeleteKey(self, ""), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(self), ERROR_KEY_DELETED);
  RegCloseKey(self);
}

TEST_F(RegistryTest, InvalidHandlesAreRefused) {
  HKEY closed = CreateKey(HKEY_CURRENT_USER, "Closed");
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  // These are null, a handle that was good until a moment ago, and two numbers no call returned.
  // No key is opened between the close and the loop, so the closed handle cannot have come back
  // into use.
  const HKEY bad[] = {nullptr, closed, reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234)),
                      reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u))};
  for (HKEY key : bad) {
    HKEY out = nullptr;
    DWORD size = 0;
    char name[8];
    DWORD cch = sizeof name;
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(key, "x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCreateKeyEx(key, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(key, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetBytes(key, "x", REG_BINARY, {}), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumKeyEx(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteTree(key, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(out, nullptr);
  }
  // Closing a predefined root is harmless.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  // The root still works after being closed.
  EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

// Tries each limit from both sides: data of 1 << 20 bytes is accepted and one byte more is
// refused, and a value name may have 16383 characters but not 16384.
TEST_F(RegistryTest, BadArgumentsAreRefusedWithoutHarm) {
  HKEY key = CreateKey(HKEY_CURRENT_USER, "Input");
  const BYTE small[4] = {1, 2, 3, 4};
  // The array holds 4 bytes, so the stated size must be refused before any data is read, or the
  // call would run far past its end.
  EXPECT_EQ(RegSetValueEx(key, "huge", 0, REG_BINARY, small, 0xFFFFFFFFu), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(key, "huge", 0, REG_BINARY, small, (1u << 20) + 1), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(key, "null", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  // Null data is fine when the length is 0, and stores an empty value.
  EXPECT_EQ(RegSetValueEx(key, "empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, std::string(16384, 'n').c_str(), 0, REG_BINARY, small, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(key, std::string(16383, 'n').c_str(), 0, REG_BINARY, small, 4), ERROR_SUCCESS);
  std::vector<BYTE> largest(1u << 20, 0x5A);
  EXPECT_EQ(SetBytes(key, "largest", REG_BINARY, largest), ERROR_SUCCESS);
  // These are "empty", the value with the 16383-character name and "largest"; the refused calls
  // added nothing.
  EXPECT_EQ(ValueNames(key).size(), 3u);

  struct PathCase {
    std::string path;
    LONG result;
  };
  // A backslash separates levels and may end a path, but may not start one or be doubled. A slash
  // is an ordinary character, so "a/b" is one key. One level may have up to 255 characters.
  const PathCase paths[] = {
      {"a\\\\b", ERROR_INVALID_PARAMETER},
      {"\\a", ERROR_INVALID_PARAMETER},
      {"\\", ERROR_INVALID_PARAMETER},
      {std::string(256, 'k'), ERROR_INVALID_PARAMETER},
      {std::string(255, 'k'), ERROR_SUCCESS},
      {"trailing\\", ERROR_SUCCESS},
      {"a/b", ERROR_SUCCESS},
  };
  for (const auto& p : paths) {
    HKEY out = nullptr;
    EXPECT_EQ(RegCreateKeyEx(key, p.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), p.result)
        << p.path.substr(0, 20);
    if (out) RegCloseKey(out);
  }
  // The list is in sorted order, not in the order of creation. It has no "a", so the refused path
  // with the doubled backslash did not leave its first level behind.
  EXPECT_EQ(SubkeyNames(key), (std::vector<std::string>{"a/b", std::string(255, 'k'), "trailing"}));

  std::string deep;
  // Gives 513 levels of one letter each. The first has no backslash before it, since a leading one
  // would be refused for that reason alone.
  for (int i = 0; i < 513; ++i) deep += i ? "\\d" : "d";
  HKEY out = nullptr;
  EXPECT_EQ(RegCreateKeyEx(key, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyEx(key, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyEx(key, "x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  DWORD cch = 4;
  // The key has a sub-key and a value at index 0 by now, so these refusals come from the missing
  // pointer and not from the index.
  EXPECT_EQ(RegEnumKeyEx(key, 0, nullptr, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  char name[4];
  EXPECT_EQ(RegEnumValue(key, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  char cls[4];
  // A class buffer without a pointer to its length is refused, as its size is unknown.
  EXPECT_EQ(RegQueryInfoKey(key, cls, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

// Opens one key three times with different rights, which shows that the rights belong to the
// handle and not to the key.
TEST_F(RegistryTest, AccessRightsOfAHandleAreChecked) {
  RegCloseKey(CreateKey(HKEY_CURRENT_USER, "Rights\\Sub"));
  HKEY reader = nullptr, writer = nullptr, generic = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Rights", 0, KEY_READ, &reader), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Rights", 0, KEY_SET_VALUE, &writer), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Rights", 0, 0x80000000u /* generic read */, &generic), ERROR_SUCCESS);

  EXPECT_EQ(SetBytes(reader, "v", REG_DWORD, {1, 0, 0, 0}), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetBytes(writer, "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
  DWORD size = 0;
  // The right to set values does not include the right to read them, not even for a size query.
  EXPECT_EQ(RegQueryValueEx(writer, "v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueEx(reader, "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  // The generic bit alone must grant the right to list sub-keys, so it has to be translated into
  // the specific rights.
  EXPECT_EQ(SubkeyNames(generic), std::vector<std::string>{"Sub"});
  HKEY out = nullptr;
  EXPECT_EQ(RegCreateKeyEx(reader, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyEx(reader, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), ERROR_SUCCESS)
      << "opening an existing key needs no create right";
  for (HKEY k : {reader, writer, generic, out}) RegCloseKey(k);
}

// The write helpers create the path when it is missing. The read helpers give nullopt for a
// missing key, a missing value and a value of another type, so a caller cannot tell these apart.
TEST_F(RegistryTest, HelpersReadAndWriteStringsAndDwords) {
  const char* path = "Software\\Brannock\\Corvala";
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, path, "PROMOTION_SERVICE"), std::nullopt);
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, path, "PROMOTION_SERVICE", 0xCAFEF00Du), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, path, "MediaLibPath", "/home/me/Media"), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, path, "promotion_service"), 0xCAFEF00Du);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, "MediaLibPath"), "/home/me/Media");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, path, "MediaLibPath"), std::nullopt) << "hives are separate";
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, path, "PROMOTION_SERVICE"), std::nullopt) << "wrong type";
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, path, "MediaLibPath"), std::nullopt) << "wrong type";

  // ReadString hides the terminator, so the stored bytes are fetched directly to see it.
  DWORD type = 0;
  std::vector<BYTE> data;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(QueryBytes(key, "MediaLibPath", type, data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(data.back(), 0) << "stored with its NUL";
  RegCloseKey(key);
}

// The threads share one key that none of them finds ready, so they also race to create it. An
// update that overwrote another thread's work would leave fewer than 4 * 50 = 200 values.
TEST_F(RegistryTest, ThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kValues = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied, since the loop changes t while the threads run.
    threads.emplace_back([t] {
      for (int i = 0; i < kValues; ++i) {
        // Thread and index together make each name unique, so no write replaces another.
        std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
        EXPECT_EQ(WriteDword(HKEY_CURRENT_USER, "Threads", name.c_str(), static_cast<DWORD>(i)), ERROR_SUCCESS);
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, "Threads", name.c_str()), static_cast<DWORD>(i));
      }
    });
  }
  // All writers must be done before the values are counted, and destroying a std::thread that was
  // not joined would end the program.
  for (auto& thread : threads) thread.join();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Threads", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(key).size(), static_cast<std::size_t>(kThreads * kValues));
  RegCloseKey(key);
}

}  // namespace
}  // namespace corvala::registry::testing
