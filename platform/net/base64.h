#pragma once
// Base64 of RFC 4648: the standard alphabet, padded with '=' to a multiple
// of four characters, no line breaks.

#include <string>
#include <string_view>

inline constexpr std::string_view Base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(std::string_view data);
