#pragma once
// The address rules of a grab: which addresses are FTP sites, web pages or
// single media files, and how a value found in a page becomes the address
// of a file to download.

#include <string>
#include <string_view>

// Whether `text` starts with `prefix`, ASCII letters compared without case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Web page endings, compared without regard to case: ".htm", ".asp",
// ".php", ".html", ".shtml".
bool IsPageAddress(std::string_view text);
// The part of a name from its last '.' on, or the whole name without one.
std::string_view NameExtension(std::string_view name);
// A non-empty extension that is not a web page's.
bool IsMediaExtension(std::string_view extension);
// The part after the last '/', or the whole text without one.
std::string_view LastPathPart(std::string_view text);

// Trims `address` in place. "ftp:" (any case) is removed with up to two
// following '/' or '\' (one at a time): yes. Otherwise yes when it starts
// with "ftp." (any case).
bool IsFtpAddress(std::string& address);

// `value` resolved against `pageAddress` by RFC 3986 as an http address
// (no scheme in the page address: taken as http, and the result keeps that
// form); empty for another scheme or no host.
std::string ResolveAddress(std::string_view pageAddress, std::string_view value);
// Resolves a value found in a page against the page's address by the rules
// of RFC 3986 (absolute paths, "//host" references, "." and ".." parts,
// queries; the fragment is dropped, it is never sent). The result is an
// "http://" address of a file, or empty when the value makes no link: an
// empty value, a web page, another scheme than http, an absolute address
// without a path after its host, or an address ending in '/'. A page
// address without a scheme is taken as an http one and the result keeps
// that form.
std::string ResolveLinkValue(std::string_view pageAddress, std::string_view value);
