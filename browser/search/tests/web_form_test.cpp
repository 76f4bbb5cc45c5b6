/*
 * Checks WebForm in two ways: the encoding helpers and the variable store run on fixed texts,
 * while the request path runs over real sockets against a fake server in the test process. Replies
 * are queued before the form asks for them, and the requests the server recorded are read back
 * afterwards. Errors are compared by their exact message, so a changed wording fails a test here.
 */
#include "browser/search/web_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/net/tests/fake_http_server.h"

namespace {

using openutils::WebForm;
using openutils::WebFormException;

// Runs the call and returns the message it threw. The fixed text for the other case makes a call
// that wrongly succeeds show up as a plain mismatch.
std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const WebFormException& error) {
    return error.getMessage();
  }
  return "(no exception)";
}

TEST(WebForm, EncodesAndDecodesForms) {
  const std::pair<std::string, std::string> encoded[] = {
      {"a b", "a+b"},
      {"&", "%26"},
      {"\n", "%0a"},
      {"\xE9", "%e9"},
      {"AZaz09", "AZaz09"},
      {"-_.~/%+", "%2d%5f%2e%7e%2f%25%2b"},
      {"", ""},
  };
  for (const auto& [text, form] : encoded) {
    EXPECT_EQ(WebForm::UrlEncode(text), form) << text;
    EXPECT_EQ(WebForm::UrlDecode(form), text) << form;
  }
  const std::pair<std::string, std::string> decoded[] = {
      {"%41+", "A "},
      {"%4a%4A", "JJ"},
      {"100%", "100%"},   // no two characters after "%": it stays
      {"%4", "%4"},
      {"%zz", std::string(1, '\0')},  // non-digits count 0
      {"a%2", "a%2"},
  };
  // These forms are checked one way only, since encoding the text does not give the same form
  // back: "%41+" reads as "A ", which encodes to "A+".
  for (const auto& [form, text] : decoded) EXPECT_EQ(WebForm::UrlDecode(form), text) << form;
  EXPECT_EQ(WebForm::HexToInt("ff"), 255);
  EXPECT_EQ(WebForm::HexToInt("1A"), 26);
  // The "g" counts 0 but still takes a place: 0 * 16 + 1 = 1.
  EXPECT_EQ(WebForm::HexToInt("g1"), 1);
}

TEST(WebForm, VariablesAndRequestErrorsThrowTheirMessages) {
  WebForm form;
  form.PutVariable("Name", "one");
  EXPECT_EQ(form.GetVariable("NAME"), "one");
  EXPECT_EQ(MessageOf([&] { form.PutVariable("nAmE", "two"); }), "Duplicate variable name - nAmE");
  EXPECT_EQ(MessageOf([&] { form.GetVariable("other"); }), "Variable not found - other");
  char buffer[8];
  EXPECT_EQ(MessageOf([&] { form.GetResponse(buffer, 7); }), "No request made to server !");
  std::string answer;
  EXPECT_EQ(MessageOf([&] { form.ReadResponse(&answer, 7); }), "No request made to server !");

  form.SetHost("https://127.0.0.1");
  form.SetScriptFile("/x");
  EXPECT_EQ(MessageOf([&] { form.SendRequest(); }), "Error:- InternetOpenUrl()");
  std::uint16_t closedPort = 0;
  {
    // The server lives only inside this block, which leaves a port number with no listener behind
    // it for the request below.
    CFakeHttpServer gone;
    closedPort = gone.GetPort();
  }
  form.SetHost("http://127.0.0.1:" + std::to_string(closedPort));
  EXPECT_EQ(MessageOf([&] { form.SendRequest(); }), "Error:- InternetOpenUrl()");
  // The object stays usable after a failure.
  EXPECT_EQ(MessageOf([&] { form.GetResponse(buffer, 7); }), "No request made to server !");
}

TEST(WebForm, FetchesHostPlusScriptFileAndReadsTheWholeAnswer) {
  CFakeHttpServer server;
  // A chunked answer arrives in pieces; the read loops until the end.
  server.AddReply({CFakeHttpServer::Reply::Kind::kSend,
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n<a>\n\r\n5\r\nbody<\r\n3\r\n/a>\r\n0\r\n\r\n"});
  server.AddOk("0123456789");
  WebForm form;
  form.SetHost(server.GetBaseUrl());
  form.SetScriptFile("/search&s=x?q=a+b");
  form.PutVariable("ignored", "1");  // variables are not sent
  form.SendRequest();
  char buffer[64];
  ASSERT_TRUE(form.GetResponse(buffer, sizeof(buffer) - 1));
  EXPECT_STREQ(buffer, "<a>\nbody</a>");
  // The chunks carry 4 + 5 + 3 bytes; the chunk sizes and the line ends around them are not
  // counted.
  EXPECT_EQ(form.GetBytesRead(), 12u);

  form.SendRequest();
  ASSERT_TRUE(form.GetResponse(buffer, 4));
  EXPECT_STREQ(buffer, "0123");  // at most size bytes, then a zero

  const std::vector<std::string> requests = server.GetRequests();
  ASSERT_EQ(requests.size(), 2u);
  // The script file goes out as it was set: "&", "?" and "+" are not encoded again.
  EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /search&s=x?q=a+b HTTP/1.1");
  EXPECT_NE(requests[0].find("\r\nUser-Agent: WebForm 1\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("\r\nCache-Control: no-cache\r\n"), std::string::npos);
}

TEST(WebForm, AFailedReadReturnsFalse) {
  CFakeHttpServer server;
  // The head promises 50 bytes and the body holds 3, so the end must count as a failed read and
  // not as a short answer.
  server.AddReply({CFakeHttpServer::Reply::Kind::kSend, "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\ncut"});
  WebForm form;
  form.SetHost(server.GetBaseUrl());
  form.SetScriptFile("/");
  form.SendRequest();
  std::string answer;
  EXPECT_FALSE(form.ReadResponse(&answer, 1000));
}

}  // namespace
