#pragma once
#include <string>
#include <string_view>

namespace k5 {

// Turns a byte stream read in pieces into text: a character cut off at the end of one piece is held
// back and completed by the next, so it never turns into replacement characters at the seam.
class Utf8Carry {
public:
    // The text of everything complete so far; ill-formed bytes become U+FFFD.
    std::string feed(std::string_view bytes);
    // At the end of the stream: what is still held back, as U+FFFD.
    std::string finish();

private:
    std::string pending_;
};

}  // namespace k5
