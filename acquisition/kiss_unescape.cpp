// The FEND pass runs before the FESC pass, as the recorded files were written by modems that
// un-escape that way; for well-formed KISS the order makes no difference.
#include "acquisition/kiss_unescape.h"

#include <cstring>

namespace takahe::acquisition {

void kissUnescapeInto(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
    // Most frames hold no FESC, and then neither pass changes a byte.
    if (bytes.empty() || std::memchr(bytes.data(), Fesc, bytes.size()) == nullptr) {
        out.assign(bytes.begin(), bytes.end());
        return;
    }
    out.clear();
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == Fesc && i + 1 < bytes.size() && bytes[i + 1] == Tfend) {
            out.push_back(Fend);
            ++i;
        } else {
            out.push_back(bytes[i]);
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == Fesc && i + 1 < out.size() && out[i + 1] == Tfesc) {
            out[kept++] = Fesc;
            ++i;
        } else {
            out[kept++] = out[i];
        }
    }
    out.resize(kept);
}

std::vector<std::uint8_t> kissUnescape(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    kissUnescapeInto(bytes, out);
    return out;
}

void appendKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame) {
    out.push_back(Fend);
    for (const std::uint8_t byte : frame) {
        if (byte == Fend) {
            out.push_back(Fesc);
            out.push_back(Tfend);
        } else if (byte == Fesc) {
            out.push_back(Fesc);
            out.push_back(Tfesc);
        } else {
            out.push_back(byte);
        }
    }
    out.push_back(Fend);
}

} // namespace takahe::acquisition
