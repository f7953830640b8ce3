// A small reader of link-values: "<" target ">" followed by ";"-separated parameters, links
// separated by ","; a quoted parameter value may hold "," and ";" and escapes with "\".
#include "uplink/link_header.h"

#include <algorithm>
#include <string_view>

namespace takahe::uplink {
namespace {

// Only space and tab count as blanks between the parts of a link-value.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The second text must already be lower case, because only the first is folded: "REL" and "Rel"
// both equal "rel", but nothing equals "Rel".
bool equalsNoCase(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// Walks one header value from left to right, with m_at as its only state, so each step resumes
// exactly where the previous one stopped.
class LinkReader {
public:
    explicit LinkReader(std::string_view text) : m_text(text) {}

    // Goes link by link, passing over blanks and empty entries between commas, until one has both
    // a target and a rel holding "next". A link without "<" still has its parameters read, so the
    // position reaches its ",". For `<a>; rel=prev, <b>; rel="next"` the first link is passed over
    // and "b" is returned.
    std::optional<std::string> nextLink() {
        for (;;) {
            skipWhile([](char c) { return isBlank(c) || c == ','; });
            if (isAtEnd()) return std::nullopt;
            const std::optional<std::string_view> target = readTarget();
            const bool isNext = readParametersForNext();
            if (target && isNext) return std::string(*target);
        }
    }

private:
    bool isAtEnd() const { return m_at >= m_text.size(); }
    char current() const { return m_text[m_at]; }

    template <typename Predicate> void skipWhile(Predicate predicate) {
        while (!isAtEnd() && predicate(current())) ++m_at;
    }

    // "<...>"; nullopt, with the position left on what follows, when the link has none.
    std::optional<std::string_view> readTarget() {
        if (current() != '<') return std::nullopt;
        const auto close = m_text.find('>', m_at);
        // With no ">" the rest of the text is consumed, so the reader ends instead of reading the
        // unclosed target as parameters.
        if (close == std::string_view::npos) {
            m_at = m_text.size();
            return std::nullopt;
        }
        // The brackets are left out, so "<>" gives an empty target.
        const std::string_view target = m_text.substr(m_at + 1, close - m_at - 1);
        m_at = close + 1;
        return target;
    }

    // The parameters up to the "," that ends the link; true when a rel among them holds "next".
    // Text that is no parameter is passed over to that ",".
    bool readParametersForNext() {
        bool isNext = false;
        for (;;) {
            skipWhile(isBlank);
            if (isAtEnd() || current() == ',') return isNext;
            if (current() != ';') {
                skipValue();
                continue;
            }
            ++m_at;
            skipWhile(isBlank);
            const std::size_t nameStart = m_at;
            // The name ends at a blank, "=", ";" or ",", so "rel = next" reads like "rel=next".
            skipWhile([](char c) { return !isBlank(c) && c != '=' && c != ';' && c != ','; });
            const std::string_view name = m_text.substr(nameStart, m_at - nameStart);
            skipWhile(isBlank);
            std::string value;
            if (!isAtEnd() && current() == '=') {
                ++m_at;
                skipWhile(isBlank);
                value = readValue();
            }
            // A parameter without "=" has an empty value and names no relation, and every rel
            // parameter of the link is looked at.
            if (equalsNoCase(name, "rel")) isNext = isNext || hasNextRelation(value);
        }
    }

    // An unquoted value ends at a blank, ";" or ",". A quoted one ends at the next unescaped
    // quote, and "\" keeps the character after it, so "a\"b" gives a"b. A backslash as the last
    // character is kept, and an unclosed quote takes the rest of the text.
    std::string readValue() {
        std::string value;
        if (isAtEnd()) return value;
        if (current() != '"') {
            const std::size_t start = m_at;
            skipWhile([](char c) { return !isBlank(c) && c != ';' && c != ','; });
            return std::string(m_text.substr(start, m_at - start));
        }
        for (++m_at; !isAtEnd() && current() != '"'; ++m_at) {
            if (current() == '\\' && m_at + 1 < m_text.size()) ++m_at;
            value += current();
        }
        if (!isAtEnd()) ++m_at; // the closing quote
        return value;
    }

    // Skips a stray word or quoted text that stands where a ";" belongs.
    void skipValue() {
        if (current() == '"') {
            (void)readValue();
        } else {
            // A stray word runs up to ";" or ",", so the parameters after it still count.
            skipWhile([](char c) { return c != ';' && c != ','; });
        }
    }

    // The value holds relation types separated by blanks: "prev NEXT" holds next, "nextpage" does
    // not.
    static bool hasNextRelation(std::string_view relations) {
        while (!relations.empty()) {
            const auto start = relations.find_first_not_of(" \t");
            if (start == std::string_view::npos) return false;
            relations.remove_prefix(start);
            const auto end = relations.find_first_of(" \t");
            if (equalsNoCase(relations.substr(0, end), "next")) return true;
            if (end == std::string_view::npos) return false;
            relations.remove_prefix(end);
        }
        return false;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

// Each header value is read on its own, in order. The first one with a next link decides, and
// later ones are not read.
std::optional<std::string> nextPageLink(std::span<const std::string> linkValues) {
    for (const std::string& value : linkValues)
        if (std::optional<std::string> link = LinkReader(value).nextLink()) return link;
    return std::nullopt;
}

} // namespace takahe::uplink
