/*
 * Turns a path or an address into an address and passes it to one opener. A replacement held in
 * Opener() goes first and its answer is returned as it is; without one the address goes to Qt's
 * desktop services. The replacement is shared by the whole process and has no lock.
 */
#include "platform/session/default_handler.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <utility>

namespace {

DefaultHandlerOpener& Opener() {
  static DefaultHandlerOpener opener;
  return opener;
}

bool OpenOnDesktop(const std::string& address) {
  // Without a GUI application nothing is tried and the caller gets false.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

// "scheme:" with a scheme of two letters or more (a drive letter is no
// scheme).
bool HasScheme(const std::string& text) {
  const std::size_t colon = text.find(':');
  // "C:\a" has its colon at index 1 and is taken as a path. "a/b:c" is one too, because the slash
  // fails the loop below.
  if (colon == std::string::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

}  // namespace

std::string DefaultHandlerAddress(const std::string& pathOrAddress) {
  if (pathOrAddress.empty() || HasScheme(pathOrAddress)) return pathOrAddress;
  return QUrl::fromLocalFile(QString::fromStdString(pathOrAddress)).toString(QUrl::FullyEncoded).toStdString();
}

bool OpenWithDefaultHandler(const std::string& pathOrAddress) {
  if (pathOrAddress.empty()) return false;
  const std::string address = DefaultHandlerAddress(pathOrAddress);
  if (Opener()) return Opener()(address);
  return OpenOnDesktop(address);
}

DefaultHandlerOpener SetDefaultHandlerOpener(DefaultHandlerOpener opener) {
  // The former opener is handed back, so a caller can put it in place again.
  return std::exchange(Opener(), std::move(opener));
}
